// The input poll: mouse, keyboard, touch and gestures turned into one mask per tick.
#include "core/CMainWnd.h"
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "core/TesseraIni.h"
#include "platform/input/DirectInput.h"

using namespace platform;

namespace {

using namespace platform::input;

// The other key of a left/right pair (Enter and numeric-pad Enter, Ctrl, Shift, Alt); 0 none.
int TwinKey(int code) {
    switch (code) {
        case DIK_RETURN:
            return DIK_NUMPADENTER;
        case DIK_NUMPADENTER:
            return DIK_RETURN;
        case DIK_LCONTROL:
            return DIK_RCONTROL;
        case DIK_RCONTROL:
            return DIK_LCONTROL;
        case DIK_LSHIFT:
            return DIK_RSHIFT;
        case DIK_RSHIFT:
            return DIK_LSHIFT;
        case DIK_LMENU:
            return DIK_RMENU;
        case DIK_RMENU:
            return DIK_LMENU;
        default:
            return 0;
    }
}

}  // namespace

void CTessera::LoadKeyBindings() {
    const TesseraIni ini(m_settings.installFolder.GetString());
    for (int i = 0; i < kGameKeyCount; ++i) {
        m_keyBindings[i] = kGameKeys[i].defaultCode;
        m_keyBindings[i] =
            static_cast<uint8_t>(ini.GetInt("keyboard", kGameKeys[i].iniKey, m_keyBindings[i]));
    }
}

bool CTessera::PollInput() {
    m_inputPrev = m_inputNow;
    m_inputNow = 0;
    uint32_t now = 0;
    // The pointer from client coordinates into the game's (the letterbox of the scaled window).
    auto placePointer = [this](const POINT& client) {
        ::POINT game;
        m_d3d.ScreenToGame(&game, client.x, client.y);
        m_mouseX = game.x;
        m_mouseY = game.y;
    };

    if (m_mouse.Update()) {
        POINT client;
        m_mouse.GetPosition(&client);
        placePointer(client);
        constexpr uint32_t kButtonBits[4] = {kInputLeftButton, kInputRightButton,
                                             kInputMiddleButton, kInputButton4};
        for (int b = 0; b < 4; ++b)
            if (m_mouse.IsButtonDown(b)) now |= kButtonBits[b];
        const int x = m_mouse.GetAxis(0), y = m_mouse.GetAxis(1), wheel = m_mouse.GetAxis(2);
        if (x > 0) now |= kInputMoveRight;
        if (x < 0) now |= kInputMoveLeft;
        if (y > 0) now |= kInputMoveDown;
        if (y < 0) now |= kInputMoveUp;
        if (wheel > 0) now |= kInputWheelForward;
        if (wheel < 0) now |= kInputWheelBackward;
    }

    if (m_keyboard.Update()) {
        // An Enter pressed with Alt is the screen-mode switch (OnAltEnter); it stays out of the
        // game keys until both Enter keys are up, also after Alt is let go first.
        const bool enterDown =
            m_keyboard.IsKeyDown(DIK_RETURN) || m_keyboard.IsKeyDown(DIK_NUMPADENTER);
        if (!enterDown)
            m_enterIsModeKey = false;
        else if (m_keyboard.IsKeyDown(DIK_LMENU) || m_keyboard.IsKeyDown(DIK_RMENU))
            m_enterIsModeKey = true;
        for (int i = 0; i < kGameKeyCount; ++i) {
            const int code = m_keyBindings[i];
            if (code == 0) continue;
            if (m_enterIsModeKey && (code == DIK_RETURN || code == DIK_NUMPADENTER)) continue;
            const int twin = TwinKey(code);
            if (m_keyboard.IsKeyDown(code) || (twin != 0 && m_keyboard.IsKeyDown(twin)))
                now |= kGameKeys[i].bit;
        }
    }

    if (m_touch.IsPrimaryDown()) {
        now |= kInputTouch;
        POINT client;
        m_touch.GetPrimaryPosition(&client);
        placePointer(client);
    }

    m_gestures.Update();
    if (GESTURERECOGNIZER* tap = m_gestures.GetRecognizer(GestureSet::kDoubleTap);
        tap && tap->IsRecognized()) {
        now |= kInputRightButton;
        tap->Reset();
    }
    m_inputNow = now;
    return true;
}

void CTessera::OnAltEnter() {
    // Also when Alt was let go before the input poll saw this Enter.
    m_enterIsModeKey = true;
    if (!IsScreenModeLocked(m_state.stage)) ToggleScreenMode();
}

int CTessera::UpdateButtons() {
    constexpr uint32_t kClickBits = kInputLeftButton | kInputTouch | kInputPage;
    m_buttons.Update(m_frameCount, m_mouseX, m_mouseY, (m_inputNow & kClickBits) != 0);
    return m_buttons.GetClickedId();
}
