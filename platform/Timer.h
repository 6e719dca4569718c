// The multimedia timer: a periodic (or one-shot) timer that sets an event.
#pragma once

#include <cstdint>

#include "platform/Event.h"
#include "platform/TimerClock.h"

namespace platform {

constexpr uint32_t TIME_ONESHOT = 0x0000;
constexpr uint32_t TIME_PERIODIC = 0x0001;
constexpr uint32_t TIME_CALLBACK_FUNCTION = 0x0000;
constexpr uint32_t TIME_CALLBACK_EVENT_SET = 0x0010;

// Called on the timer's thread with the timer id and the user value.
using TimerCallback = void (*)(uint32_t timerId, uintptr_t user);

// Starts a timer that sets `event` every `delayMs` (once with TIME_ONESHOT). The deadlines are
// absolute (start + n × delay), so the period does not drift with the time the setting takes;
// periods missed while the system was stalled are dropped, not delivered in a burst.
// Returns the timer id, 0 on failure (no event, zero delay). The resolution is accepted as given.
uint32_t timeSetEvent(uint32_t delayMs, uint32_t resolutionMs, Event* event, uintptr_t user,
                      uint32_t flags);
// The same timer calling a function (TIME_CALLBACK_FUNCTION) instead of setting an event.
uint32_t timeSetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerCallback callback,
                      uintptr_t user, uint32_t flags);
// Stops the timer and waits for its thread; false for an unknown id.
bool timeKillEvent(uint32_t timerId);

// For tests: the timers started from now on keep `clock` instead of the steady clock (nullptr:
// the steady clock again). It must outlive them.
void SetTimerClockForTest(TimerClock* clock);

}  // namespace platform
