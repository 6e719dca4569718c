#include "platform/Termination.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iterator>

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

void OnTerminationSignal(int /*sig*/) {
    g_requested.store(true);
}

std::atomic<void (*)()> g_lastWords{nullptr};
std::atomic<bool> g_displayLost{false};
thread_local bool t_sayingLastWords = false;

// Never returns into Xlib: its caller would end the process with exit() after it.
int OnDisplayConnectionBroken(Display* /*display*/) {
    g_ending.store(true);
    // The last words themselves found the display gone again: what they wrote is whole, as
    // every file of the program is replaced in one step.
    if (t_sayingLastWords) _exit(0);
    if (!g_displayLost.exchange(true)) {
        t_sayingLastWords = true;
        if (void (*lastWords)() = g_lastWords.load()) lastWords();
        _exit(0);
    }
    // Another thread found it first and ends the process when its last words are said.
    for (;;) pause();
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
    return true;
}

void RequestTermination() {
    g_requested.store(true);
    wake::WakeMainThread();
}

bool TerminationRequested() {
    return g_requested.load() || g_ending.load();
}

void SetDisplayLostHandler(void (*lastWords)()) {
    g_lastWords.store(lastWords);
    XSetIOErrorHandler(OnDisplayConnectionBroken);
    XSetErrorHandler(OnXError);
}

void ResetTerminationForTest() {
    g_requested.store(false);
    g_ending.store(false);
}

}  // namespace platform
