#include "platform/ProcessEnd.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/Crash.h"

namespace platform {

namespace {

enum Owner : int { kNobody, kMainThread, kLastWords, kCrash };
std::atomic<int> g_owner{kNobody};
// The thread that claimed the end for the main thread or for the last words.
std::atomic<pid_t> g_ownerThread{0};
// The thread whose crash report owns the end; told apart from the owner above, since a second
// fault must know whether it came inside that report.
std::atomic<pid_t> g_crashThread{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "read and changed inside signal handlers");

// A crash report is being written (and a request to end came meanwhile), or it is written and its
// box shown.
enum CrashStage : int { kReporting, kReportingEndAsked, kBoxShown };
std::atomic<int> g_crashStage{kReporting};

std::atomic<void (*)()> g_lastWords{nullptr};
std::atomic<bool> g_lastWordsBegun{false};
thread_local bool t_sayingLastWords = false;

// Writes of the main thread in progress (their nesting depth) and the thread writing.
std::atomic<int> g_writes{0};
std::atomic<pid_t> g_writer{0};

pid_t ThisThread() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// False when a write of the main thread is still going on after the bound. The main thread's own
// last words (the display went away under one of its writes) do not wait for themselves.
bool WaitForMainThreadWrites() {
    const pid_t self = ThisThread();
    const auto deadline = std::chrono::steady_clock::now() + kMainThreadWriteBound;
    while (g_writes.load() > 0 && g_writer.load() != self) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

void MainThreadEnds() {
    int owner = kNobody;
    if (g_owner.compare_exchange_strong(owner, kMainThread)) {
        g_ownerThread.store(ThisThread());
        return;
    }
    if (owner != kMainThread) WaitForTheEnd();
}

void SetLastWords(void (*lastWords)()) {
    g_lastWords.store(lastWords);
}

void SayLastWordsAndEnd() {
    if (EndIfCrashed()) WaitForTheEnd();
    // The last words themselves found the display gone again: what they wrote is whole, as every
    // file of the program is replaced in one step.
    if (t_sayingLastWords) _exit(0);
    const pid_t self = ThisThread();
    int owner = kNobody;
    if (!g_owner.compare_exchange_strong(owner, kLastWords)) {
        // The main thread on its own way out met the display gone: it says them itself.
        const bool mainThreadItself = owner == kMainThread && g_ownerThread.load() == self &&
                                      g_owner.compare_exchange_strong(owner, kLastWords);
        if (!mainThreadItself) {
            EndIfCrashed();
            WaitForTheEnd();
        }
    }
    g_ownerThread.store(self);
    t_sayingLastWords = true;
    g_lastWordsBegun.store(true);
    if (WaitForMainThreadWrites()) {
        if (void (*lastWords)() = g_lastWords.load()) lastWords();
    }
    // A crash that came meanwhile ends the process with its report.
    if (g_owner.load() == kCrash) WaitForTheEnd();
    _exit(0);
}

bool SayingLastWords() {
    return g_lastWordsBegun.load();
}

bool EndIsOwned() {
    return g_owner.load() != kNobody;
}

void ClaimEndForCrash(int signal) {
    const pid_t self = ThisThread();
    pid_t first = 0;
    if (g_crashThread.compare_exchange_strong(first, self)) {
        g_owner.store(kCrash);
        return;
    }
    if (first == self) EndByDefaultAction(signal);
    WaitForTheEnd();
}

bool CrashReportWritten() {
    int stage = kReporting;
    return g_crashStage.compare_exchange_strong(stage, kBoxShown);
}

bool EndIfCrashed() {
    if (g_owner.load() != kCrash) return false;
    int stage = g_crashStage.load();
    while (stage == kReporting && !g_crashStage.compare_exchange_weak(stage, kReportingEndAsked)) {
    }
    // The box's process is made to end with this one.
    if (stage == kBoxShown) _exit(0);
    return true;
}

void WaitForTheEnd() {
    for (;;) pause();
}

MainThreadWrite::MainThreadWrite() {
    if (g_writes.fetch_add(1) > 0) return;
    g_writer.store(ThisThread());
    const int owner = g_owner.load();
    if (owner == kNobody || owner == kMainThread || t_sayingLastWords) return;
    g_writes.fetch_sub(1);
    WaitForTheEnd();
}

MainThreadWrite::~MainThreadWrite() {
    g_writes.fetch_sub(1);
}

void ResetProcessEndForTest() {
    g_owner.store(kNobody);
    g_ownerThread.store(0);
    g_crashThread.store(0);
    g_crashStage.store(kReporting);
    g_lastWordsBegun.store(false);
    g_writes.store(0);
    g_writer.store(0);
}

}  // namespace platform
