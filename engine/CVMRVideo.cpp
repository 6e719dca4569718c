/*
 * Load builds playback in a fixed order: a renderer chosen by mode, a decoder over a loose file or
 * the archive stream, then sizes and volume read from the decoder. Any failed step releases
 * everything. Decoded pictures arrive on the playback thread through RenderPicture, which passes
 * them to the grabber or to the allocator's texture. The end of the movie is queued under
 * m_eventLock and announced by a posted message, and HandleGraphEvents drains the queue on the
 * main thread. The playing and paused flags survive a device reset through SuspendForDeviceReset
 * and ResumeAfterDeviceReset.
 */
#include "engine/CVMRVideo.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/CDSObj.h"
#include "engine/CMemStream.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"
#include "platform/File.h"
#include "platform/Message.h"

namespace {

// The playing and paused flags across a device re-creation (one pair for the program).
bool g_resumePlaying = false;
bool g_resumePaused = false;

// Stored as the last result after a failed load or resume.
constexpr HRESULT kResultFail = static_cast<HRESULT>(0x80004005u);

// Windows Media names: the lower-cased name contains ".asf", ".wma" or ".wmv".
bool IsWindowsMediaFile(const char* name) {
    // Matches anywhere in the name, so "movie.wmv.bak" counts too; the match only chooses the
    // wording of the load error.
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* ext : {".asf", ".wma", ".wmv"})
        if (lower.find(ext) != std::string::npos) return true;
    return false;
}

}  // namespace

CVMRVideo::~CVMRVideo() {
    Release();
}

bool CVMRVideo::CheckVMR9() {
    return platform::HasMovieDecoders();
}

bool CVMRVideo::Load(const char* name, const char* archive) {
    Release();
    // Release runs first, so a failed load never leaves the previous movie behind.
    if (!m_ownerWindow || !name) return false;
    m_graph = std::make_unique<platform::MediaPlayback>();
    // The steps short-circuit in order; InitGraphControls needs both the renderer made by
    // AddRenderer and the opened decoder.
    bool ok = AddRenderer() && (archive ? LoadFileFromArchive(name, archive) : LoadFile(name)) &&
              InitGraphControls();
    if (!ok) {
        m_lastResult = kResultFail;
        Release();
        return false;
    }
    m_lastResult = 0;
    return true;
}

bool CVMRVideo::AddRenderer() {
    switch (m_rendererMode) {
        case kModeGrabber:
            m_grabber = std::make_unique<CGrabRenderer>();
            return true;
        case kModeWindowless:
        case kModeRenderless:
            break;
        default:
            // An unknown mode is stored as windowed and then handled like windowed.
            m_rendererMode = kModeWindowed;
            SetFullScreenMode(m_fullScreen);
            break;
    }
    // Every mode but the grabber gets its pictures through the frame texture. There is no video
    // window of its own here: in modes 0 and 1 the frame composition shows that texture over
    // the whole window, which is what those renderers show.
    m_allocator = std::make_unique<CVMRAllocator>(m_device, &m_frameTexture);
    return true;
}

bool CVMRVideo::LoadFile(const char* path) {
    m_fileSource = platform::OpenFileInput(platform::ResolvePath(path).c_str());
    if (!m_fileSource || !BuildGraph(*m_fileSource, path)) {
        if (IsWindowsMediaFile(path))
            Trace("VMR ERR: LoadFile ファイルが読み込めません(ASF Reader): %s\n"_sj, path);
        else
            Trace("VMR ERR: LoadFile ファイルが読み込めません: %s\n"_sj, path);
        return false;
    }
    Trace("VMR INFO: LoadFile ムービーを読み込みました (%s)\n"_sj, path);
    return true;
}

bool CVMRVideo::LoadFileFromArchive(const char* entry, const char* archive) {
    // m_archiveSource is set right after the shared stream opens, so Release closes it even when
    // building the graph fails.
    if (!MovieStream().Open(entry, archive)) return false;
    m_archiveSource = true;
    if (!BuildGraph(MovieStream(), entry)) return false;
    Trace("VMR INFO: LoadFile ムービーを読み込みました (%s)\n"_sj, entry);
    return true;
}

bool CVMRVideo::BuildGraph(platform::MediaInput& input, const char*) {
    // The decoder is handed to the playback object only once it has opened the input. The two
    // callbacks run on the decoding thread.
    auto decoder = std::make_unique<platform::MediaDecoder>();
    if (!decoder->Open(input)) return false;
    return m_graph->Open(
        std::move(decoder), m_sound ? m_sound->GetDirectSound() : nullptr,
        [this](const platform::VideoFrame& frame) { RenderPicture(frame); },
        [this] { return OnGraphComplete(); });
}

bool CVMRVideo::InitGraphControls() {
    const platform::MediaDecoder& decoder = *m_graph->Decoder();
    m_duration = decoder.Duration100ns();
    // Both sizes stay 0 without video, and that is how an audio-only movie is recognised below.
    m_width = m_height = 0;
    if (decoder.HasVideo()) {
        if (m_grabber) {
            GrabMediaType type;
            type.width = decoder.Width();
            type.height = decoder.Height();
            if (!m_grabber->SetMediaType(type)) return false;
            m_width = m_grabber->GetWidth();
            m_height = m_grabber->GetHeight();
        } else {
            // InitializeDevice creates the texture at the decoder's size, and the sizes are then
            // read back from the texture.
            if (m_allocator->InitializeDevice(decoder.Width(), decoder.Height()) != 0) return false;
            m_width = m_frameTexture.m_width;
            m_height = m_frameTexture.m_height;
        }
    }
    m_audioOnly = m_width == 0 && m_height == 0;
    // Applies a volume that was set before loading.
    m_graph->SetVolume(m_volume);
    return true;
}

void CVMRVideo::RenderPicture(const platform::VideoFrame& frame) {
    if (m_grabber) {
        m_grabber->DoRenderSample(frame);
    } else if (m_allocator) {
        m_allocator->PresentImage(frame);
    }
}

bool CVMRVideo::OnGraphComplete() {
    {
        // The lock covers only the push, because the main thread swaps the queue out under it.
        std::lock_guard lock(m_eventLock);
        m_events.push_back(EC_COMPLETE);
    }
    platform::PostMessage(m_ownerWindow, platform::WM_GRAPHNOTIFY, 0, 0);
    return false;
}

bool CVMRVideo::Play() {
    if (!m_graph) return false;
    // Run is called only when not already playing, so a second Play makes no call.
    if (!m_playing) m_graph->Run();
    m_playing = true;
    m_paused = false;
    return true;
}

bool CVMRVideo::Pause() {
    if (!m_graph) return false;
    // Pause is called on the playback object only when not already paused.
    if (!m_paused) m_graph->Pause();
    m_playing = false;
    m_paused = true;
    return true;
}

bool CVMRVideo::Stop() {
    if (!m_graph) return false;
    // Stopping holds the position, as a stopped graph does; Release tears the graph down.
    if (m_playing || m_paused) m_graph->Pause();
    m_playing = false;
    m_paused = false;
    return true;
}

void CVMRVideo::SetVolume(int32_t volume) {
    m_volume = volume;
    // Without a graph the volume is only stored; InitGraphControls applies it on the next load.
    if (m_graph) m_graph->SetVolume(volume);
}

bool CVMRVideo::SetFullScreenMode(bool on) {
    m_fullScreen = on;
    return true;
}

void CVMRVideo::HandleGraphEvents() {
    std::vector<int32_t> events;
    {
        std::lock_guard lock(m_eventLock);
        // Swapping under the lock takes every pending event at once and leaves an empty queue for
        // the playback thread.
        events.swap(m_events);
    }
    for (int32_t code : events) {
        if (code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT) {
            m_playing = false;
            m_paused = false;
        }
    }
}

bool CVMRVideo::SuspendForDeviceReset() {
    // Saved before Stop, which clears both flags.
    g_resumePlaying = m_playing;
    g_resumePaused = m_paused;
    Stop();
    // With the grabber there is no frame texture to release.
    if (m_allocator) m_frameTexture.Release();
    return true;
}

bool CVMRVideo::ResumeAfterDeviceReset(CD3D9* device) {
    m_device = device;
    m_lastResult = 0;
    // Renderless mode fails to resume without a presenter.
    if (m_rendererMode == kModeRenderless && !m_allocator) {
        m_lastResult = kResultFail;
        return false;
    }
    if (m_allocator) {
        // An audio-only movie has no frame texture to bring back.
        if (!m_audioOnly && !m_frameTexture.Restore(device)) {
            m_lastResult = kResultFail;
            return false;
        }
        // The presenter gets the new device only after the texture is back on it.
        m_allocator->ChangeDevice(device);
    }
    // Playing wins over paused; a movie stopped before the reset stays stopped.
    if (g_resumePlaying) {
        Play();
    } else if (g_resumePaused) {
        Pause();
    }
    return m_lastResult == 0;
}

bool CVMRVideo::DrawFrameTexture(const RECT& destination) {
    return m_allocator && m_allocator->DrawFrame(destination);
}

void CVMRVideo::Release() {
    Stop();
    // The playback thread ends before anything it writes into goes away.
    m_graph.reset();
    m_grabber.reset();
    m_allocator.reset();
    m_fileSource.reset();
    // The shared stream is closed only when this player opened it.
    if (m_archiveSource) MovieStream().Close();
    m_archiveSource = false;
    m_frameTexture.Release();
    m_playing = m_paused = false;
    m_width = m_height = 0;
    m_audioOnly = false;
    m_duration = 0;
    // The queue is cleared under its lock, like every other access to it.
    std::lock_guard lock(m_eventLock);
    m_events.clear();
}
