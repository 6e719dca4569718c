/*
 * Handles the main window's messages for the game object: the caption built at creation, painting
 * by presenting the last frame, window placement held by screen mode or kept inside the monitor,
 * and a message switch that passes activation, closing, screen-mode requests, cursor, movie and
 * touch events to the game. Taskbar commands that arrive as WM_COMMAND are queued in
 * g_commandQueue in the order they arrive, and the game takes them one at a time through
 * PopWindowCommand.
 */
#include "core/CMainWnd.h"

#include "core/AddonArchives.h"
#include "core/CTessera.h"
#include "core/GameGlobals.h"
#include "platform/Cursor.h"

using namespace platform;

bool IsScreenModeLocked(int32_t stage) {
    return stage == kStageConfig || stage == kStagePopup || stage == kStageQuery ||
           stage == kStageMinimize || stage == kStageMovie;
}

// First in, first out; an empty queue returns 0, which callers cannot tell apart from a queued
// command 0.
int PopWindowCommand() {
    if (g_commandQueue.empty()) return 0;
    int command = g_commandQueue.front();
    g_commandQueue.erase(g_commandQueue.begin());
    return command;
}

void PushWindowCommand(int command) {
    g_commandQueue.push_back(command);
}

void ClearWindowCommands() {
    g_commandQueue.clear();
}

LRESULT CMainWnd::OnCreate(CREATESTRUCTA*) {
    // The window icon is a resource of the Windows program; here the desktop keeps its own.
    const Settings& s = m_game->m_settings;
    const uint8_t* v = m_game->m_fileVersion;
    // The patch number is in hundredths: 105 shows as "Patch 1.05".
    if (g_patchVersion > 0)
        SetWindowText("%s Version: %d.%d.%d.%d [data ver:%s] Patch %d.%02d",
                      s.ddfDisplay.GetString(), v[0], v[1], v[2], v[3], s.ddfVersion.GetString(),
                      g_patchVersion / 100, g_patchVersion % 100);
    else
        SetWindowText("%s Version: %d.%d.%d.%d [data ver:%s]", s.ddfDisplay.GetString(), v[0], v[1],
                      v[2], v[3], s.ddfVersion.GetString());
    return 0;
}

void CMainWnd::OnPaint(HDC) {
    CD3D9& d3d = m_game->m_d3d;
    if (!d3d.m_created) return;
    // In the scaled window the bars outside the letterbox are painted black with every frame
    // the presenter shows; the other modes show the last frame again.
    if (m_game->m_sysData.screenMode == 2) return;
    d3d.Present();
}

void CMainWnd::PreCreateWindow(CREATESTRUCTA& cs) {
    cs.style |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    cs.hwndParent = GetDesktopWindow();
}

void CMainWnd::PreRegisterClass(WNDCLASSEXA& wc) {
    wc.hCursor = nullptr;  // the game sets the cursor itself
}

void CMainWnd::OnMoving(RECT* rect) {
    const int32_t width = rect->right - rect->left;
    const int32_t height = rect->bottom - rect->top;
    const int32_t mode = m_game->m_sysData.screenMode;
    // In screen modes 1 and 2 any drag is undone: the window is held at 0,0 with its size kept.
    if (mode == 1 || mode == 2) {
        *rect = {0, 0, width, height};
        return;
    }
    if (!m_moveLimit) return;
    RECT monitor;
    if (!GetMonitorRect(m_hWnd, &monitor)) return;
    // Left and top take precedence, so a window larger than the monitor lines up on its left and
    // top edges. Example: monitor 0 to 1920, rect -50 to 1230 gives dx 50 and a rect of 0 to 1280.
    int32_t dx = 0, dy = 0;
    if (rect->left < monitor.left)
        dx = monitor.left - rect->left;
    else if (rect->right > monitor.right)
        dx = monitor.right - rect->right;
    if (rect->top < monitor.top)
        dy = monitor.top - rect->top;
    else if (rect->bottom > monitor.bottom)
        dy = monitor.bottom - rect->bottom;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
}

LRESULT CMainWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CTessera& game = *m_game;
    // The registered message is compared only when registration gave a nonzero id, because message
    // 0 is WM_NULL.
    if (message == game.m_taskbarButtonMsg && message != 0) {
        // The taskbar's thumbnail buttons have no counterpart on the Linux desktops; building
        // them succeeds with nothing to show.
        ClearWindowCommands();
        return 0;
    }
    switch (message) {
        case WM_DESTROY:
            game.ReleaseDeviceResources();
            OnDestroy();
            return 0;
        case WM_ACTIVATE:
            // Only WA_ACTIVE acquires the devices; WA_CLICKACTIVE leaves them as they are.
            if (LOWORD(wParam) == WA_INACTIVE) {
                game.m_keyboard.Unacquire();
                game.m_mouse.Unacquire();
            } else if (LOWORD(wParam) == WA_ACTIVE) {
                game.m_keyboard.Acquire();
                game.m_mouse.Acquire();
            }
            return 0;
        case WM_CLOSE:
            // Closing becomes the game's quit request instead of the default destruction of the
            // window.
            game.RequestQuit(false);
            return 0;
        case WM_SYSCHAR:
            if (wParam == VK_RETURN && (lParam & kKeyAltDown)) game.OnAltEnter();
            return 0;
        case WM_COMMAND:
            PushWindowCommand(LOWORD(wParam));
            return 0;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of a system command, so they are masked off before
            // the comparison.
            switch (wParam & 0xFFF0) {
                case SC_MAXIMIZE:
                    // Outside the locked stages, maximising switches to the scaled window and
                    // records this in the settings and the system data; a locked stage drops the
                    // request without the default maximise.
                    if (!IsScreenModeLocked(game.m_state.stage)) {
                        game.ChangeScreenMode(true, true, false);
                        game.m_settings.window = 1;
                        game.m_sysData.screenMode = 2;
                    }
                    return 0;
                case SC_RESTORE:
                    ShowWindow(SW_RESTORE);
                    // When the window setting is 0, restoring also calls ChangeScreenMode with
                    // windowed false, passing whether scaleMode is nonzero.
                    if (!game.m_settings.window)
                        game.ChangeScreenMode(false, game.m_sysData.scaleMode != 0, false);
                    return 0;
                default:
                    return CQnWnd::WindowProc(message, wParam, lParam);
            }
        case WM_MOUSEMOVE:
            // Indices outside 0-2 leave the cursor as it is.
            if (game.m_cursorIndex >= 0 && game.m_cursorIndex < 3)
                SetCursor(game.m_cursors[game.m_cursorIndex]);
            return 0;
        case WM_MOVING:
            if (lParam) OnMoving(reinterpret_cast<RECT*>(lParam));
            return 0;
        case WM_GRAPHNOTIFY:
            game.m_video.HandleGraphEvents();
            return 0;
        case WM_GESTURE:
            return game.m_touch.OnGesture(m_hWnd, message, wParam, lParam);
        case WM_TOUCH:
            return game.m_touch.OnTouch(m_hWnd, message, wParam, lParam);
        default:
            return CQnWnd::WindowProc(message, wParam, lParam);
    }
}
