// The size an SDL window has on the display. SDL keeps a size of its own, which a window manager
// that refuses a resize leaves wrong: SDL 2.26 takes the size it asked for as the window's when
// the window does not change, and no event tells it otherwise.
#pragma once

struct SDL_Window;

namespace platform {

// False when the display cannot tell (not X11).
bool GetDisplayedWindowSize(SDL_Window* window, int* width, int* height);

}  // namespace platform
