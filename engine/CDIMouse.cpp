/*
 * Gives the base a DIMOUSESTATE2 as its read target and adds the pointer position, which is taken
 * from the system cursor on each Update. Buttons, axes and position only change when Update is
 * called.
 */
#include "engine/CDIMouse.h"

#include "platform/Window.h"

using namespace platform;
using namespace platform::input;

CDIMouse::CDIMouse()
    : DInputBase(&m_mouseState, sizeof(DIMOUSESTATE2)),
      m_swapButtons(GetSystemMetrics(SM_SWAPBUTTON) != 0) {}

bool CDIMouse::CreateDevice() {
    m_device = m_directInput->CreateDevice(DeviceKind::Mouse);
    return m_device != nullptr;
}

bool CDIMouse::Update() {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(m_hwnd, &p);
    m_position = p;
    return DInputBase::Update();
}

bool CDIMouse::IsButtonDown(int button) const {
    if (button < 0 || button >= 8) {
        return false;
    }
    if (m_swapButtons && button < 2) {
        // XOR exchanges the two: 0 becomes 1 and 1 becomes 0.
        button ^= 1;
    }
    return (m_mouseState.rgbButtons[button] & 0x80) != 0;
}

int CDIMouse::GetAxis(int axis) const {
    switch (axis) {
        case 0:
            return m_mouseState.lX;
        case 1:
            return m_mouseState.lY;
        case 2:
            return m_mouseState.lZ;
        default:
            return 0;
    }
}

void CDIMouse::GetPosition(POINT* point) const {
    if (point != nullptr) {
        *point = m_position;
    }
}
