// Shows the device's frames in an SDL window. The render thread publishes each finished frame
// (double-buffered, swapped under a short lock, never waiting for the screen); the main thread,
// which owns SDL's renderer, uploads the newest one to a streaming texture and draws it into
// its destination rectangle whenever it pumps messages.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/d3d9/D3D9Types.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

class FramePresenter {
public:
    explicit FramePresenter(SDL_Window* window);
    ~FramePresenter();
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    // Render thread: copies a frame of 32-bit pixels; destination is the rectangle of the
    // window it is shown in, stretched by SDL when the sizes differ (linearly or to the nearest
    // pixel).
    void Publish(const uint8_t* pixels, int width, int height, int pitch, const RECT& destination,
                 bool linear);

    // Main thread: shows the newest published frame; false when there was none.
    bool PresentPending();

    // The newest published frame (tests and captures); false when none was published.
    bool CopyLatest(std::vector<uint32_t>* pixels, int* width, int* height);

private:
    struct Frame {
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        RECT destination{};
        bool linear = true;
    };

    SDL_Window* m_window;
    SDL_Renderer* m_renderer = nullptr;  // created on the main thread at the first present
    SDL_Texture* m_texture = nullptr;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    bool m_rendererFailed = false;

    std::mutex m_mutex;
    Frame m_writing;  // render thread only
    Frame m_pending;  // under m_mutex
    bool m_hasPending = false;
    Frame m_shown;  // main thread only
};

// Main thread: presents the pending frame of every device that has a window.
void PresentPendingFrames();
