/*
 * Provides DirectInput-style keyboard and mouse devices on top of the shared input state: SDL scan
 * codes are translated to DirectInput codes, and devices register themselves so that window
 * deactivation can drop their acquisition. A device must be given a window and a cooperative level
 * and then be acquired before GetDeviceState returns anything; setting the level again drops the
 * acquisition. Each read first pumps SDL events, then takes the state gathered since the previous
 * take. A keyboard read copies 256 key bytes, and a device of any other kind is read as a mouse.
 */
#include "platform/input/DirectInput.h"

#include <SDL.h>

#include <array>
#include <cstring>

#include "platform/Message.h"
#include "platform/Window.h"
#include "platform/input/InputState.h"

namespace platform::input {

// Translates through an array indexed by SDL scan code, built once from the pair table on the
// first call; entries with no pair stay 0, so unmapped keys and out-of-range codes both give 0.
uint8_t DikFromSdlScancode(int sdlScancode) {
    struct Pair {
        SDL_Scancode sdl;
        uint8_t dik;
    };
    // Several SDL codes share one DirectInput code: both backslash positions, the two mute codes,
    // print screen and system request, and the two kana codes. Each of them therefore sets the
    // same key byte.
    static constexpr Pair kTable[] = {
        {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
        {SDL_SCANCODE_1, DIK_1},
        {SDL_SCANCODE_2, DIK_2},
        {SDL_SCANCODE_3, DIK_3},
        {SDL_SCANCODE_4, DIK_4},
        {SDL_SCANCODE_5, DIK_5},
        {SDL_SCANCODE_6, DIK_6},
        {SDL_SCANCODE_7, DIK_7},
        {SDL_SCANCODE_8, DIK_8},
        {SDL_SCANCODE_9, DIK_9},
        {SDL_SCANCODE_0, DIK_0},
        {SDL_SCANCODE_MINUS, DIK_MINUS},
        {SDL_SCANCODE_EQUALS, DIK_EQUALS},
        {SDL_SCANCODE_BACKSPACE, DIK_BACK},
        {SDL_SCANCODE_TAB, DIK_TAB},
        {SDL_SCANCODE_Q, DIK_Q},
        {SDL_SCANCODE_W, DIK_W},
        {SDL_SCANCODE_E, DIK_E},
        {SDL_SCANCODE_R, DIK_R},
        {SDL_SCANCODE_T, DIK_T},
        {SDL_SCANCODE_Y, DIK_Y},
        {SDL_SCANCODE_U, DIK_U},
        {SDL_SCANCODE_I, DIK_I},
        {SDL_SCANCODE_O, DIK_O},
        {SDL_SCANCODE_P, DIK_P},
        {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
        {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET},
        {SDL_SCANCODE_RETURN, DIK_RETURN},
        {SDL_SCANCODE_LCTRL, DIK_LCONTROL},
        {SDL_SCANCODE_A, DIK_A},
        {SDL_SCANCODE_S, DIK_S},
        {SDL_SCANCODE_D, DIK_D},
        {SDL_SCANCODE_F, DIK_F},
        {SDL_SCANCODE_G, DIK_G},
        {SDL_SCANCODE_H, DIK_H},
        {SDL_SCANCODE_J, DIK_J},
        {SDL_SCANCODE_K, DIK_K},
        {SDL_SCANCODE_L, DIK_L},
        {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
        {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
        // The half-width/full-width key of Japanese keyboards sits where the grave key is.
        {SDL_SCANCODE_GRAVE, DIK_GRAVE},
        {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
        {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
        {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},
        {SDL_SCANCODE_Z, DIK_Z},
        {SDL_SCANCODE_X, DIK_X},
        {SDL_SCANCODE_C, DIK_C},
        {SDL_SCANCODE_V, DIK_V},
        {SDL_SCANCODE_B, DIK_B},
        {SDL_SCANCODE_N, DIK_N},
        {SDL_SCANCODE_M, DIK_M},
        {SDL_SCANCODE_COMMA, DIK_COMMA},
        {SDL_SCANCODE_PERIOD, DIK_PERIOD},
        {SDL_SCANCODE_SLASH, DIK_SLASH},
        {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
        {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
        {SDL_SCANCODE_LALT, DIK_LMENU},
        {SDL_SCANCODE_SPACE, DIK_SPACE},
        {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
        {SDL_SCANCODE_F1, DIK_F1},
        {SDL_SCANCODE_F2, DIK_F2},
        {SDL_SCANCODE_F3, DIK_F3},
        {SDL_SCANCODE_F4, DIK_F4},
        {SDL_SCANCODE_F5, DIK_F5},
        {SDL_SCANCODE_F6, DIK_F6},
        {SDL_SCANCODE_F7, DIK_F7},
        {SDL_SCANCODE_F8, DIK_F8},
        {SDL_SCANCODE_F9, DIK_F9},
        {SDL_SCANCODE_F10, DIK_F10},
        {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK},
        {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
        {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
        {SDL_SCANCODE_KP_8, DIK_NUMPAD8},
        {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
        {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
        {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
        {SDL_SCANCODE_KP_5, DIK_NUMPAD5},
        {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
        {SDL_SCANCODE_KP_PLUS, DIK_ADD},
        {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
        {SDL_SCANCODE_KP_2, DIK_NUMPAD2},
        {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
        {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
        {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
        {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
        {SDL_SCANCODE_F11, DIK_F11},
        {SDL_SCANCODE_F12, DIK_F12},
        {SDL_SCANCODE_F13, DIK_F13},
        {SDL_SCANCODE_F14, DIK_F14},
        {SDL_SCANCODE_F15, DIK_F15},
        // Japanese and Brazilian keys.
        {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA},
        {SDL_SCANCODE_LANG3, DIK_KANA},
        {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1},
        {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT},
        {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT},
        {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN},
        {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA},
        {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS},
        {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK},
        {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK},
        {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
        {SDL_SCANCODE_RCTRL, DIK_RCONTROL},
        {SDL_SCANCODE_AUDIOMUTE, DIK_MUTE},
        {SDL_SCANCODE_MUTE, DIK_MUTE},
        {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR},
        {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE},
        {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP},
        {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN},
        {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP},
        {SDL_SCANCODE_AC_HOME, DIK_WEBHOME},
        {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
        {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ},
        {SDL_SCANCODE_SYSREQ, DIK_SYSRQ},
        {SDL_SCANCODE_RALT, DIK_RMENU},
        {SDL_SCANCODE_PAUSE, DIK_PAUSE},
        {SDL_SCANCODE_HOME, DIK_HOME},
        {SDL_SCANCODE_UP, DIK_UP},
        {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
        {SDL_SCANCODE_LEFT, DIK_LEFT},
        {SDL_SCANCODE_RIGHT, DIK_RIGHT},
        {SDL_SCANCODE_END, DIK_END},
        {SDL_SCANCODE_DOWN, DIK_DOWN},
        {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
        {SDL_SCANCODE_INSERT, DIK_INSERT},
        {SDL_SCANCODE_DELETE, DIK_DELETE},
        {SDL_SCANCODE_LGUI, DIK_LWIN},
        {SDL_SCANCODE_RGUI, DIK_RWIN},
        {SDL_SCANCODE_APPLICATION, DIK_APPS},
        {SDL_SCANCODE_POWER, DIK_POWER},
        {SDL_SCANCODE_SLEEP, DIK_SLEEP},
        {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH},
        {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES},
        {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH},
        {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP},
        {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD},
        {SDL_SCANCODE_AC_BACK, DIK_WEBBACK},
        {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER},
        {SDL_SCANCODE_MAIL, DIK_MAIL},
        {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
    };
    // The language initializes this local static once, on the first call; a later pair for the
    // same SDL code would overwrite an earlier one.
    static const auto kMap = [] {
        std::array<uint8_t, SDL_NUM_SCANCODES> map{};
        for (const Pair& p : kTable) {
            map[p.sdl] = p.dik;
        }
        return map;
    }();
    // Callers pass a plain int, so the code is range-checked before indexing; -1 or
    // SDL_NUM_SCANCODES returns 0.
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) {
        return 0;
    }
    return kMap[static_cast<size_t>(sdlScancode)];
}

// Registration in the shared list lets OnDeactivate and OnWindowDestroyed reach this device;
// copying is deleted, so each registered pointer belongs to exactly one object.
DirectInputDevice::DirectInputDevice(DeviceKind kind) : m_kind(kind) {
    RegisterDevice(this);
}

// Taking the device off the list keeps the shared state from calling into a destroyed device.
DirectInputDevice::~DirectInputDevice() {
    UnregisterDevice(this);
}

bool DirectInputDevice::SetCooperativeLevel(HWND hwnd, DWORD flags) {
    const bool fore = (flags & DISCL_FOREGROUND) != 0;
    const bool back = (flags & DISCL_BACKGROUND) != 0;
    const bool excl = (flags & DISCL_EXCLUSIVE) != 0;
    const bool nonExcl = (flags & DISCL_NONEXCLUSIVE) != 0;
    // Exactly one of foreground and background, and exactly one of exclusive and nonexclusive,
    // must be set. Flags 0x6 (foreground, nonexclusive) pass, while 0xC (foreground and
    // background) or 0x4 (no exclusivity bit) fail and leave the device unchanged.
    if (fore == back || excl == nonExcl || !IsWindow(hwnd)) {
        return false;
    }
    m_hwnd = hwnd;
    m_flags = flags;
    // A new level always leaves the device unacquired, so Acquire must be called again after
    // changing it.
    m_acquired = false;
    return true;
}

bool DirectInputDevice::Acquire() {
    if (!IsWindow(m_hwnd)) {
        return false;
    }
    // A background device can be acquired whatever window is active, but a foreground one fails
    // until its own window is active.
    if ((m_flags & DISCL_FOREGROUND) != 0 && GetActiveWindow() != m_hwnd) {
        return false;
    }
    // Movement is cleared only on the transition from unacquired, so calling Acquire on a mouse
    // that is already acquired keeps the motion gathered since the last read. The counters are
    // shared, so clearing also drops motion pending for any other mouse device.
    if (!m_acquired && m_kind == DeviceKind::Mouse) {
        ClearMouseMovement();  // movement starts counting at the acquisition
    }
    m_acquired = true;
    return true;
}

// Returns whether the device was acquired before the call; calling it repeatedly just returns
// false.
bool DirectInputDevice::Unacquire() {
    const bool was = m_acquired;
    m_acquired = false;
    return was;
}

bool DirectInputDevice::GetDeviceState(uint32_t size, void* data) {
    // Events are pumped even when the read then fails, so every call drains SDL's queue into the
    // shared state.
    PumpEvents();  // a read sees every event up to now
    if (!m_acquired || data == nullptr) {
        return false;
    }
    if (m_kind == DeviceKind::Keyboard) {
        if (size != kKeyboardStateSize) {
            return false;
        }
        // Taking clears the shared pressed-since-read marks, so with two keyboard devices a short
        // tap reads as down only for whichever one reads first.
        TakeKeyState(static_cast<uint8_t*>(data));
        return true;
    }
    // Any kind other than keyboard is read as a mouse, and the size must equal the structure's
    // size exactly.
    if (size != sizeof(DIMOUSESTATE2)) {
        return false;
    }
    // The state is built locally and copied out whole. The take zeroes the shared movement, so
    // each read reports motion since the previous read by any mouse device.
    DIMOUSESTATE2 state;
    TakeMouseState(&state.lX, &state.lY, &state.lZ, state.rgbButtons);
    std::memcpy(data, &state, sizeof(state));
    return true;
}

// Background devices and devices bound to other windows keep their acquisition.
void DirectInputDevice::OnWindowDeactivated(HWND hwnd) {
    if (hwnd == m_hwnd && (m_flags & DISCL_FOREGROUND) != 0) {
        m_acquired = false;
    }
}

std::unique_ptr<DirectInputDevice> DirectInput::CreateDevice(DeviceKind kind) {
    return std::make_unique<DirectInputDevice>(kind);
}

// The instance handle is unused; only DIRECTINPUT_VERSION is accepted, and *out is left untouched
// on failure.
bool DirectInput8Create(HINSTANCE /*instance*/, DWORD version, std::unique_ptr<DirectInput>* out) {
    if (out == nullptr || version != DIRECTINPUT_VERSION) {
        return false;
    }
    *out = std::make_unique<DirectInput>();
    return true;
}

}  // namespace platform::input
