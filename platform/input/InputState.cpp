#include "platform/input/InputState.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/WindowRecord.h"
#include "platform/input/DirectInput.h"

namespace platform::input {

namespace {

struct State {
    uint8_t keys[kKeyboardStateSize] = {};
    // A key pressed since the keyboard's last read: a tap shorter than one tick still reads as
    // down once, as buttons do below.
    bool keyPressedSinceTake[kKeyboardStateSize] = {};
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t wheel = 0;
    uint8_t buttons[8] = {};
    // A button pressed since the last read: a click shorter than one tick still reads as down
    // once, so its release is seen on the next read.
    bool pressedSinceTake[8] = {};
    HWND pointerWindow = nullptr;
    POINT pointer;
    std::vector<DirectInputDevice*> devices;
};

// Never destroyed: an input device held by a static object (the game's) takes itself off the
// list after every function-local static has gone.
State& S() {
    static auto* state = new State;
    return *state;
}

// SDL's button numbers: 1 left, 2 middle, 3 right, 4 and 5 the side buttons.
int ButtonIndex(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        case SDL_BUTTON_X2:
            return 4;
        default:
            return -1;
    }
}

void NotePointer(uint32_t windowId, int32_t x, int32_t y) {
    if (HWND hwnd = window_internal::FromSdlId(windowId)) {
        S().pointerWindow = hwnd;
        S().pointer = POINT{x, y};
    }
}

}  // namespace

void OnSdlEvent(const SDL_Event& e) {
    State& s = S();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (const uint8_t dik = DikFromSdlScancode(e.key.keysym.scancode)) {
                const bool down = e.type == SDL_KEYDOWN;
                s.keys[dik] = down ? 0x80 : 0x00;
                if (down) s.keyPressedSinceTake[dik] = true;
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) {
                s.dx += e.motion.xrel;
                s.dy += e.motion.yrel;
                NotePointer(e.motion.windowID, e.motion.x, e.motion.y);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID) {
                const int index = ButtonIndex(e.button.button);
                if (index >= 0) {
                    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                    s.buttons[index] = down ? 0x80 : 0x00;
                    if (down) s.pressedSinceTake[index] = true;
                }
                NotePointer(e.button.windowID, e.button.x, e.button.y);
            }
            break;
        case SDL_MOUSEWHEEL:
            if (e.wheel.which != SDL_TOUCH_MOUSEID) {
                const int32_t notches =
                    e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                s.wheel += notches * kWheelDelta;
            }
            break;
        default:
            break;
    }
}

void OnDeactivate(HWND hwnd) {
    State& s = S();
    // Keys and buttons released while another window had the focus never reach us.
    std::memset(s.keys, 0, sizeof(s.keys));
    std::memset(s.keyPressedSinceTake, 0, sizeof(s.keyPressedSinceTake));
    std::memset(s.buttons, 0, sizeof(s.buttons));
    std::memset(s.pressedSinceTake, 0, sizeof(s.pressedSinceTake));
    for (DirectInputDevice* device : s.devices) {
        device->OnWindowDeactivated(hwnd);
    }
}

void OnWindowDestroyed(HWND hwnd) {
    if (S().pointerWindow == hwnd) {
        S().pointerWindow = nullptr;
    }
    for (DirectInputDevice* device : S().devices) {
        device->OnWindowDeactivated(hwnd);
    }
}

void SetPointer(HWND hwnd, int32_t x, int32_t y) {
    S().pointerWindow = hwnd;
    S().pointer = POINT{x, y};
}

void GetPointer(HWND* hwnd, POINT* client) {
    *hwnd = S().pointerWindow;
    *client = S().pointer;
}

const uint8_t* KeyState() {
    return S().keys;
}

void TakeKeyState(uint8_t* keys) {
    State& s = S();
    for (uint32_t i = 0; i < kKeyboardStateSize; ++i) {
        keys[i] = s.keyPressedSinceTake[i] ? 0x80 : s.keys[i];
        s.keyPressedSinceTake[i] = false;
    }
}

void TakeMouseState(int32_t* dx, int32_t* dy, int32_t* wheel, uint8_t buttons[8]) {
    State& s = S();
    *dx = s.dx;
    *dy = s.dy;
    *wheel = s.wheel;
    for (int i = 0; i < 8; ++i) {
        buttons[i] = s.pressedSinceTake[i] ? 0x80 : s.buttons[i];
        s.pressedSinceTake[i] = false;
    }
    ClearMouseMovement();
}

void ClearMouseMovement() {
    S().dx = 0;
    S().dy = 0;
    S().wheel = 0;
}

void RegisterDevice(DirectInputDevice* device) {
    S().devices.push_back(device);
}

void UnregisterDevice(DirectInputDevice* device) {
    auto& devices = S().devices;
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

}  // namespace platform::input
