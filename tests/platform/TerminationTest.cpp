// A termination request the main loop does not take and carry out within a few seconds has the
// last words said on another thread and ends the process; never while the main thread writes on
// its own way out, and never both at once: the two would write the same files. Each case is the
// end of a process of its own, started afresh (a copy of this one would hold copies of its
// threads' locks).
#include <gtest/gtest.h>
#include <poll.h>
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
        StartEndWatch();
        body();
        _exit(3);
    }
};

// Longer than the time the main loop has to take a request.
constexpr auto kLongerThanTheWatch = std::chrono::seconds(4);

// The README's bound: whatever holds it, the program ends 11 seconds after the request (a
// session manager that asks a program to end kills it soon after).
constexpr unsigned kWithinSeconds = 11;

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

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return fd >= 0 && poll(&p, 1, 0) == 1;
}

// A wait on something else (a dialog program) ends with the game: the first request makes the
// descriptor readable for good, a request before the watch began included.
TEST_F(TerminationTest, TheRequestsDescriptorIsReadableFromTheFirstRequestOn) {
    EXPECT_EXIT(Run([] {
                    Say(Readable(EndRequestedDescriptor()) ? 'R' : 'n');
                    raise(SIGTERM);
                    Say(Readable(EndRequestedDescriptor()) ? 'R' : 'n');
                    raise(SIGTERM);
                    Say(Readable(EndRequestedDescriptor()) ? 'R' : 'n');
                    _exit(0);
                }),
                ::testing::ExitedWithCode(0), "^nRR$");
    EXPECT_EXIT(Run(
                    [] {
                        Say(Readable(EndRequestedDescriptor()) ? 'R' : 'n');
                        _exit(0);
                    },
                    [] { Say('L'); }, true),
                ::testing::ExitedWithCode(0), "^R$");
}

// The main thread carries out a request on its own way: once its exit's write has begun, that
// write is what the process ends with, even past the main loop's 3 seconds.
TEST_F(TerminationTest, NoLastWordsOnceTheMainThreadsExitWriteHasBegun) {
    EXPECT_EXIT(Run(
                    [] {
                        raise(SIGTERM);
                        if (!TakeTerminationRequest()) _exit(4);
                        // The farewell, then a write that spans the moment the main loop's
                        // time runs out and ends well within its own bound.
                        std::this_thread::sleep_for(std::chrono::seconds(2));
                        {
                            const MainThreadWrite writing;
                            std::this_thread::sleep_for(std::chrono::seconds(2));
                            Say('M');
                        }
                        _exit(7);
                    },
                    [] { Say('L'); }, false, kWithinSeconds),
                ::testing::ExitedWithCode(7), "^M$");
    // A write the disk holds past its bound ends the process without it, and without last words
    // that would write beside it.
    EXPECT_EXIT(Run(
                    [] {
                        raise(SIGTERM);
                        if (!TakeTerminationRequest()) _exit(4);
                        const MainThreadWrite writing;
                        std::this_thread::sleep_for(std::chrono::seconds(6));
                        Say('M');
                        _exit(7);
                    },
                    [] { Say('L'); }, false, kWithinSeconds),
                ::testing::ExitedWithCode(0),
                "^The save on the way out did not end in time and was given up: the system data "
                "is kept as it was\\.\n$");
}

// A main thread on its way out that has not begun its exit's write when the main loop's time
// runs out (held in the X server, a window manager, a box) gives way to the last words.
TEST_F(TerminationTest, AMainThreadThatHasNotBegunItsExitWriteGivesWayToTheLastWords) {
    struct Case {
        const char* way;
        void (*body)();
    };
    const Case cases[] = {{"the main loop took the request",
                           [] {
                               raise(SIGTERM);
                               if (!TakeTerminationRequest()) _exit(4);
                               std::this_thread::sleep_for(kLongerThanTheWatch);
                               const MainThreadWrite tooLate;
                               Say('M');
                               _exit(7);
                           }},
                          {"the main loop ended, then a request came",
                           [] {
                               MainThreadEnds();
                               raise(SIGTERM);
                               std::this_thread::sleep_for(kLongerThanTheWatch);
                               const MainThreadWrite tooLate;
                               Say('M');
                               _exit(7);
                           }},
                          {"start-up failed and the platform shuts down", [] {
                               ShutdownPlatform();
                               raise(SIGTERM);
                               for (;;) pause();
                           }}};
    for (const Case& c : cases)
        EXPECT_EXIT(Run(
                        c.body, [] { Say('L'); }, false, kWithinSeconds),
                    ::testing::ExitedWithCode(0), "^L$")
            << c.way;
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
