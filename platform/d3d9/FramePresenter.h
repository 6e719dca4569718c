// Shows the device's frames in an SDL window. The render thread publishes each finished frame
// into one of three buffers (the newest published one and the one on screen are never written,
// so neither thread waits for the other beyond a short lock); the main thread, which owns SDL's
// renderer, uploads the newest one to a streaming texture and draws it into its destination
// rectangle whenever it pumps messages. A frame equal to the newest one is not published again:
// an unchanged screen costs one comparison a frame, and the window is drawn again only when it
// was exposed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/ZeroedBuffer.h"
#include "platform/d3d9/D3D9Types.h"

struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_Window;

class FramePresenter {
public:
    explicit FramePresenter(SDL_Window* window);
    ~FramePresenter();
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    // Render thread: publishes a frame of 32-bit pixels unless it equals the newest published
    // one (false then); destination is the rectangle of the window it is shown in, stretched by
    // SDL when the sizes differ (linearly or to the nearest pixel).
    bool Publish(const uint8_t* pixels, int width, int height, int pitch, const RECT& destination,
                 bool linear);

    // Main thread: shows the newest published frame, or the one on screen again when the window
    // was exposed; false when there was nothing to show.
    bool PresentPending();

    // The newest published frame (tests and captures); false when none was published.
    bool CopyLatest(std::vector<uint32_t>* pixels, int* width, int* height);

    // The rectangle of the window the frame on screen is drawn into: its destination, or where
    // it fits whole in a window too small for that; false while none is on screen.
    bool GetShownDestination(RECT* destination);

private:
    struct Frame {
        platform::ZeroedArray<uint32_t> pixels;
        int width = 0;
        int height = 0;
        RECT destination{};
        bool linear = true;
    };
    static constexpr int kNone = -1;

    static int WatchEvents(void* presenter, SDL_Event* event);
    bool Show(const Frame& frame);

    SDL_Window* m_window;
    uint32_t m_windowId;
    SDL_Renderer* m_renderer = nullptr;  // created on the main thread at the first present
    SDL_Texture* m_texture = nullptr;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    bool m_rendererFailed = false;
    std::atomic<bool> m_exposed{false};  // set from SDL's event watch

    std::mutex m_mutex;
    Frame m_frames[3];
    // Under m_mutex. The render thread writes only the buffer that is neither.
    int m_newest = kNone;
    int m_onScreen = kNone;
    bool m_hasPending = false;  // m_newest is not on screen yet
    RECT m_shownDestination{};  // where the frame on screen was drawn
    bool m_shown = false;
};

// Main thread: presents the pending frame of every device that has a window.
void PresentPendingFrames();
