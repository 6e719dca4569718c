// Common base of the DirectInput devices: creates the DirectInput object and the device, sets
// the cooperative level, reads the device state into the subclass's buffer and acquires the
// device again when a read fails.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/WindowTypes.h"
#include "platform/input/DirectInput.h"

class DInputBase {
public:
    virtual ~DInputBase();
    DInputBase(const DInputBase&) = delete;
    DInputBase& operator=(const DInputBase&) = delete;

    // False when a DirectInput object exists already, or when any step fails (the device is
    // then released).
    bool Init(HWND hwnd);
    // Releases the device and forgets the window.
    void Release();
    bool Acquire();
    bool Unacquire();
    // Reads the device state; a failed read keeps the old state, tries to acquire the device
    // again and returns false.
    bool Update();

protected:
    DInputBase(void* state, uint32_t stateSize);
    // Creates m_device; the base creates nothing.
    virtual bool CreateDevice();
    virtual bool SetupDevice();

    std::unique_ptr<platform::input::DirectInput> m_directInput;
    std::unique_ptr<platform::input::DirectInputDevice> m_device;
    HWND m_hwnd = nullptr;
    uint32_t m_stateSize;
    void* m_state;
    DWORD m_extraFlags = 0;
};
