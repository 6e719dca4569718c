// Bits of the input mask (CTessera::m_inputNow): mouse events and the 18 game keys.
#pragma once

#include <cstdint>

namespace GameKey {
enum : uint32_t {
    LeftButton = 0x1,
    RightButton = 0x2,
    WheelUp = 0x10,
    WheelDown = 0x20,
    Ok = 0x1000,
    Cancel = 0x2000,
    Touch = 0x4000,
    Up = 0x10000,
    Down = 0x20000,
    Left = 0x40000,
    Right = 0x80000,
    MessageHide = 0x100000,
    Menu = 0x200000,
    Config = 0x400000,
    Backlog = 0x800000,
    Page = 0x1000000,
    Skip = 0x2000000,
    Auto = 0x4000000,
    Jump = 0x8000000,
    Mode = 0x10000000,
    QuickSave = 0x20000000,
    QuickLoad = 0x40000000,
    Boss = 0x80000000,
};
}  // namespace GameKey
