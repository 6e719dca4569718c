#include "core/CTessera.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "core/ErrorBox.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "platform/Timer.h"
#include "platform/Window.h"

using namespace platform;

namespace {
// The program's version: major, minor, build, revision.
constexpr uint8_t kProductVersion[4] = {1, 0, 0, 0};
// The exit step waits this long at most for the render thread.
constexpr uint32_t kExitRenderWaitMs = 1000;
}  // namespace

CTessera::CTessera() {
    std::snprintf(m_appName, sizeof m_appName, "%s", kGameId);
    std::snprintf(m_mutexName, sizeof m_mutexName, "%s", kGameId);
    m_taskbarButtonMsg = RegisterWindowMessageA("TaskbarButtonCreated");
    memcpy(m_fileVersion, kProductVersion, sizeof m_fileVersion);
}

CTessera::~CTessera() {
    if (m_ownsErrorBox) {
        SetErrorBoxHandler({});
        SetActiveReplaceMap(nullptr);
    }
    if (m_timerId != 0) timeKillEvent(m_timerId);
}

void CTessera::ShowSystemError(const char* text) {
    ::ShowSystemError(text);
}

void CTessera::WaitRenderIdle() {
    // Asleep until the render thread clears the flag and wakes it: a spinning wait would take
    // a core from the thread it waits for.
    while (m_renderBusy.load(std::memory_order_acquire))
        m_renderBusy.wait(true, std::memory_order_acquire);
}

bool CTessera::SetMessageFontName(const char* face, bool force) {
    if (force) g_fontChangePending = true;
    if (!face) return false;
    if (CQnString(face).EqualNoCase(g_fontFace)) return false;
    // At most 32 bytes with the terminator.
    size_t n = strnlen(face, sizeof m_sysData.fontFace - 1);
    memset(m_sysData.fontFace, 0, sizeof m_sysData.fontFace);
    memcpy(m_sysData.fontFace, face, n);
    g_fontChangePending = true;
    return true;
}

int CTessera::Exit() {
    SaveSystemData();
    if (m_timerId != 0) {
        timeKillEvent(m_timerId);
        m_timerId = 0;
    }
    const uint32_t start = timeGetTime();
    while (m_renderBusy.load(std::memory_order_acquire) &&
           timeGetTime() - start < kExitRenderWaitMs)
        std::this_thread::yield();
    StopTweetPosting();
    return 0;
}

void CTessera::ReleaseDeviceResources() {
    WaitRenderIdle();
    if (m_timerId != 0) {
        timeKillEvent(m_timerId);
        m_timerId = 0;
    }
    m_movieReader.Close();
    m_spChara.ReleaseAll();
    m_kgCache.ReleaseResources();
    ClearKGFailedNames();
    m_video.Release();
    for (CDD9Surface& surface : m_surfaces) surface.Release();
    for (CDD9Texture& texture : m_textures) texture.Release();
    for (FontHolder& font : m_fonts) font.Release();
    // No face is in use any more: a game object started later creates its fonts again.
    g_fontFace = CQnString();
    m_d3d.ReleaseDevice();
    m_bgm.ReleaseObjects();
    m_se.ReleaseObjects();
    m_voice.Release();
    m_voice2.ReleaseObjects();
    m_bgVoice.ReleaseObjects();
    m_dsound.Release();
    m_mouse.Release();
    m_keyboard.Release();
    m_gestures.ClearTouchSource();
}
