// The game's one top-level window: caption, closing as the exit sequence, activation of the
// input devices, touch and gesture messages, the taskbar commands, movie graph events and the
// screen-mode keys and commands.
#pragma once

#include <cstdint>

#include "engine/CQnWnd.h"

class CTessera;

class CMainWnd : public CQnWnd {
public:
    explicit CMainWnd(CTessera* game) : m_game(game) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreate(platform::CREATESTRUCTA* cs) override;
    void OnPaint(HDC dc) override;
    void PreCreateWindow(platform::CREATESTRUCTA& cs) override;
    void PreRegisterClass(platform::WNDCLASSEXA& wc) override;

    uint8_t m_moveLimit = 0;  // keep the dragged window inside its monitor (Tessera.ini movelimit)

private:
    void OnMoving(RECT* rect);

    CTessera* m_game;
};

// The commands of the taskbar thumbnail buttons, oldest first.
inline constexpr int kWindowCommandAuto = 200;
inline constexpr int kWindowCommandSkip = 201;
inline constexpr int kWindowCommandStop = 202;

// Stages in which Alt+Enter and maximising leave the screen mode alone.
bool IsScreenModeLocked(int32_t stage);

// Removes and returns the oldest queued window command, 0 when there is none.
int PopWindowCommand();
void PushWindowCommand(int command);
void ClearWindowCommands();
