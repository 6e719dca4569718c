#include "platform/Termination.h"

#include <SDL.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

#include "platform/Event.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace platform {

namespace {

std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// Set once the main loop took a request: the exit it starts asks nobody, and the boxes shown on
// the way out must not wait for a player who is gone.
std::atomic<bool> g_ending{false};

// Who ends the process once it is on its way out: the main thread, through the exit step that
// writes what the program keeps, or another thread that says the last words for it and ends the
// process at once. Never both: they would write the same files.
enum EndOwner : int { kNobody, kMainThread, kLastWords };
std::atomic<int> g_endOwner{kNobody};

// The main loop takes a request within a tick. One left longer means the main thread waits in a
// call that nothing the player can reach will end (a window manager that never shows the
// window): the last words are said for it.
constexpr auto kRequestGrace = std::chrono::seconds(3);
constexpr auto kRequestPoll = std::chrono::milliseconds(50);
// Posted for every request; the watch over requests sleeps on it.
sem_t g_requestArrived;
std::atomic<bool> g_watching{false};

void NoteRequest() {
    g_requested.store(true);
    if (g_watching.load()) sem_post(&g_requestArrived);
}

void OnTerminationSignal(int /*sig*/) {
    NoteRequest();
}

std::atomic<void (*)()> g_lastWords{nullptr};
std::atomic<bool> g_lastWordsBegun{false};
thread_local bool t_sayingLastWords = false;

[[noreturn]] void SayLastWordsAndEnd() {
    g_ending.store(true);
    // The last words themselves found the display gone again: what they wrote is whole, as
    // every file of the program is replaced in one step.
    if (t_sayingLastWords) _exit(0);
    if (!g_lastWordsBegun.exchange(true)) {
        t_sayingLastWords = true;
        if (void (*lastWords)() = g_lastWords.load()) lastWords();
        _exit(0);
    }
    // Another thread says them and ends the process when they are said.
    for (;;) pause();
}

// Never returns into Xlib: its caller would end the process with exit() after it.
int OnDisplayConnectionBroken(Display* /*display*/) {
    SayLastWordsAndEnd();
}

void WatchRequests() {
    for (;;) {
        while (sem_wait(&g_requestArrived) != 0) {
        }
        const auto deadline = std::chrono::steady_clock::now() + kRequestGrace;
        while (g_requested.load() && g_endOwner.load() == kNobody &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kRequestPoll);
        int nobody = kNobody;
        if (g_requested.load() && g_endOwner.compare_exchange_strong(nobody, kLastWords))
            SayLastWordsAndEnd();
    }
}

// Xlib's default answer to any protocol error is exit(), on whichever thread read it, under the
// render and sound threads. The common error is about a window that has gone meanwhile (a box just
// closed, the game's window destroyed by another program), which is nothing to end on: the
// window layer hears of its own windows' end otherwise. Xlib holds the display here: nothing in
// this handler may call Xlib.
int OnXError(Display* /*display*/, XErrorEvent* error) {
    static constexpr const char* kCoreErrors[] = {
        "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    char code[16];
    const char* name = code;
    const unsigned number = error->error_code;
    if (number > 0 && number < std::size(kCoreErrors))
        name = kCoreErrors[number];
    else
        std::snprintf(code, sizeof code, "error %u", number);
    std::fprintf(stderr, "X %s on 0x%lx (request %u.%u); the program goes on\n", name,
                 error->resourceid, unsigned{error->request_code}, unsigned{error->minor_code});
    return 0;
}

}  // namespace

bool CatchTerminationSignals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ok = sigaction(sig, &action, nullptr) == 0 && ok;
    return ok;
}

bool TakeTerminationRequest() {
    if (!g_requested.exchange(false)) return false;
    g_ending.store(true);
    MainThreadEnds();
    return true;
}

void RequestTermination() {
    NoteRequest();
    wake::WakeMainThread();
}

void MainThreadEnds() {
    int owner = kNobody;
    if (g_endOwner.compare_exchange_strong(owner, kMainThread) || owner == kMainThread) return;
    // The last words are said on another thread: the process ends with them.
    for (;;) pause();
}

bool TerminationRequested() {
    return g_requested.load() || g_ending.load();
}

void SetDisplayLostHandler(void (*lastWords)()) {
    g_lastWords.store(lastWords);
    XSetIOErrorHandler(OnDisplayConnectionBroken);
    XSetErrorHandler(OnXError);
    if (!g_watching.load() && sem_init(&g_requestArrived, 0, 0) == 0) {
        std::thread(WatchRequests).detach();
        g_watching.store(true);
        // A request that came before the watch began.
        if (g_requested.load()) sem_post(&g_requestArrived);
    }
}

void ResetTerminationForTest() {
    g_requested.store(false);
    g_ending.store(false);
    g_endOwner.store(kNobody);
}

}  // namespace platform
