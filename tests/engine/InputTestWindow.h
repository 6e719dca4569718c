// A shown, active window for the input device tests, with helpers that push SDL events at it.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/Message.h"
#include "platform/Window.h"

// Each test gets its own window, which SetUp creates, shows and activates and TearDown destroys. A
// test can route the window's messages to its own function through s_handler.
class InputTestWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag is static, so only the first test registers the class, and every later test
        // reuses it.
        static bool registered = false;
        if (!registered) {
            platform::WNDCLASSEXA wc;
            wc.lpfnWndProc = &InputTestWindow::Proc;
            wc.lpszClassName = "InputTestClass";
            ASSERT_NE(platform::RegisterClassExA(wc), 0);
            registered = true;
        }
        // The desktop size is fixed before the window is created, so the 400x300 window at (100,
        // 50) lies inside a known 1920x1080 desktop. TearDown sets it back to 0x0.
        platform::SetDesktopSizeForTest(1920, 1080);
        m_hwnd = platform::CreateWindowExA(0, "InputTestClass", "", platform::WS_CAPTION, 100, 50,
                                           400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        platform::ShowWindow(m_hwnd, platform::SW_SHOW);
        platform::SetActiveWindow(m_hwnd);
        // Dispatches what showing and activating queued, so a test starts with an empty queue.
        Drain();
    }
    void TearDown() override {
        platform::DestroyWindow(m_hwnd);
        platform::SetDesktopSizeForTest(0, 0);
        // Dispatches what destroying queued, so none of it reaches the next test.
        Drain();
    }

    // s_handler is static, so it is shared by every window of this class. When no handler is set,
    // messages get default processing.
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (s_handler) {
            return s_handler(hwnd, message, wParam, lParam);
        }
        return platform::DefWindowProcA(hwnd, message, wParam, lParam);
    }

    static void Drain() {
        platform::MSG msg;
        while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
            platform::DispatchMessage(&msg);
        }
    }

    // Every pushed event carries this id, which targets it at the SDL window behind m_hwnd.
    uint32_t WindowId() const { return SDL_GetWindowID(platform::GetSdlWindow(m_hwnd)); }

    void PushKey(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }

    void PushFocus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = WindowId();
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
    }

    // touchId is always 1, and x and y are passed on exactly as given.
    void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = WindowId();
        SDL_PushEvent(&e);
    }

    using Handler = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
    static inline Handler s_handler = nullptr;
    HWND m_hwnd = nullptr;
};
