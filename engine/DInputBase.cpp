/*
 * Implements the shared DirectInput device base. Init creates the DirectInput object and lets the
 * subclass create and set up m_device through the two virtual hooks. It also sets a non-exclusive,
 * foreground cooperative level together with any extra flags. Update then copies the device state
 * into the buffer given to the constructor.
 */
#include "engine/DInputBase.h"

#include "platform/Window.h"

using namespace platform;
using namespace platform::input;

DInputBase::DInputBase(void* state, uint32_t stateSize) : m_stateSize(stateSize), m_state(state) {}

DInputBase::~DInputBase() = default;

bool DInputBase::CreateDevice() {
    return true;
}
bool DInputBase::SetupDevice() {
    return true;
}

bool DInputBase::Init(HWND hwnd) {
    // A second Init is refused even after Release, because Release clears only m_device and keeps
    // m_directInput.
    if (m_directInput != nullptr) {
        return false;
    }
    m_device.reset();
    if (!DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, &m_directInput)) {
        m_directInput.reset();
        return false;
    }
    m_hwnd = hwnd;
    // CreateDevice must fill m_device before the cooperative level is set, and SetupDevice runs
    // only after that. The base hooks create nothing, so with them Init fails on the null check.
    if (!CreateDevice() || m_device == nullptr ||
        !m_device->SetCooperativeLevel(hwnd,
                                       m_extraFlags | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) ||
        !SetupDevice()) {
        m_device.reset();
        return false;
    }
    return true;
}

void DInputBase::Release() {
    m_device.reset();
    m_hwnd = nullptr;
}

bool DInputBase::Acquire() {
    return m_device != nullptr && m_device->Acquire();
}

bool DInputBase::Unacquire() {
    return m_device != nullptr && m_device->Unacquire();
}

bool DInputBase::Update() {
    if (m_device == nullptr) {
        return false;
    }
    // A failed read leaves m_state untouched; the device is acquired again for the next call.
    if (!m_device->GetDeviceState(m_stateSize, m_state)) {
        Acquire();
        return false;
    }
    return true;
}
