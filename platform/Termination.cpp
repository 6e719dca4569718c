#include "platform/Termination.h"

#include <SDL.h>
#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Event.h"
#include "platform/ProcessEnd.h"

namespace platform {

namespace {

std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// Set once the main loop took a request: the exit it starts asks nobody, and the boxes shown on
// the way out must not wait for a player who is gone.
std::atomic<bool> g_taken{false};

// The main loop takes a request within a tick. One left longer means the main thread waits in a
// call that nothing the player can reach will end.
constexpr auto kRequestGrace = std::chrono::seconds(3);
constexpr auto kRequestPoll = std::chrono::milliseconds(50);
// Posted for every request; the watch sleeps on it.
sem_t g_requestArrived;
std::atomic<bool> g_watching{false};

void NoteRequest() {
    g_requested.store(true);
    if (g_watching.load()) sem_post(&g_requestArrived);
}

void OnTerminationSignal(int /*sig*/) {
    // A crashed process is ended now: its box has no game behind it, and nothing of it is kept.
    if (EndIfCrashed()) return;
    NoteRequest();
}

void WatchRequests() {
    for (;;) {
        while (sem_wait(&g_requestArrived) != 0) {
        }
        const auto deadline = std::chrono::steady_clock::now() + kRequestGrace;
        while (g_requested.load() && !EndIsOwned() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kRequestPoll);
        if (g_requested.load() && !EndIsOwned()) SayLastWordsAndEnd();
    }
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

void StartTerminationWatch() {
    if (g_watching.load() || sem_init(&g_requestArrived, 0, 0) != 0) return;
    std::thread(WatchRequests).detach();
    g_watching.store(true);
    // A request that came before the watch began.
    if (g_requested.load()) sem_post(&g_requestArrived);
}

bool TakeTerminationRequest() {
    if (!g_requested.exchange(false)) return false;
    g_taken.store(true);
    MainThreadEnds();
    return true;
}

void RequestTermination() {
    NoteRequest();
    wake::WakeMainThread();
}

bool TerminationRequested() {
    return g_requested.load() || g_taken.load() || SayingLastWords();
}

void ResetTerminationForTest() {
    g_requested.store(false);
    g_taken.store(false);
    ResetProcessEndForTest();
}

}  // namespace platform
