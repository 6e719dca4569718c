// The bounds of the way out: from what has happened since a request to end (and on the way out
// itself) and the time now, what the watch does next. Pure, so that the promise in seconds can be
// checked on any clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Counted from a request to end (a termination signal, the window destroyed by another program).
// The main loop has kRequestGrace to take the request and begin its exit's write; a main thread
// that has not begun it by then gives way to the last words. A write of the player's files on
// the way out (the main thread's, the last words', a crash report once an end is requested) that
// has not ended kWriteBound after it began, or after the request when it began before, ends the
// process without it; so do last words that wait longer than that for a write of the main
// thread. After its exit's write the main thread has kRequestGrace more to end the process.
// Whatever holds it, the process ends kEndBound after the request.
inline constexpr std::chrono::seconds kRequestGrace{3};
inline constexpr std::chrono::seconds kWriteBound{4};
inline constexpr std::chrono::seconds kEndBound = kRequestGrace + 2 * kWriteBound;

enum class EndOwner : int {
    Nobody,
    MainThread,         // on its own way out, its exit's write not begun
    MainThreadWriting,  // its exit's write begun
    LastWords,
    Crash,
};

// Times in nanoseconds of the monotonic clock; 0 for what has not happened.
struct EndFacts {
    EndOwner owner = EndOwner::Nobody;
    int64_t requestAt = 0;  // the first request to end
    int64_t exitWriteBegunAt = 0;
    int64_t exitWriteEndedAt = 0;  // 0 while it goes on
    int64_t lastWordsWaitBegunAt = 0;
    int64_t lastWordsWriteBegunAt = 0;
    int64_t crashAt = 0;
};

enum class EndAction {
    Wait,          // until woken, or until `at` when it is not 0
    SayLastWords,  // for a main thread that has not begun its exit's write
    EndNow,        // a bound has passed: the process ends without what it waited for
};

struct EndStep {
    EndAction action = EndAction::Wait;
    int64_t at = 0;
};

EndStep NextEndStep(const EndFacts& facts, int64_t now);

}  // namespace platform
