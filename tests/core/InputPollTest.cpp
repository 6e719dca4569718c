// The input poll and the parts of the tick that read it (cursor, mode key), driven by SDL
// events pushed at the game's own window.
#include <SDL.h>

#include "core/CoreFixture.h"
#include "core/InputMask.h"
#include "platform/Cursor.h"
#include "platform/Message.h"
#include "platform/Window.h"

using namespace platform;

namespace {

class InputPollTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        SetDesktopSizeForTest(1920, 1080);
        m_hwnd = m_game->m_mainWnd.Create(nullptr, 1280, 720);
        ASSERT_NE(m_hwnd, nullptr);
        m_game->m_mainWnd.ShowWindow(SW_SHOW);
        m_game->m_mainWnd.SetActiveWindow();
        Drain();
        ASSERT_TRUE(m_game->m_mouse.Init(m_hwnd));
        ASSERT_TRUE(m_game->m_keyboard.Init(m_hwnd));
        m_game->m_mouse.Acquire();
        m_game->m_keyboard.Acquire();
        ASSERT_EQ(m_game->m_touch.init(), 0);
        m_game->m_touch.SetWindow(m_hwnd);
        ASSERT_TRUE(m_game->m_touch.RegisterWindow());
        m_game->m_gestures.SetTouchSource(&m_game->m_touch);
        m_game->LoadKeyBindings();
        m_game->ResetGameState();
        m_game->m_state.stage = 10;  // a stage that runs nothing
    }
    void TearDown() override {
        m_game->m_gestures.ClearTouchSource();
        m_game->m_mouse.Release();
        m_game->m_keyboard.Release();
        m_game->m_mainWnd.Destroy();
        Drain();
        SetDesktopSizeForTest(0, 0);
        CoreTest::TearDown();
    }

    // As the main loop pumps: system keys become their characters (Alt+Enter).
    static void Drain() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    uint32_t WindowId() const { return SDL_GetWindowID(GetSdlWindow(m_hwnd)); }
    void Push(SDL_Event e) {
        SDL_PushEvent(&e);
        Drain();
    }
    void Key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.keysym.scancode = code;
        Push(e);
    }
    void Motion(int x, int y, int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
    }
    void Button(Uint8 button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = button;
        e.button.x = m_game->m_mouseX;
        e.button.y = m_game->m_mouseY;
        Push(e);
    }
    void Wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId();
        e.wheel.y = y;
        Push(e);
    }
    void Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = WindowId();
        Push(e);
    }
    uint32_t Poll() {
        m_game->PollInput();
        return m_game->m_inputNow;
    }
    void WriteIni(const std::string& text) {
        std::ofstream(InstallPath("Tessera.ini"), std::ios::binary) << text;
    }

    HWND m_hwnd = nullptr;
};

// A key and the game bits it is bound to.
struct KeyBits {
    SDL_Scancode key;
    uint32_t bits;
};

TEST_F(InputPollTest, EveryBoundKeySetsItsBitsAndTwinKeysCountAsOne) {
    const KeyBits keys[] = {
        {SDL_SCANCODE_RETURN, kInputOk | kInputPage},
        {SDL_SCANCODE_KP_ENTER, kInputOk | kInputPage},
        {SDL_SCANCODE_ESCAPE, kInputCancel | kInputMenu},
        {SDL_SCANCODE_UP, kInputUp},
        {SDL_SCANCODE_DOWN, kInputDown},
        {SDL_SCANCODE_LEFT, kInputLeft},
        {SDL_SCANCODE_RIGHT, kInputRight},
        {SDL_SCANCODE_SPACE, kInputMessageHide},
        {SDL_SCANCODE_F9, kInputConfig},
        {SDL_SCANCODE_TAB, kInputBacklog},
        {SDL_SCANCODE_LCTRL, kInputSkip},
        {SDL_SCANCODE_RCTRL, kInputSkip},
        {SDL_SCANCODE_BACKSPACE, kInputAuto},
        {SDL_SCANCODE_F1, kInputMode},
        {SDL_SCANCODE_F3, kInputQuickSave},
        {SDL_SCANCODE_F4, kInputQuickLoad},
        {SDL_SCANCODE_F5, kInputBoss},
        {SDL_SCANCODE_F8, kInputJump},
        {SDL_SCANCODE_A, 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(SDL_GetScancodeName(k.key));
        Key(k.key, true);
        EXPECT_EQ(Poll(), k.bits);
        EXPECT_TRUE(k.bits == 0 || m_game->IsKeyTriggered(k.bits));
        Key(k.key, false);
        EXPECT_EQ(Poll(), 0u);
        EXPECT_TRUE(k.bits == 0 || m_game->IsKeyReleased(k.bits));
        EXPECT_FALSE(m_game->IsKeyDown(0xFFFFFFFF));
    }
}

TEST_F(InputPollTest, AKeyTappedBetweenTwoPollsGivesOneTickOfItsBits) {
    const KeyBits keys[] = {
        {SDL_SCANCODE_RETURN, kInputOk | kInputPage},
        {SDL_SCANCODE_KP_ENTER, kInputOk | kInputPage},
        {SDL_SCANCODE_RCTRL, kInputSkip},
        {SDL_SCANCODE_F5, kInputBoss},
        {SDL_SCANCODE_A, 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(SDL_GetScancodeName(k.key));
        Key(k.key, true);
        Key(k.key, false);
        EXPECT_EQ(Poll(), k.bits);
        EXPECT_TRUE(k.bits == 0 || m_game->IsKeyTriggered(k.bits));
        EXPECT_EQ(Poll(), 0u);
        EXPECT_TRUE(k.bits == 0 || m_game->IsKeyReleased(k.bits));
    }
    // A tap while another key is held: both for one tick, then the held one alone.
    Key(SDL_SCANCODE_SPACE, true);
    EXPECT_EQ(Poll(), kInputMessageHide);
    Key(SDL_SCANCODE_F9, true);
    Key(SDL_SCANCODE_F9, false);
    EXPECT_EQ(Poll(), kInputMessageHide | kInputConfig);
    EXPECT_EQ(Poll(), kInputMessageHide);
    Key(SDL_SCANCODE_SPACE, false);
    EXPECT_EQ(Poll(), 0u);
}

// Alt+Enter is the screen-mode switch and nothing else: neither the Enter that comes with Alt nor
// its hold after Alt is let go sets a game key's bits; the next Enter alone does.
TEST_F(InputPollTest, AltEnterSwitchesTheModeAndIsNoGameKey) {
    CTessera& game = *m_game;
    // A key with the modifiers held, as SDL reports it (the window turns it into its messages).
    auto key = [&](SDL_Scancode code, SDL_Keycode sym, bool down, Uint16 mod) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.keysym.scancode = code;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        Push(e);
    };
    struct Case {
        SDL_Scancode alt, enter;
        Uint16 mod;
    };
    const Case cases[] = {{SDL_SCANCODE_LALT, SDL_SCANCODE_RETURN, KMOD_LALT},
                          {SDL_SCANCODE_RALT, SDL_SCANCODE_KP_ENTER, KMOD_RALT}};
    const uint32_t enterBits = kInputOk | kInputPage;
    game.m_sysData.screenMode = 0;
    game.m_sysData.scaleMode = 1;
    int32_t mode = 0;
    auto toggled = [&] {
        mode = mode == 0 ? 2 : 0;
        return mode;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.enter));
        const SDL_Keycode altSym = c.alt == SDL_SCANCODE_LALT ? SDLK_LALT : SDLK_RALT;
        const SDL_Keycode enterSym = c.enter == SDL_SCANCODE_RETURN ? SDLK_RETURN : SDLK_KP_ENTER;
        // Alt, then Enter; Alt let go first while Enter is still held.
        key(c.alt, altSym, true, c.mod);
        EXPECT_EQ(Poll(), 0u);
        key(c.enter, enterSym, true, c.mod);
        EXPECT_EQ(game.m_sysData.screenMode, toggled());
        EXPECT_EQ(Poll(), 0u);
        key(c.alt, altSym, false, KMOD_NONE);
        EXPECT_EQ(Poll(), 0u);
        EXPECT_EQ(Poll(), 0u);
        key(c.enter, enterSym, false, KMOD_NONE);
        EXPECT_EQ(Poll(), 0u);
        // Enter alone is a game key again.
        key(c.enter, enterSym, true, KMOD_NONE);
        EXPECT_EQ(Poll(), enterBits);
        key(c.enter, enterSym, false, KMOD_NONE);
        EXPECT_EQ(Poll(), 0u);
        // Alt let go before the poll that first sees Enter.
        key(c.alt, altSym, true, c.mod);
        EXPECT_EQ(Poll(), 0u);
        key(c.enter, enterSym, true, c.mod);
        key(c.alt, altSym, false, KMOD_NONE);
        EXPECT_EQ(game.m_sysData.screenMode, toggled());
        EXPECT_EQ(Poll(), 0u);
        EXPECT_EQ(Poll(), 0u);
        key(c.enter, enterSym, false, KMOD_NONE);
        EXPECT_EQ(Poll(), 0u);
        // All of it between two polls.
        key(c.alt, altSym, true, c.mod);
        key(c.enter, enterSym, true, c.mod);
        key(c.enter, enterSym, false, c.mod);
        key(c.alt, altSym, false, KMOD_NONE);
        EXPECT_EQ(game.m_sysData.screenMode, toggled());
        EXPECT_EQ(Poll(), 0u);
        EXPECT_EQ(Poll(), 0u);
    }
    // Where the mode does not switch, Alt+Enter is still no game key.
    game.m_state.stage = kStageQuery;
    key(SDL_SCANCODE_LALT, SDLK_LALT, true, KMOD_LALT);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, true, KMOD_LALT);
    EXPECT_EQ(Poll(), 0u);
    key(SDL_SCANCODE_LALT, SDLK_LALT, false, KMOD_NONE);
    EXPECT_EQ(Poll(), 0u);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, false, KMOD_NONE);
    EXPECT_EQ(Poll(), 0u);
    EXPECT_EQ(game.m_sysData.screenMode, mode);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, true, KMOD_NONE);
    EXPECT_EQ(Poll(), enterBits);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, false, KMOD_NONE);
    Poll();
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(InputPollTest, IniBindingsKeepTheLowByteAndZeroUnbinds) {
    WriteIni("[keyboard]\r\nskip=157\r\nauto=42\r\njump=184\r\ncancel=0\r\nqsave=300\r\nok=-1\r\n");
    m_game->LoadKeyBindings();
    EXPECT_EQ(m_game->m_keyBindings[11], 157);
    EXPECT_EQ(m_game->m_keyBindings[14], 44);  // 300 & 0xFF
    EXPECT_EQ(m_game->m_keyBindings[0], 255);
    EXPECT_EQ(m_game->m_keyBindings[6], 28);  // "mespg" keeps its default
    const KeyBits keys[] = {
        {SDL_SCANCODE_LCTRL, kInputSkip},  // bound to the right Ctrl: either twin
        {SDL_SCANCODE_RSHIFT, kInputAuto}, {SDL_SCANCODE_LALT, kInputJump},
        {SDL_SCANCODE_ESCAPE, kInputMenu},  // "cancel" unbound
        {SDL_SCANCODE_Z, kInputQuickSave}, {SDL_SCANCODE_F3, 0},
        {SDL_SCANCODE_RETURN, kInputPage}, {SDL_SCANCODE_BACKSPACE, 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(SDL_GetScancodeName(k.key));
        Key(k.key, true);
        EXPECT_EQ(Poll(), k.bits);
        Key(k.key, false);
        Poll();
    }
}

TEST_F(InputPollTest, MouseGivesButtonsMovementWheelAndThePointerTouchReplacesIt) {
    Motion(300, 200, 5, -3);
    EXPECT_EQ(Poll(), kInputMoveRight | kInputMoveUp);
    EXPECT_EQ(m_game->m_mouseX, 300);
    EXPECT_EQ(m_game->m_mouseY, 200);
    Motion(290, 210, -10, 10);
    EXPECT_EQ(Poll(), kInputMoveLeft | kInputMoveDown);
    const struct {
        Uint8 button;
        uint32_t bit;
    } buttons[] = {{SDL_BUTTON_LEFT, kInputLeftButton},
                   {SDL_BUTTON_RIGHT, kInputRightButton},
                   {SDL_BUTTON_MIDDLE, kInputMiddleButton},
                   {SDL_BUTTON_X1, kInputButton4}};
    for (const auto& b : buttons) {
        Button(b.button, true);
        EXPECT_EQ(Poll(), b.bit);
        Button(b.button, false);
        EXPECT_EQ(Poll(), 0u);
    }
    Wheel(1);
    EXPECT_EQ(Poll(), kInputWheelForward);
    Wheel(-1);
    EXPECT_EQ(Poll(), kInputWheelBackward);

    // The primary touch contact sets its bit and places the pointer.
    Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f);
    EXPECT_EQ(Poll() & kInputTouch, kInputTouch);
    EXPECT_EQ(m_game->m_mouseX, 640);
    EXPECT_EQ(m_game->m_mouseY, 180);
    Finger(SDL_FINGERUP, 7, 0.5f, 0.25f);
    Poll();
    EXPECT_EQ(m_game->m_mouseX, 290);  // the mouse's pointer again

    // Without a mouse the pointer stays where it was, and a touch still moves it.
    m_game->m_mouse.Release();
    Motion(10, 10, 1, 1);
    EXPECT_EQ(Poll(), 0u);
    EXPECT_EQ(m_game->m_mouseX, 290);
    Finger(SDL_FINGERDOWN, 8, 0.25f, 0.5f);
    EXPECT_EQ(Poll(), kInputTouch);
    EXPECT_EQ(m_game->m_mouseX, 320);
    EXPECT_EQ(m_game->m_mouseY, 360);
    Finger(SDL_FINGERUP, 8, 0.25f, 0.5f);
}

TEST_F(InputPollTest, ATwoFingerTapIsOneTickOfTheRightButton) {
    Finger(SDL_FINGERDOWN, 1, 0.3f, 0.3f);
    Finger(SDL_FINGERDOWN, 2, 0.6f, 0.3f);
    EXPECT_EQ(Poll() & kInputRightButton, 0u);
    Finger(SDL_FINGERUP, 2, 0.6f, 0.3f);
    Finger(SDL_FINGERUP, 1, 0.3f, 0.3f);
    EXPECT_EQ(Poll(), kInputRightButton);
    EXPECT_TRUE(m_game->IsKeyTriggered(kInputRightButton));
    EXPECT_EQ(Poll(), 0u);
}

TEST_F(InputPollTest, TheCursorFollowsTheButtonAndHidesOnAStillPointer) {
    CursorImage image;
    image.width = image.height = 2;
    image.rgba.assign(16, 0xFF);
    HCURSOR normal = CreateCursorFromImage(image);
    HCURSOR pressed = CreateCursorFromImage(image);
    m_game->m_cursors[0] = normal;
    m_game->m_cursors[1] = pressed;
    CTessera& game = *m_game;
    auto tick = [&] { game.ProcessFrame(); };

    Motion(100, 100, 1, 1);
    tick();
    EXPECT_EQ(GetCursor(), normal);
    Button(SDL_BUTTON_LEFT, true);
    tick();
    EXPECT_EQ(game.m_cursorIndex, 1);
    EXPECT_EQ(GetCursor(), pressed);
    Button(SDL_BUTTON_LEFT, false);
    tick();
    EXPECT_EQ(game.m_cursorIndex, 0);

    // The press was the last use (the release tick has the bit clear): 300 ticks after it the
    // still pointer is hidden.
    const uint32_t used = game.m_frameCount - 2;
    while (game.m_frameCount - used < 300) {
        tick();
        ASSERT_EQ(GetCursor(), normal) << game.m_frameCount;
    }
    tick();
    EXPECT_EQ(GetCursor(), nullptr);
    Button(SDL_BUTTON_MIDDLE, true);  // the middle button does not count
    tick();
    EXPECT_EQ(GetCursor(), nullptr);
    Button(SDL_BUTTON_MIDDLE, false);
    Wheel(1);
    tick();
    EXPECT_EQ(GetCursor(), normal);

    // Outside the game screen the cursor is left alone; screens may choose other cursors.
    for (int i = 0; i < 301; ++i) tick();
    EXPECT_EQ(GetCursor(), nullptr);
    SetCursor(pressed);
    game.m_settings.screenWidth = 50;
    tick();
    EXPECT_EQ(GetCursor(), pressed);
    game.m_settings.screenWidth = 1280;
    game.m_cursorIndex = 2;
    Motion(120, 100, 1, 0);
    tick();
    EXPECT_EQ(game.m_cursorIndex, 2);
    game.m_cursorIndex = 0;
    SetCursor(nullptr);
    DestroyCursor(normal);
    DestroyCursor(pressed);
}

TEST_F(InputPollTest, TheModeKeyTogglesTheScreenModeOutsideTheListedStages) {
    CTessera& game = *m_game;
    game.m_sysData.mute[kSoundSysSe] = 1;  // the stages' own sounds: no sound device here
    auto press = [&] {
        Key(SDL_SCANCODE_F1, true);
        game.ProcessFrame();
        Key(SDL_SCANCODE_F1, false);
        game.ProcessFrame();
    };
    // The movie stage and the movie-CG stage leave at once, without a box.
    game.m_state.display.movie = kMovieTableSize;
    g_pendingShowCg = {-1, GameState::kBlackScreen};
    for (int32_t stage :
         {kStageConfig, kStagePopup, kStageQuery, kStageMinimize, kStageMovie, kStageMovieCG}) {
        SCOPED_TRACE(stage);
        game.m_state.stage = stage;
        game.m_state.stageStack = {10, 10};  // the minimise stage pops
        game.m_sysData.screenMode = 0;
        press();
        EXPECT_EQ(game.m_sysData.screenMode, 0);
    }
    game.m_state.stage = 10;
    game.m_sysData.scaleMode = 1;
    press();
    EXPECT_EQ(game.m_sysData.screenMode, 2);
    EXPECT_EQ(game.m_sysData.scaleMode, 1);
    press();
    EXPECT_EQ(game.m_sysData.screenMode, 0);
    EXPECT_EQ(game.m_sysData.scaleMode, 0);
    // Held down, the key toggles once.
    Key(SDL_SCANCODE_F1, true);
    for (int i = 0; i < 3; ++i) game.ProcessFrame();
    Key(SDL_SCANCODE_F1, false);
    EXPECT_EQ(game.m_sysData.screenMode, 2);
    EXPECT_TRUE(m_boxes.empty());
}

// The tick finishes a standing character's move after the stage handler of its end frame.
TEST_F(InputPollTest, TheTickFinishesStandingMoves) {
    CTessera& game = *m_game;
    game.m_state.stage = 10;
    ASSERT_TRUE(game.SetKG(5, 1, 0));
    ASSERT_TRUE(game.MoveStanding(1, 2, -1));
    for (int i = 0; i < 30; ++i) game.ProcessFrame();  // frames start .. start + 29
    EXPECT_TRUE(game.IsStandingMoving());
    game.ProcessFrame();
    EXPECT_FALSE(game.IsStandingMoving());
    EXPECT_EQ(game.m_standing[0].positionKey, 2);
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
