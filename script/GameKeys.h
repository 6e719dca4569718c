// Short names for the input-mask bits of core/InputMask.h, as the script engine and screens use
// them.
#pragma once

#include <cstdint>

#include "core/InputMask.h"

namespace GameKey {
enum : uint32_t {
    LeftButton = kInputLeftButton,
    RightButton = kInputRightButton,
    WheelUp = kInputWheelForward,
    WheelDown = kInputWheelBackward,
    Ok = kInputOk,
    Cancel = kInputCancel,
    Touch = kInputTouch,
    Up = kInputUp,
    Down = kInputDown,
    Left = kInputLeft,
    Right = kInputRight,
    MessageHide = kInputMessageHide,
    Menu = kInputMenu,
    Config = kInputConfig,
    Backlog = kInputBacklog,
    Page = kInputPage,
    Skip = kInputSkip,
    Auto = kInputAuto,
    Jump = kInputJump,
    Mode = kInputMode,
    QuickSave = kInputQuickSave,
    QuickLoad = kInputQuickLoad,
    Boss = kInputBoss,
};
}  // namespace GameKey
