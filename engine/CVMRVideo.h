// The movie player: one movie file, from an archive entry or a loose file, decoded on a thread
// of its own. Its pictures go, by the renderer mode, into the frame texture (modes 0 to 2) or
// to the grabbing renderer (mode 3), and the frame composition draws them; its sound plays
// through the sound device at the movie volume. The end of the movie is posted to the owner
// window as WM_APP + 12.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/CDD9Texture.h"
#include "engine/CGrabRenderer.h"
#include "engine/CVMRAllocator.h"
#include "platform/WindowTypes.h"
#include "platform/media/MediaPlayback.h"

class CD3D9;
class CDSObj;

// Graph events handed to the owner.
constexpr int32_t EC_COMPLETE = 1;
constexpr int32_t EC_USERABORT = 2;
constexpr int32_t EC_ERRORABORT = 3;

class CVMRVideo {
public:
    // Renderer modes.
    static constexpr int32_t kModeWindowed = 0;
    static constexpr int32_t kModeWindowless = 1;
    static constexpr int32_t kModeRenderless = 2;
    static constexpr int32_t kModeGrabber = 3;

    CVMRVideo() = default;
    virtual ~CVMRVideo();
    CVMRVideo(const CVMRVideo&) = delete;
    CVMRVideo& operator=(const CVMRVideo&) = delete;

    // `name` inside `archive`, or the file `name` (relative to the current folder) when
    // `archive` is null; false, with the player left empty, on any failure.
    bool Load(const char* name, const char* archive);
    bool Play();
    bool Pause();
    bool Stop();
    void Release();
    // Hundredths of a decibel.
    void SetVolume(int32_t volume);
    int32_t GetVolume() const { return m_volume; }
    bool SetFullScreenMode(bool on);
    // Main thread, for WM_APP + 12: takes every pending event; the end or an abort of the
    // movie clears the playing and paused flags.
    void HandleGraphEvents();
    bool SuspendForDeviceReset();
    bool ResumeAfterDeviceReset(CD3D9* device);
    // Whether movies can be decoded at all; the start-up ignores the answer.
    bool CheckVMR9();

    // Set by the owner before Load.
    void SetDevice(CD3D9* device) { m_device = device; }
    void SetOwnerWindow(HWND window) { m_ownerWindow = window; }
    void SetSoundDevice(CDSObj* sound) { m_sound = sound; }
    void SetRendererMode(int32_t mode) { m_rendererMode = mode; }
    int32_t GetRendererMode() const { return m_rendererMode; }

    // For the frame composition.
    CGrabRenderer* GetGrabber() { return m_grabber.get(); }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool IsPlaying() const { return m_playing; }
    bool IsPaused() const { return m_paused; }
    bool IsAudioOnly() const { return m_audioOnly; }
    int64_t GetDuration() const { return m_duration; }
    CDD9Texture& GetFrameTexture() { return m_frameTexture; }
    // Render thread: the frame texture over `destination`, under the presenter's lock; false
    // without frames in a texture.
    bool DrawFrameTexture(const RECT& destination);
    HRESULT GetLastResult() const { return m_lastResult; }

private:
    bool AddRenderer();
    bool LoadFile(const char* path);
    bool LoadFileFromArchive(const char* entry, const char* archive);
    bool BuildGraph(platform::MediaInput& input, const char* name);
    bool InitGraphControls();
    // Decoding thread.
    void RenderPicture(const platform::VideoFrame& frame);
    bool OnGraphComplete();

    std::unique_ptr<platform::MediaPlayback> m_graph;
    std::unique_ptr<platform::MediaInput> m_fileSource;  // a loose file
    bool m_archiveSource = false;                        // MovieStream() holds the entry
    std::unique_ptr<CVMRAllocator> m_allocator;
    std::unique_ptr<CGrabRenderer> m_grabber;
    CDD9Texture m_frameTexture;
    CD3D9* m_device = nullptr;
    CDSObj* m_sound = nullptr;
    HWND m_ownerWindow = nullptr;
    bool m_fullScreen = false;
    bool m_playing = false;
    bool m_paused = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_audioOnly = false;
    int64_t m_duration = 0;  // 100 ns
    int32_t m_volume = 0;
    int32_t m_rendererMode = kModeWindowless;
    HRESULT m_lastResult = 0;

    std::mutex m_eventLock;
    std::vector<int32_t> m_events;
};
