#include "platform/d3d9/FramePresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d9/IDirect3DDevice9.h"

namespace {

bool SameFrame(const platform::ZeroedArray<uint32_t>& shown, int shownWidth, int shownHeight,
               const uint8_t* pixels, int width, int height, int pitch) {
    if (shownWidth != width || shownHeight != height) return false;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(shown.data() + static_cast<size_t>(y) * width,
                        pixels + static_cast<ptrdiff_t>(y) * pitch, rowBytes) != 0)
            return false;
    }
    return true;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The destination as it is when it lies in the window; else the largest rectangle of its shape
// centred in the window: a window manager may keep the window smaller than the frame was placed
// for (it has not answered yet, refused, or went away), and the picture is shown whole.
RECT FitInto(const RECT& destination, int width, int height) {
    if (destination.left >= 0 && destination.top >= 0 && destination.right <= width &&
        destination.bottom <= height) {
        return destination;
    }
    const int64_t dw = std::max(destination.right - destination.left, 1);
    const int64_t dh = std::max(destination.bottom - destination.top, 1);
    int64_t w = width, h = width * dh / dw;
    if (h > height) {
        h = height;
        w = height * dw / dh;
    }
    const auto left = static_cast<int32_t>((width - w) / 2);
    const auto top = static_cast<int32_t>((height - h) / 2);
    return RECT{left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
}

}  // namespace

FramePresenter::FramePresenter(SDL_Window* window)
    : m_window(window), m_windowId(SDL_GetWindowID(window)) {
    SDL_AddEventWatch(WatchEvents, this);
}

FramePresenter::~FramePresenter() {
    SDL_DelEventWatch(WatchEvents, this);
    if (m_texture) {
        SDL_DestroyTexture(m_texture);
    }
    if (m_renderer) {
        SDL_DestroyRenderer(m_renderer);
    }
}

int FramePresenter::WatchEvents(void* presenter, SDL_Event* event) {
    auto* self = static_cast<FramePresenter*>(presenter);
    // An exposed window has lost its picture, and a resized one needs it at its new size.
    if (event->type == SDL_WINDOWEVENT && event->window.windowID == self->m_windowId &&
        (event->window.event == SDL_WINDOWEVENT_EXPOSED ||
         event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        self->m_exposed = true;
    }
    return 0;
}

bool FramePresenter::Publish(const uint8_t* pixels, int width, int height, int pitch,
                             const RECT& destination, bool linear) {
    int newest, target = 0;
    {
        std::lock_guard lock(m_mutex);
        newest = m_newest;
        while (target == m_newest || target == m_onScreen) ++target;
    }
    // The newest buffer is only read while this runs: the main thread may be showing it.
    if (newest != kNone) {
        const Frame& last = m_frames[newest];
        if (last.linear == linear && SameRect(last.destination, destination) &&
            SameFrame(last.pixels, last.width, last.height, pixels, width, height, pitch))
            return false;
    }
    Frame& frame = m_frames[target];
    const size_t count = static_cast<size_t>(width) * height;
    if (frame.pixels.size() != count) {
        frame.pixels = platform::ZeroedArray<uint32_t>(count);
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame.pixels.data() + static_cast<size_t>(y) * width,
                    pixels + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(width) * 4);
    }
    frame.width = width;
    frame.height = height;
    frame.destination = destination;
    frame.linear = linear;
    std::lock_guard lock(m_mutex);
    m_newest = target;
    m_hasPending = true;
    return true;
}

bool FramePresenter::CopyLatest(std::vector<uint32_t>* pixels, int* width, int* height) {
    std::lock_guard lock(m_mutex);
    if (m_newest == kNone) {
        return false;
    }
    const Frame& frame = m_frames[m_newest];
    pixels->assign(frame.pixels.begin(), frame.pixels.end());
    *width = frame.width;
    *height = frame.height;
    return true;
}

bool FramePresenter::GetShownDestination(RECT* destination) {
    std::lock_guard lock(m_mutex);
    if (!m_shown) {
        return false;
    }
    *destination = m_shownDestination;
    return true;
}

bool FramePresenter::PresentPending() {
    int shown;
    bool fresh;
    {
        std::lock_guard lock(m_mutex);
        fresh = m_hasPending;
        if (fresh) {
            m_onScreen = m_newest;
            m_hasPending = false;
        }
        shown = m_onScreen;
    }
    // An exposed window has lost its picture: the frame on screen is shown again.
    const bool exposed = m_exposed.exchange(false);
    if (shown == kNone || (!fresh && !exposed)) {
        return false;
    }
    // Not written by the render thread while it is on screen.
    return Show(m_frames[shown]);
}

bool FramePresenter::Show(const Frame& frame) {
    if (!m_renderer && !m_rendererFailed) {
        // SDL's software renderer would show its picture through a texture of an accelerated
        // renderer (without a GPU: llvmpipe, a second to start and one more copy a frame); it
        // writes to the window itself instead. The environment may still say otherwise.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        m_rendererFailed = m_renderer == nullptr;
    }
    if (!m_renderer) {
        return false;
    }
    if (!m_texture || m_textureWidth != frame.width || m_textureHeight != frame.height) {
        if (m_texture) {
            SDL_DestroyTexture(m_texture);
        }
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        m_textureWidth = frame.width;
        m_textureHeight = frame.height;
        if (!m_texture) {
            return false;
        }
    }
    SDL_SetTextureScaleMode(m_texture, frame.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_UpdateTexture(m_texture, nullptr, frame.pixels.data(), frame.width * 4);
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(m_renderer, &outputWidth, &outputHeight);
    const RECT d = FitInto(frame.destination, outputWidth, outputHeight);
    SDL_Rect target{d.left, d.top, d.right - d.left, d.bottom - d.top};
    // Black around a frame that leaves part of the window; a frame over all of it needs none.
    if (target.x > 0 || target.y > 0 || target.x + target.w < outputWidth ||
        target.y + target.h < outputHeight) {
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
    }
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &target);
    SDL_RenderPresent(m_renderer);
    std::lock_guard lock(m_mutex);
    m_shownDestination = d;
    m_shown = true;
    return true;
}

void PresentPendingFrames() {
    IDirect3DDevice9::ForEachDevice([](IDirect3DDevice9& device) { device.PresentPendingFrame(); });
}
