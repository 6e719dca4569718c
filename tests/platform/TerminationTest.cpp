// A termination request the main loop does not take within a few seconds has the last words
// said on another thread and ends the process; never while the main thread is on its own way out,
// and never both at once: the two would write the same files. Each case is the end of a process
// of its own, started afresh (a copy of this one would hold copies of its threads' locks).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ProcessEnd.h"
#include "platform/Termination.h"
#include "platform/Window.h"

using namespace platform;

namespace {

void Say(char word) {
    if (write(2, &word, 1) != 1) _exit(5);
}

class TerminationTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // The process as the program sets it up, with last words that say 'L' (or do what
    // `lastWords` does), then `body`. With `requestFirst`, a termination signal comes before the
    // watch begins, as one may while the program starts. A process still there after
    // `limitSeconds` ends by SIGALRM.
    [[noreturn]] static void Run(
        void (*body)(), void (*lastWords)() = [] { Say('L'); }, bool requestFirst = false,
        unsigned limitSeconds = 60) {
        alarm(limitSeconds);
        SetLastWords(lastWords);
        CatchTerminationSignals();
        if (requestFirst) raise(SIGTERM);
        StartTerminationWatch();
        body();
        _exit(3);
    }
};

// Longer than the time the main loop has to take a request.
constexpr auto kLongerThanTheWatch = std::chrono::seconds(4);

// Within seconds: a session manager that asks a program to end kills it soon after.
constexpr unsigned kWithinSeconds = 15;

TEST_F(TerminationTest, ARequestNotTakenEndsTheProcessThroughTheLastWordsWithinSeconds) {
    // Stuck, as in a call that waits for a window to be shown.
    EXPECT_EXIT(Run(
                    [] {
                        raise(SIGTERM);
                        for (;;) pause();
                    },
                    [] { Say('L'); }, false, kWithinSeconds),
                ::testing::ExitedWithCode(0), "^L$");
    EXPECT_EXIT(Run(
                    [] {
                        for (;;) pause();
                    },
                    [] { Say('L'); }, true, kWithinSeconds),
                ::testing::ExitedWithCode(0), "^L$")
        << "a request before the watch began";
}

// The main thread goes its own way out, which writes what the last words would; a request that
// comes meanwhile has nothing more to do.
TEST_F(TerminationTest, NoLastWordsOnceTheMainThreadIsOnItsOwnWayOut) {
    struct Case {
        const char* way;
        void (*body)();
    };
    // Each leaves its way, then a request comes while the exit step, slower than the watch's
    // patience, goes on.
    const Case cases[] = {{"the main loop ended",
                           [] {
                               MainThreadEnds();
                               raise(SIGTERM);
                               std::this_thread::sleep_for(kLongerThanTheWatch);
                               Say('M');
                               _exit(7);
                           }},
                          {"start-up failed and the platform shuts down",
                           [] {
                               ShutdownPlatform();
                               raise(SIGTERM);
                               std::this_thread::sleep_for(kLongerThanTheWatch);
                               Say('M');
                               _exit(7);
                           }},
                          {"the main loop took a request", [] {
                               raise(SIGTERM);
                               if (!TakeTerminationRequest()) _exit(4);
                               raise(SIGTERM);
                               std::this_thread::sleep_for(kLongerThanTheWatch);
                               Say('M');
                               _exit(7);
                           }}};
    for (const Case& c : cases)
        EXPECT_EXIT(Run(c.body), ::testing::ExitedWithCode(7), "^M$") << c.way;
}

std::atomic<bool> g_lastWordsBegun{false};
std::atomic<bool> g_mainCameBack{false};

// The main thread comes back from its wait while the last words are said for it: taking the
// request then would start the exit step on the same files.
TEST_F(TerminationTest, AMainThreadThatComesBackDuringTheLastWordsDoesNotEndTheProcessToo) {
    EXPECT_EXIT(Run(
                    [] {
                        raise(SIGTERM);
                        while (!g_lastWordsBegun)
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        g_mainCameBack = true;
                        if (TakeTerminationRequest()) Say('M');
                        _exit(7);
                    },
                    [] {
                        g_lastWordsBegun = true;
                        while (!g_mainCameBack) std::this_thread::yield();
                        // Time for the main thread to start its own exit, if it could.
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        Say('L');
                    }),
                ::testing::ExitedWithCode(0), "^L$");
}

}  // namespace
