#include "platform/Termination.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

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
    return g_requested.exchange(false);
}

bool TerminationRequested() {
    return g_requested.load();
}

}  // namespace platform
