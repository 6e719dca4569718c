#include "platform/d3d9/FramePresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d9/IDirect3DDevice9.h"

FramePresenter::FramePresenter(SDL_Window* window) : m_window(window) {}

FramePresenter::~FramePresenter() {
    if (m_texture) {
        SDL_DestroyTexture(m_texture);
    }
    if (m_renderer) {
        SDL_DestroyRenderer(m_renderer);
    }
}

void FramePresenter::Publish(const uint8_t* pixels, int width, int height, int pitch,
                             const RECT& destination, bool linear) {
    m_writing.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(m_writing.pixels.data() + static_cast<size_t>(y) * width,
                    pixels + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(width) * 4);
    }
    m_writing.width = width;
    m_writing.height = height;
    m_writing.destination = destination;
    m_writing.linear = linear;
    std::lock_guard lock(m_mutex);
    std::swap(m_writing, m_pending);
    m_hasPending = true;
}

bool FramePresenter::CopyLatest(std::vector<uint32_t>* pixels, int* width, int* height) {
    std::lock_guard lock(m_mutex);
    const Frame& frame = m_hasPending ? m_pending : m_shown;
    if (frame.width == 0) {
        return false;
    }
    *pixels = frame.pixels;
    *width = frame.width;
    *height = frame.height;
    return true;
}

bool FramePresenter::PresentPending() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_hasPending) {
            return false;
        }
        std::swap(m_pending, m_shown);
        m_hasPending = false;
    }
    if (!m_renderer && !m_rendererFailed) {
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        m_rendererFailed = m_renderer == nullptr;
    }
    if (!m_renderer) {
        return false;
    }
    if (!m_texture || m_textureWidth != m_shown.width || m_textureHeight != m_shown.height) {
        if (m_texture) {
            SDL_DestroyTexture(m_texture);
        }
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, m_shown.width, m_shown.height);
        m_textureWidth = m_shown.width;
        m_textureHeight = m_shown.height;
        if (!m_texture) {
            return false;
        }
    }
    SDL_SetTextureScaleMode(m_texture, m_shown.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_UpdateTexture(m_texture, nullptr, m_shown.pixels.data(), m_shown.width * 4);
    const RECT& d = m_shown.destination;
    SDL_Rect target{d.left, d.top, d.right - d.left, d.bottom - d.top};
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &target);
    SDL_RenderPresent(m_renderer);
    return true;
}

void PresentPendingFrames() {
    IDirect3DDevice9::ForEachDevice([](IDirect3DDevice9& device) { device.PresentPendingFrame(); });
}
