/*
 * Reads the window's real size from the X server through the native handles SDL exposes, rather
 * than trusting SDL's own record of it.
 */
#include "platform/DisplayedWindowSize.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {

bool GetDisplayedWindowSize(SDL_Window* window, int* width, int* height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    XWindowAttributes attributes;
    // XGetWindowAttributes returns zero on failure, and then width and height are left untouched.
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0)
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

}  // namespace platform
