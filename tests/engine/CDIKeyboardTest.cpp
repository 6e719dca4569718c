/*
 * Tests CDIKeyboard, which reads key state from SDL key events pushed into the InputTestWindow's
 * queue and reports it under DirectInput scan codes. Init and Acquire come first; each Update then
 * takes in the events pushed since the last read, and IsKeyDown answers from the last successful
 * read. The tests cover the scan-code mapping, presses that start and end between reads, and the
 * focus rules: reads fail while the window is inactive, the first read after focus returns
 * reacquires and fails, and taps made before the loss are dropped.
 */
#include "InputTestWindow.h"
#include "engine/CDIKeyboard.h"

using namespace platform;
using namespace platform::input;

namespace {

class CDIKeyboardTest : public InputTestWindow {};

TEST_F(CDIKeyboardTest, EveryBoundKeyReportsItsScanCode) {
    CDIKeyboard keyboard;
    ASSERT_TRUE(keyboard.Init(m_hwnd));
    EXPECT_FALSE(keyboard.Init(m_hwnd)) << "the DirectInput object exists already";
    ASSERT_TRUE(keyboard.Acquire());
    // An SDL scancode paired with the DirectInput code it must report.
    struct Key {
        SDL_Scancode sdl;
        int dik;
    };
    // The default bindings of the game keys and the twins of Enter, Ctrl, Shift and Alt.
    const Key keys[] = {
        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_F9, 67},
        {SDL_SCANCODE_TAB, 15},
        {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F3, 61},
        {SDL_SCANCODE_F4, 62},
        {SDL_SCANCODE_F5, 63},
        {SDL_SCANCODE_F8, 66},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_HOME, 199},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_INTERNATIONAL3, 125},
        {SDL_SCANCODE_INTERNATIONAL4, 121},
        {SDL_SCANCODE_GRAVE, 41},
    };
    for (const Key& key : keys) {
        PushKey(key.sdl, true);
        ASSERT_TRUE(keyboard.Update());
        // Every other code of 0..255 must read up, so one press sets exactly one code.
        for (int code = 0; code < 256; ++code) {
            EXPECT_EQ(keyboard.IsKeyDown(code), code == key.dik)
                << SDL_GetScancodeName(key.sdl) << " " << code;
        }
        // The release is read before the next key, so each key starts from an all-up state.
        PushKey(key.sdl, false);
        ASSERT_TRUE(keyboard.Update());
        EXPECT_FALSE(keyboard.IsKeyDown(key.dik));
    }
    // Codes outside 0..255 read as up.
    EXPECT_FALSE(keyboard.IsKeyDown(256));
    EXPECT_FALSE(keyboard.IsKeyDown(-1));
}

TEST_F(CDIKeyboardTest, AKeyTappedBetweenTwoReadsReadsAsDownOnce) {
    CDIKeyboard keyboard;
    ASSERT_TRUE(keyboard.Init(m_hwnd));
    ASSERT_TRUE(keyboard.Acquire());
    PushKey(SDL_SCANCODE_RETURN, true);
    PushKey(SDL_SCANCODE_RETURN, false);
    // Press and release land before one Update; the press still shows for that read and is gone on
    // the next.
    ASSERT_TRUE(keyboard.Update());
    EXPECT_TRUE(keyboard.IsKeyDown(DIK_RETURN));
    ASSERT_TRUE(keyboard.Update());
    EXPECT_FALSE(keyboard.IsKeyDown(DIK_RETURN));

    // Pressed twice between reads, the key is still down once and up after.
    for (bool down : {true, false, true, false}) PushKey(SDL_SCANCODE_SPACE, down);
    ASSERT_TRUE(keyboard.Update());
    EXPECT_TRUE(keyboard.IsKeyDown(DIK_SPACE));
    ASSERT_TRUE(keyboard.Update());
    EXPECT_FALSE(keyboard.IsKeyDown(DIK_SPACE));

    // A tap made before the window lost the focus is not read after it comes back.
    PushKey(SDL_SCANCODE_ESCAPE, true);
    PushKey(SDL_SCANCODE_ESCAPE, false);
    PushFocus(false);
    // Losing the focus makes the read fail.
    EXPECT_FALSE(keyboard.Update());
    PushFocus(true);
    EXPECT_FALSE(keyboard.Update()) << "this read acquires again";
    ASSERT_TRUE(keyboard.Update());
    // Escape's tap is dropped along with the focus.
    EXPECT_FALSE(keyboard.IsKeyDown(DIK_ESCAPE));
}

TEST_F(CDIKeyboardTest, ScanCodeTableHasNoStrayEntries) {
    int mapped = 0;
    bool seen[256] = {};
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        const uint8_t dik = DikFromSdlScancode(code);
        // A zero DirectInput code marks an unmapped scancode, so seen[0] is never set.
        if (dik != 0) {
            ++mapped;
            seen[dik] = true;
        }
    }
    // At least 130 scancodes map to some DirectInput code.
    EXPECT_GE(mapped, 130);
    // Keys of every row of the keyboard have their DirectInput code.
    for (int dik : {1,   14,  15,  28,  29,  42,  54,  56,  57,  58,  59,  68,  69,  70,
                    71,  83,  87,  88,  112, 115, 121, 123, 125, 156, 157, 181, 183, 184,
                    197, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211, 219, 220, 221}) {
        EXPECT_TRUE(seen[dik]) << dik;
    }
    // Scancodes below 0 and at SDL_NUM_SCANCODES map to 0.
    EXPECT_EQ(DikFromSdlScancode(-1), 0);
    EXPECT_EQ(DikFromSdlScancode(SDL_NUM_SCANCODES), 0);
}

TEST_F(CDIKeyboardTest, LosingTheFocusFailsReadsUntilActivatedAgain) {
    CDIKeyboard keyboard;
    ASSERT_TRUE(keyboard.Init(m_hwnd));
    ASSERT_TRUE(keyboard.Acquire());
    PushKey(SDL_SCANCODE_SPACE, true);
    ASSERT_TRUE(keyboard.Update());
    EXPECT_TRUE(keyboard.IsKeyDown(DIK_SPACE));

    PushFocus(false);
    EXPECT_FALSE(keyboard.Update());
    EXPECT_TRUE(keyboard.IsKeyDown(DIK_SPACE)) << "a failed read keeps the old state";
    EXPECT_FALSE(keyboard.Update()) << "cannot acquire while inactive";

    PushFocus(true);
    EXPECT_FALSE(keyboard.Update()) << "this read acquires again";
    ASSERT_TRUE(keyboard.Update());
    EXPECT_FALSE(keyboard.IsKeyDown(DIK_SPACE)) << "the key went up while we had no focus";

    // After Release, reads and Acquire fail and every key reads up.
    keyboard.Release();
    EXPECT_FALSE(keyboard.Update());
    EXPECT_FALSE(keyboard.IsKeyDown(DIK_SPACE));
    EXPECT_FALSE(keyboard.Acquire());
}

}  // namespace
