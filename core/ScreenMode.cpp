// Switching between the window, the scaled window and full screen: the device and everything
// bound to it are released and made again from their load recipes.
#include "core/CTessera.h"
#include "core/CrashDump.h"
#include "platform/Cursor.h"

using namespace platform;

bool CTessera::ChangeScreenMode(bool windowed, bool scaled, bool force) {
    if (!m_settings.modeAvailable[windowed ? 0 : 1]) return false;
    if (!force && windowed && scaled && m_d3d.m_created && m_d3d.m_windowed &&
        (m_d3d.m_scaleFlags & 1))
        return false;

    WaitRenderIdle();
    for (CDD9Surface& surface : m_surfaces) surface.Release();
    for (CDD9Texture& texture : m_textures) texture.Release();
    for (FontHolder& font : m_fonts) font.Release();
    m_video.SuspendForDeviceReset();
    m_movieReader.Stop();
    m_movieReader.OnDeviceLost();
    m_kgCache.ReleaseTextures();
    m_spChara.ReleaseAll();
    m_d3d.ReleaseDevice();

    m_d3d.m_scaleFlags = (windowed && scaled) ? 1u : 0u;
    // Desktop composition cannot be switched on the Linux desktops; nothing to turn off or on.
    const int32_t adapter = windowed ? m_settings.windowAdapter : m_settings.fullAdapter;
    if (!m_d3d.CreateDevice(adapter, windowed, 0)) return false;
    KeepCrashBoxOver(m_mainWnd.GetHwnd());  // the renderer may have made the window again
    m_settings.window = windowed ? 1 : 0;
    if (!windowed) m_d3d.SetDialogBoxMode(true);

    for (CDD9Surface& surface : m_surfaces) surface.Restore(&m_d3d);
    for (CDD9Texture& texture : m_textures) texture.Restore(&m_d3d);
    for (FontHolder& font : m_fonts) font.Restore(&m_d3d);
    m_movieReader.OnDeviceRestored(&m_d3d);
    m_kgCache.Restore(&m_d3d);
    m_spChara.Restore(&m_d3d);

    m_mainWnd.SetActiveWindow();
    m_mainWnd.SetForegroundWindow();
    m_cursorIndex = 0;
    for (HCURSOR& cursor : m_cursors) {
        DestroyCursor(cursor);
        cursor = LoadCursorFromFileA("normal.cur");
    }
    if (m_video.ResumeAfterDeviceReset(&m_d3d) && m_state.display.bgCg != -1 && m_movieCgPlaying)
        LoadCG(m_state.display.bgCg, m_state.stage == kStageMovieCG ? 1 : 0);
    return true;
}

void CTessera::ToggleScreenMode() {
    if (m_sysData.screenMode == 0) {
        ChangeScreenMode(true, true, false);
        m_sysData.screenMode = 2;
    } else {
        ChangeScreenMode(true, false, false);
        m_sysData.screenMode = 0;
        m_sysData.scaleMode = 0;
    }
}

void CTessera::UpdateTaskbarButtons() {
    // The thumbnail buttons have no counterpart on the Linux desktops; the update succeeds with
    // nothing to show, and the queued commands are dropped as the new buttons would drop them.
    ClearWindowCommands();
}
