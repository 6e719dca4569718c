// Millisecond clock and sleeping, with the semantics of the multimedia clock the game uses.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start; wraps around at 2^32 like the Windows tick count.
uint32_t timeGetTime();
void Sleep(uint32_t milliseconds);

// Tests: moves the clock of timeGetTime forward (it never goes back).
void AdvanceTimeForTest(uint32_t milliseconds);

}  // namespace platform
