// The way out's bounds, in the seconds the README promises: the main loop has 3 seconds to take
// a request and begin its exit's save, a save on the way out is given up after 4 seconds, and
// whatever holds the process it ends 11 seconds after the request.
#include <gtest/gtest.h>

#include "platform/EndSchedule.h"

using namespace platform;

namespace {

// The clock counts nanoseconds, and At turns seconds into them, truncating toward zero: At(102.5)
// is 102'500'000'000.
constexpr int64_t kSecond = 1'000'000'000;
// The request comes at second 100 of the clock.
constexpr int64_t kRequest = 100 * kSecond;

constexpr int64_t At(double seconds) {
    return static_cast<int64_t>(seconds * kSecond);
}

// Each Case pairs a state of the exit and a moment of the clock with the step NextEndStep must
// give for them.
struct Case {
    const char* what;
    EndFacts facts;
    double now;  // seconds of the clock
    EndAction action;
    double at;  // when the watch looks again (Wait), in seconds; 0 for never
};

TEST(EndScheduleTest, EachWayOutIsHeldToItsBound) {
    // The deadlines traced through these cases run as follows. A request that nobody takes, or
    // that is taken with no save begun, turns to last words at 103. A save gets 4 s from the later
    // of its start and the request (102.5 → 106.5, 99 → 104, 60 → 104). After the save ends, 3 s
    // remain (102 → 105). Last words wait 4 s (103 → 107) and give their own save 4 s (104 → 108).
    // A crash gets 4 s from the later of the crash and the request (101 → 105, 30 → 104). 111 caps
    // every path, so a save begun at 108 ends at 111.
    const Case cases[] = {
        {"no request: a player's exit takes what its save takes",
         {.owner = EndOwner::MainThreadWriting, .exitWriteBegunAt = At(90)},
         500,
         EndAction::Wait,
         0},
        {"no request: a crash box waits for the player",
         {.owner = EndOwner::Crash, .crashAt = At(90)},
         500,
         EndAction::Wait,
         0},
        {"a request not taken yet",
         {.owner = EndOwner::Nobody, .requestAt = kRequest},
         102.9,
         EndAction::Wait,
         103},
        {"a request not taken in 3 seconds",
         {.owner = EndOwner::Nobody, .requestAt = kRequest},
         103,
         EndAction::SayLastWords,
         0},
        {"taken, and the exit's save not begun in 3 seconds (held in the X server)",
         {.owner = EndOwner::MainThread, .requestAt = kRequest},
         103,
         EndAction::SayLastWords,
         0},
        {"the exit's save begun in time goes on past the grace",
         {.owner = EndOwner::MainThreadWriting,
          .requestAt = kRequest,
          .exitWriteBegunAt = At(102.5)},
         106.4,
         EndAction::Wait,
         106.5},
        {"the exit's save not done 4 seconds after it began",
         {.owner = EndOwner::MainThreadWriting,
          .requestAt = kRequest,
          .exitWriteBegunAt = At(102.5)},
         106.5,
         EndAction::EndNow,
         0},
        {"an exit's save begun before the request: 4 seconds from the request",
         {.owner = EndOwner::MainThreadWriting, .requestAt = kRequest, .exitWriteBegunAt = At(60)},
         104,
         EndAction::EndNow,
         0},
        {"an exit's save begun a moment before the request goes on 4 seconds from the request",
         {.owner = EndOwner::MainThreadWriting, .requestAt = kRequest, .exitWriteBegunAt = At(99)},
         103.5,
         EndAction::Wait,
         104},
        {"after its save, 3 seconds for the rest of the exit",
         {.owner = EndOwner::MainThreadWriting,
          .requestAt = kRequest,
          .exitWriteBegunAt = At(101),
          .exitWriteEndedAt = At(102)},
         104.9,
         EndAction::Wait,
         105},
        {"the rest of the exit held past them",
         {.owner = EndOwner::MainThreadWriting,
          .requestAt = kRequest,
          .exitWriteBegunAt = At(101),
          .exitWriteEndedAt = At(102)},
         105,
         EndAction::EndNow,
         0},
        {"last words wait 4 seconds at most for a save of the main thread",
         {.owner = EndOwner::LastWords, .requestAt = kRequest, .lastWordsWaitBegunAt = At(103)},
         107,
         EndAction::EndNow,
         0},
        {"last words' own save",
         {.owner = EndOwner::LastWords,
          .requestAt = kRequest,
          .lastWordsWaitBegunAt = At(103),
          .lastWordsWriteBegunAt = At(104)},
         107.9,
         EndAction::Wait,
         108},
        {"last words' own save not done in 4 seconds",
         {.owner = EndOwner::LastWords,
          .requestAt = kRequest,
          .lastWordsWaitBegunAt = At(103),
          .lastWordsWriteBegunAt = At(104)},
         108,
         EndAction::EndNow,
         0},
        {"whatever holds it, 11 seconds after the request",
         {.owner = EndOwner::LastWords,
          .requestAt = kRequest,
          .lastWordsWaitBegunAt = At(103),
          .lastWordsWriteBegunAt = At(108)},
         111,
         EndAction::EndNow,
         0},
        {"a crash report after the request",
         {.owner = EndOwner::Crash, .requestAt = kRequest, .crashAt = At(101)},
         104.9,
         EndAction::Wait,
         105},
        {"a crash report not written 4 seconds after the request that came while it was",
         {.owner = EndOwner::Crash, .requestAt = kRequest, .crashAt = At(30)},
         104,
         EndAction::EndNow,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is asked once, at its own moment; nothing carries over from the case before.
        const EndStep step = NextEndStep(c.facts, At(c.now));
        EXPECT_EQ(step.action, c.action);
        // The time is checked only for Wait. In the two cases with no request it must be 0, so no
        // further look is scheduled.
        if (c.action == EndAction::Wait) {
            EXPECT_EQ(step.at, At(c.at));
        }
    }
}

}  // namespace
