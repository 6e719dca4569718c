// The frame a window manager puts around a captioned window. On X11 it is known only once the
// window is mapped, unless the window manager answers a request for it beforehand (the EWMH
// _NET_REQUEST_FRAME_EXTENTS), which lets a window be placed frame included before it is shown.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace platform {

struct FrameExtents {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const FrameExtents&) const = default;
};

// Asks the window manager which frame it will put around the hidden window; false when the
// desktop cannot tell (not X11, no window manager that answers such requests, no answer in
// time).
bool RequestFrameExtents(SDL_Window* window, FrameExtents* extents);

}  // namespace platform
