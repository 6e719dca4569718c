// Game flag numbers that the engine itself gives a meaning. Flags 0-19 are also kept in the
// persistent bank of the system data.
#pragma once

#include <cstdint>

namespace SysFlag {
enum : int32_t {
    PlayCounter = 0,
    MovieSkipUnlock = 1,
    FinishMode = 5,
    AllScenesSeen = 14,
    CalendarKind = 20,
    CalendarMonth = 21,
    CalendarDay = 22,
    CalendarShown = 23,
    Place = 24,
    TimeOfDay = 25,
    WindowStyle = 26,
    ExtraMessageButton = 27,
    StatusVariant = 28,
    ViewportFlag = 30,
    ChoiceType = 31,
    ReturnDepth = 32,
    ReturnFile = 33,
    AutoPageOnVoiceEnd = 40,
    EffectMsOverride = 41,
    BgmFadeMs = 42,
    MoveStyle = 43,
    CharaMoveMs = 44,
    FlagPositionFromBottom = 47,
    OverlayEffect = 48,
    OverlayEffectParam = 49,
    SaveSlotMark = 50,
};
}  // namespace SysFlag

// Flag reference of an operand that names the result register.
inline constexpr int32_t kResultRegisterRef = -1;
// Operand types.
inline constexpr int32_t kOperandFlag = 0;
inline constexpr int32_t kOperandImmediate = 1;
