// Bits of the input mask (CTessera::m_inputNow / m_inputPrev) and the 18 game keys.
#pragma once

#include <cstdint>

// Bits 0-5 are mouse buttons and wheel and bits 8-11 pointer motion, set by PollInput from the
// mouse; bits 12-13 and 16-31 are game keys from kGameKeys.
inline constexpr uint32_t kInputLeftButton = 0x1;
inline constexpr uint32_t kInputRightButton = 0x2;  // also a two-finger tap
inline constexpr uint32_t kInputMiddleButton = 0x4;
inline constexpr uint32_t kInputButton4 = 0x8;
inline constexpr uint32_t kInputWheelForward = 0x10;
inline constexpr uint32_t kInputWheelBackward = 0x20;
// Set from the sign of each mouse axis: a positive x axis is right, a positive y axis is down.
inline constexpr uint32_t kInputMoveRight = 0x100;
inline constexpr uint32_t kInputMoveLeft = 0x200;
inline constexpr uint32_t kInputMoveDown = 0x400;
inline constexpr uint32_t kInputMoveUp = 0x800;
inline constexpr uint32_t kInputOk = 0x1000;
inline constexpr uint32_t kInputCancel = 0x2000;
// UpdateButtons counts this as a click, the same as kInputLeftButton and kInputPage.
inline constexpr uint32_t kInputTouch = 0x4000;  // primary touch contact down
inline constexpr uint32_t kInputUp = 0x10000;
inline constexpr uint32_t kInputDown = 0x20000;
inline constexpr uint32_t kInputLeft = 0x40000;
inline constexpr uint32_t kInputRight = 0x80000;
inline constexpr uint32_t kInputMessageHide = 0x100000;
inline constexpr uint32_t kInputMenu = 0x200000;
inline constexpr uint32_t kInputConfig = 0x400000;
inline constexpr uint32_t kInputBacklog = 0x800000;
inline constexpr uint32_t kInputPage = 0x1000000;
inline constexpr uint32_t kInputSkip = 0x2000000;
inline constexpr uint32_t kInputAuto = 0x4000000;
inline constexpr uint32_t kInputJump = 0x8000000;
inline constexpr uint32_t kInputMode = 0x10000000;
inline constexpr uint32_t kInputQuickSave = 0x20000000;
inline constexpr uint32_t kInputQuickLoad = 0x40000000;
inline constexpr uint32_t kInputBoss = 0x80000000;

// One game key: its name in Tessera.ini [keyboard], default DirectInput scan code and bit.
struct GameKeyBinding {
    const char* iniKey;
    // LoadKeyBindings casts the ini value to this type, so e.g. 284 becomes 28; a code of 0 is
    // skipped by PollInput and leaves the key unbound.
    uint8_t defaultCode;
    uint32_t bit;
};

// Keys may share a default: "ok" and "mespg" both use 28, so one press sets kInputOk and
// kInputPage; "cancel" and "menu" both use 1.
inline constexpr int kGameKeyCount = 18;
// In binding order (the order of CTessera::m_keyBindings).
inline constexpr GameKeyBinding kGameKeys[kGameKeyCount] = {
    {"ok", 28, kInputOk},           {"cancel", 1, kInputCancel},
    {"up", 200, kInputUp},          {"down", 208, kInputDown},
    {"left", 203, kInputLeft},      {"right", 205, kInputRight},
    {"mespg", 28, kInputPage},      {"meshide", 57, kInputMessageHide},
    {"menu", 1, kInputMenu},        {"config", 67, kInputConfig},
    {"bklog", 15, kInputBacklog},   {"skip", 29, kInputSkip},
    {"auto", 14, kInputAuto},       {"mode", 59, kInputMode},
    {"qsave", 61, kInputQuickSave}, {"qload", 62, kInputQuickLoad},
    {"boss", 63, kInputBoss},       {"jump", 66, kInputJump},
};
