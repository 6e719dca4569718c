#include "platform/ProcessEnd.h"

#include <fcntl.h>
#include <limits.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "platform/Crash.h"
#include "platform/EndSchedule.h"
#include "platform/Thread.h"

namespace platform {

namespace {

std::atomic<int> g_owner{static_cast<int>(EndOwner::Nobody)};
// The thread that claimed the end for the main thread or for the last words.
std::atomic<pid_t> g_ownerThread{0};
// The thread whose crash report owns the end; told apart from the owner above, since a second
// fault must know whether it came inside that report.
std::atomic<pid_t> g_crashThread{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free &&
                  std::atomic<int64_t>::is_always_lock_free,
              "read and changed inside signal handlers");

// A crash report is being written (and a request to end came meanwhile), or it is written and its
// box shown.
enum CrashStage : int { kReporting, kReportingEndAsked, kBoxShown };
std::atomic<int> g_crashStage{kReporting};

// The facts the watch goes by (EndFacts), each the time it happened, 0 until then.
std::atomic<int64_t> g_requestAt{0};
std::atomic<int64_t> g_exitWriteBegunAt{0};
std::atomic<int64_t> g_exitWriteEndedAt{0};
std::atomic<int64_t> g_lastWordsWaitBegunAt{0};
std::atomic<int64_t> g_lastWordsWriteBegunAt{0};
std::atomic<int64_t> g_crashAt{0};

std::atomic<void (*)()> g_lastWords{nullptr};
thread_local bool t_sayingLastWords = false;

// Writes of the main thread in progress (their nesting depth) and the thread writing.
std::atomic<int> g_writes{0};
std::atomic<pid_t> g_writer{0};

// The watch sleeps on the first, posted for every new fact; the thread that says the last words
// for it, on the second.
sem_t g_watchWake;
sem_t g_sayLastWords;
std::atomic<bool> g_watching{false};
// Readable from the first request on: a byte is written into it then, never read.
std::atomic<int> g_requestReadEnd{-1};
std::atomic<int> g_requestWriteEnd{-1};

// The last bound, kept by the kernel: a timer armed at the first request for kEndBound after it,
// whose signal (SIGRTMAX) ends the process on whichever thread takes it. Repeated, and its handler
// open to itself, so that an expiry ends one handler held in its line on a full pipe.
constexpr int64_t kLastBoundRepeatNs = 100'000'000;
timer_t g_lastBound;
std::atomic<bool> g_lastBoundMade{false};

// What a bound gave up, said once on standard error.
std::atomic<bool> g_told{false};
char g_savedFile[PATH_MAX];
std::atomic<bool> g_savedFileNamed{false};
std::atomic<const char*> g_crashReportGivenUp{nullptr};

void MarkRequestReadable() {
    const int fd = g_requestWriteEnd.load();
    const char byte = 1;
    // A full pipe is readable already.
    while (fd >= 0 && write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

pid_t ThisThread() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// The monotonic clock in nanoseconds (steady_clock's, read in a way a signal handler may).
int64_t Now() {
    timespec ts = {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void WakeWatch() {
    if (g_watching.load()) sem_post(&g_watchWake);
}

void Note(std::atomic<int64_t>& fact) {
    fact.store(Now());
    WakeWatch();
}

EndOwner Owner() {
    return static_cast<EndOwner>(g_owner.load());
}

bool ClaimFrom(EndOwner from, EndOwner to) {
    int expected = static_cast<int>(from);
    return g_owner.compare_exchange_strong(expected, static_cast<int>(to));
}

bool OwnedByThisMainThread(pid_t self) {
    const EndOwner owner = Owner();
    return (owner == EndOwner::MainThread || owner == EndOwner::MainThreadWriting) &&
           g_ownerThread.load() == self;
}

// Until no write of the main thread goes on; the watch ends the process when that takes longer
// than its bound. The main thread's own last words (the display went away under one of its
// writes) do not wait for themselves.
void WaitForMainThreadWrites() {
    const pid_t self = ThisThread();
    while (g_writes.load() > 0 && g_writer.load() != self)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The calling thread has claimed the end for the last words.
[[noreturn]] void SayClaimedLastWords() {
    g_ownerThread.store(ThisThread());
    t_sayingLastWords = true;
    Note(g_lastWordsWaitBegunAt);
    WaitForMainThreadWrites();
    Note(g_lastWordsWriteBegunAt);
    if (void (*lastWords)() = g_lastWords.load()) lastWords();
    // A crash that came meanwhile ends the process with its report.
    if (Owner() == EndOwner::Crash) WaitForTheEnd();
    EndProcessNow();
}

EndFacts CurrentFacts() {
    EndFacts facts;
    facts.owner = Owner();
    facts.requestAt = g_requestAt.load();
    facts.exitWriteBegunAt = g_exitWriteBegunAt.load();
    facts.exitWriteEndedAt = g_exitWriteEndedAt.load();
    facts.lastWordsWaitBegunAt = g_lastWordsWaitBegunAt.load();
    facts.lastWordsWriteBegunAt = g_lastWordsWriteBegunAt.load();
    facts.crashAt = g_crashAt.load();
    return facts;
}

// A line to standard error of pieces, in one write where it fits.
void SayLine(std::initializer_list<const char*> pieces) {
    char line[PATH_MAX + 512];
    size_t size = 0;
    for (const char* piece : pieces) {
        const size_t length = strnlen(piece, sizeof line - size);
        memcpy(line + size, piece, length);
        size += length;
    }
    WriteAll(STDERR_FILENO, line, size);
}

// Says on standard error, once, what the end at a bound gives up, from what has happened.
void TellWhatIsGivenUp() {
    if (g_told.exchange(true)) return;
    const char* saved = g_savedFileNamed.load() ? g_savedFile : "the system data";
    const EndFacts f = CurrentFacts();
    switch (f.owner) {
        case EndOwner::MainThreadWriting:
            if (f.exitWriteEndedAt == 0)
                SayLine({"The save on the way out did not end in time and was given up: ", saved,
                         " is kept as it was.\n"});
            else
                SayLine(
                    {"The way out did not end in time after its save; nothing was given up.\n"});
            return;
        case EndOwner::LastWords:
            if (f.lastWordsWriteBegunAt != 0)
                SayLine({"The last save did not end in time and was given up: ", saved,
                         " is kept as it was.\n"});
            else
                SayLine(
                    {"A save in progress did not end in time: it and the last save were given "
                     "up, and the files they were to replace (",
                     saved, ") are kept as they were.\n"});
            return;
        case EndOwner::Crash:
            if (const char* line = g_crashReportGivenUp.load())
                SayLine({line});
            else
                SayLine({"The crash report did not end in time and was given up.\n"});
            return;
        case EndOwner::Nobody:
        case EndOwner::MainThread:
            SayLine({"The way out did not end in time and the last save was given up: ", saved,
                     " is kept as it was.\n"});
            return;
    }
}

// A bound has passed: what it gives up is told, and the process ends without it.
[[noreturn]] void EndAtABound() {
    TellWhatIsGivenUp();
    EndProcessNow();
}

// A handler or a watch already telling may be held on a full pipe: the bound is now all the same.
void OnLastBound(int /*sig*/) {
    TellWhatIsGivenUp();
    _exit(0);
}

// Creates the last bound's timer, unarmed.
void MakeLastBound() {
    struct sigaction action = {};
    action.sa_handler = OnLastBound;
    action.sa_flags = SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMAX;
    if (sigaction(SIGRTMAX, &action, nullptr) != 0 ||
        timer_create(CLOCK_MONOTONIC, &event, &g_lastBound) != 0)
        return;
    g_lastBoundMade.store(true);
}

// Arms the last bound for kEndBound after the request, once one came; again at the same moment
// when called twice. Async-signal-safe.
void ArmLastBound() {
    const int64_t requestAt = g_requestAt.load();
    if (requestAt == 0 || !g_lastBoundMade.load()) return;
    const int64_t at = requestAt + std::chrono::nanoseconds(kEndBound).count();
    itimerspec spec = {};
    spec.it_value = {static_cast<time_t>(at / 1'000'000'000),
                     static_cast<long>(at % 1'000'000'000)};
    spec.it_interval = {0, kLastBoundRepeatNs};
    timer_settime(g_lastBound, TIMER_ABSTIME, &spec, nullptr);
}

void SleepUntilWokenOr(int64_t at) {
    if (at == 0) {
        while (sem_wait(&g_watchWake) != 0 && errno == EINTR) {
        }
        return;
    }
    const timespec until = {static_cast<time_t>(at / 1'000'000'000),
                            static_cast<long>(at % 1'000'000'000)};
    while (sem_clockwait(&g_watchWake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
    }
}

// Holds every way out to its bounds: it writes nothing and waits on nothing but its own clock,
// so that whatever the owner is stuck on, the process ends in time.
void WatchTheEnd() {
    NameThisThread("vx-end-watch");
    const ThreadCrashStack stack;
    for (;;) {
        const EndStep step = NextEndStep(CurrentFacts(), Now());
        switch (step.action) {
            case EndAction::SayLastWords:
                if (ClaimFrom(EndOwner::Nobody, EndOwner::LastWords) ||
                    ClaimFrom(EndOwner::MainThread, EndOwner::LastWords))
                    sem_post(&g_sayLastWords);
                break;
            case EndAction::EndNow:
                EndAtABound();
            case EndAction::Wait:
                SleepUntilWokenOr(step.at);
                break;
        }
    }
}

// The last words the watch calls for, said on a thread of their own so that the watch goes on
// holding them to their bounds.
void SayLastWordsForTheWatch() {
    NameThisThread("vx-last-words");
    const ThreadCrashStack stack;
    while (sem_wait(&g_sayLastWords) != 0) {
    }
    SayClaimedLastWords();
}

}  // namespace

void StartEndWatch() {
    if (g_watching.load()) return;
    if (int ends[2]; g_requestReadEnd.load() < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_requestReadEnd.store(ends[0]);
        g_requestWriteEnd.store(ends[1]);
        // A request that came before.
        if (EndRequested()) MarkRequestReadable();
    }
    if (sem_init(&g_watchWake, 0, 0) != 0 || sem_init(&g_sayLastWords, 0, 0) != 0) return;
    MakeLastBound();
    // A request that came before.
    ArmLastBound();
    std::thread(SayLastWordsForTheWatch).detach();
    std::thread(WatchTheEnd).detach();
    g_watching.store(true);
    // A request that came before.
    sem_post(&g_watchWake);
}

void NoteEndRequested() {
    int64_t none = 0;
    if (g_requestAt.compare_exchange_strong(none, Now())) {
        ArmLastBound();
        MarkRequestReadable();
    }
    WakeWatch();
}

bool EndRequested() {
    return g_requestAt.load() != 0;
}

int EndRequestedDescriptor() {
    return g_requestReadEnd.load();
}

void MainThreadEnds() {
    const pid_t self = ThisThread();
    if (ClaimFrom(EndOwner::Nobody, EndOwner::MainThread)) {
        g_ownerThread.store(self);
        WakeWatch();
        return;
    }
    if (!OwnedByThisMainThread(self)) WaitForTheEnd();
}

void SetLastWords(void (*lastWords)()) {
    g_lastWords.store(lastWords);
}

void SayLastWordsAndEnd() {
    // Nobody is there any more: as a request to end.
    NoteEndRequested();
    if (EndIfCrashed()) WaitForTheEnd();
    // The last words themselves found the display gone again: what they wrote is whole, as every
    // file of the program is replaced in one step.
    if (t_sayingLastWords) EndProcessNow();
    const pid_t self = ThisThread();
    if (ClaimFrom(EndOwner::Nobody, EndOwner::LastWords)) SayClaimedLastWords();
    // The main thread on its own way out met the display gone: it says them itself.
    if (g_ownerThread.load() == self &&
        (ClaimFrom(EndOwner::MainThread, EndOwner::LastWords) ||
         ClaimFrom(EndOwner::MainThreadWriting, EndOwner::LastWords)))
        SayClaimedLastWords();
    EndIfCrashed();
    WaitForTheEnd();
}

void ClaimEndForCrash(int signal) {
    const pid_t self = ThisThread();
    pid_t first = 0;
    if (g_crashThread.compare_exchange_strong(first, self)) {
        g_crashAt.store(Now());
        g_owner.store(static_cast<int>(EndOwner::Crash));
        WakeWatch();
        return;
    }
    if (first == self) EndByDefaultAction(signal);
    WaitForTheEnd();
}

bool CrashReportWritten() {
    // A request that comes after this finds the box shown and ends the process, box and all.
    if (EndRequested()) return false;
    int stage = kReporting;
    return g_crashStage.compare_exchange_strong(stage, kBoxShown);
}

bool EndIfCrashed() {
    if (Owner() != EndOwner::Crash) return false;
    int stage = g_crashStage.load();
    while (stage == kReporting && !g_crashStage.compare_exchange_weak(stage, kReportingEndAsked)) {
    }
    // The box's process is made to end with this one.
    if (stage == kBoxShown) EndProcessNow();
    return true;
}

void EndProcessNow() {
    _exit(0);
}

void NameSavedFile(const char* hostPath) {
    static std::atomic<bool> naming{false};
    if (naming.exchange(true) || strlen(hostPath) >= sizeof g_savedFile) return;
    memcpy(g_savedFile, hostPath, strlen(hostPath) + 1);
    g_savedFileNamed.store(true);
}

void SetCrashReportGivenUpLine(const char* line) {
    g_crashReportGivenUp.store(line);
}

void WaitForTheEnd() {
    for (;;) pause();
}

void BeforeFileChange() {
    const EndOwner owner = Owner();
    if (owner != EndOwner::LastWords && owner != EndOwner::Crash) return;
    const pid_t self = ThisThread();
    if (owner == EndOwner::Crash
            ? g_crashThread.load() == self
            : t_sayingLastWords || (g_writes.load() > 0 && g_writer.load() == self))
        return;
    WaitForTheEnd();
}

MainThreadWrite::MainThreadWrite() {
    if (g_writes.fetch_add(1) > 0) return;
    const pid_t self = ThisThread();
    g_writer.store(self);
    for (;;) {
        const EndOwner owner = Owner();
        if (owner == EndOwner::Nobody || (owner == EndOwner::LastWords && t_sayingLastWords))
            return;
        if (owner == EndOwner::MainThreadWriting && g_ownerThread.load() == self) {
            g_exitWriteEndedAt.store(0);
            Note(g_exitWriteBegunAt);
            return;
        }
        if (owner != EndOwner::MainThread || g_ownerThread.load() != self) break;
        // The exit's write, unless the last words took over a moment ago.
        g_exitWriteEndedAt.store(0);
        g_exitWriteBegunAt.store(Now());
        if (ClaimFrom(EndOwner::MainThread, EndOwner::MainThreadWriting)) {
            WakeWatch();
            return;
        }
    }
    g_writes.fetch_sub(1);
    WaitForTheEnd();
}

MainThreadWrite::~MainThreadWrite() {
    if (g_writes.fetch_sub(1) == 1 && Owner() == EndOwner::MainThreadWriting)
        Note(g_exitWriteEndedAt);
}

void ResetProcessEndForTest() {
    g_owner.store(static_cast<int>(EndOwner::Nobody));
    g_ownerThread.store(0);
    g_crashThread.store(0);
    g_crashStage.store(kReporting);
    for (auto* fact : {&g_requestAt, &g_exitWriteBegunAt, &g_exitWriteEndedAt,
                       &g_lastWordsWaitBegunAt, &g_lastWordsWriteBegunAt, &g_crashAt})
        fact->store(0);
    if (g_lastBoundMade.load()) {
        const itimerspec disarmed = {};
        timer_settime(g_lastBound, 0, &disarmed, nullptr);
    }
    g_told.store(false);
    char byte;
    while (g_requestReadEnd.load() >= 0 && read(g_requestReadEnd.load(), &byte, 1) == 1) {
    }
    g_writes.store(0);
    g_writer.store(0);
}

}  // namespace platform
