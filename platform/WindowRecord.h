// The window layer's own record of a window, shared by the window and message services.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform {

struct WindowRecord {
    std::string className;
    WNDPROC proc = nullptr;
    SDL_Window* sdl = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
    HCURSOR classCursor = nullptr;
    std::vector<intptr_t> extra;  // the class's window bytes, in pointer-sized slots
    std::string title;            // CP932
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HFONT font = nullptr;
    HMENU menu = nullptr;
    bool visible = false;
    bool minimized = false;
    bool invalid = false;  // needs WM_PAINT
    bool shown = false;    // shown at least once: the window manager has framed it
    // Destroyed by another program: SDL's hiding would wait for good for it to be unmapped.
    bool gone = false;
    // What the window last asked of the window manager (its client area's size, 0 × 0 before
    // it asked, and the desktop's full screen or not), given it again when the manager goes away.
    int32_t askedWidth = 0;
    int32_t askedHeight = 0;
    bool fullScreen = false;
    // Our own maximise requests come back as window events; these are not commands.
    int ignoreMaximized = 0;
    DeviceContext dc;
};

namespace window_internal {
// The record of a live window, null for anything else.
WindowRecord* Find(HWND hwnd);
// The window of an SDL window id, null when none.
HWND FromSdlId(uint32_t windowId);
// All live windows in creation order.
std::vector<HWND> All();
// Starts SDL's event subsystem (always) and its video subsystem (when a display can be opened).
bool EnsureVideo();
void EnsureEvents();
// True with a video driver that has no real display (dummy, offscreen) or without video.
bool IsHeadless();
// Focus changes seen in SDL's events.
void OnFocus(HWND hwnd, bool gained);
}  // namespace window_internal

}  // namespace platform
