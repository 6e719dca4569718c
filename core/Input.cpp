// The input poll: mouse, keyboard, touch and gestures turned into one mask per tick.
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "core/TesseraIni.h"

using namespace platform;

namespace {

constexpr int kEnter = 28;
constexpr int kPadEnter = 156;
constexpr int kLeftAlt = 56;
constexpr int kRightAlt = 184;

// The other key of a left/right pair (Enter and numeric-pad Enter, Ctrl, Shift, Alt); 0 none.
int TwinKey(int code) {
    switch (code) {
        case kEnter:
            return kPadEnter;
        case kPadEnter:
            return kEnter;
        case 29:
            return 157;
        case 157:
            return 29;
        case 42:
            return 54;
        case 54:
            return 42;
        case kLeftAlt:
            return kRightAlt;
        case kRightAlt:
            return kLeftAlt;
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
        // An Enter pressed with Alt is the window's screen-mode switch; it stays out of the game
        // keys until it is let go, also after Alt is let go first.
        const bool enterDown = m_keyboard.IsKeyDown(kEnter) || m_keyboard.IsKeyDown(kPadEnter);
        if (!enterDown)
            m_enterIsModeKey = false;
        else if (m_keyboard.IsKeyDown(kLeftAlt) || m_keyboard.IsKeyDown(kRightAlt))
            m_enterIsModeKey = true;
        for (int i = 0; i < kGameKeyCount; ++i) {
            const int code = m_keyBindings[i];
            if (code == 0) continue;
            if (m_enterIsModeKey && (code == kEnter || code == kPadEnter)) continue;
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

int CTessera::UpdateButtons() {
    constexpr uint32_t kClickBits = kInputLeftButton | kInputTouch | kInputPage;
    m_buttons.Update(m_frameCount, m_mouseX, m_mouseY, (m_inputNow & kClickBits) != 0);
    return m_buttons.GetClickedId();
}
