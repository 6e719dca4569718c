#include "platform/Termination.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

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

bool TerminationRequested() {
    return g_requested.load() || g_ending.load();
}

void ResetTerminationForTest() {
    g_requested.store(false);
    g_ending.store(false);
}

}  // namespace platform
