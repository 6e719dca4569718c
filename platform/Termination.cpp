#include "platform/Termination.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

#include "platform/Event.h"
#include "platform/ProcessEnd.h"

namespace platform {

namespace {

// A request the main loop has not taken yet.
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnTerminationSignal(int /*sig*/) {
    NoteEndRequested();
    // A crashed process is ended now: its box has no game behind it, and nothing of it is kept.
    if (EndIfCrashed()) return;
    g_requested.store(true);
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
    MainThreadEnds();
    return true;
}

void RequestTermination() {
    NoteEndRequested();
    g_requested.store(true);
    wake::WakeMainThread();
}

void ResetTerminationForTest() {
    g_requested.store(false);
    ResetProcessEndForTest();
}

}  // namespace platform
