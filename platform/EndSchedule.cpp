/*
 * Decides, from what has happened since the first request to end, whether the watch waits, hands
 * over to the last words or ends the process now. Each owner of the way out narrows the overall
 * deadline, which is never later than kEndBound after the request.
 */
#include "platform/EndSchedule.h"

#include <algorithm>

namespace platform {

namespace {

constexpr int64_t Ns(std::chrono::nanoseconds d) {
    return d.count();
}

}  // namespace

// Returns at 0 with Wait when there is nothing to time, so the caller sleeps until woken.
EndStep NextEndStep(const EndFacts& f, int64_t now) {
    // Nothing is bounded before a request: a player's exit takes what its save takes, and a
    // crash box waits for the player.
    if (f.requestAt == 0) return {};
    // kEndBound is 3 + 2·4 = 11 s, the cap that every branch below can only shorten.
    int64_t deadline = f.requestAt + Ns(kEndBound);
    switch (f.owner) {
        case EndOwner::Nobody:
        case EndOwner::MainThread: {
            const int64_t giveWay = f.requestAt + Ns(kRequestGrace);
            if (now >= giveWay) return {EndAction::SayLastWords, 0};
            return {EndAction::Wait, giveWay};
        }
        // Example: the request is at R and the write begins at R+1 s without ending yet, so the
        // deadline is min(R+11, R+1+4) = R+5 s. Had it begun before R, it would count from R
        // instead.
        case EndOwner::MainThreadWriting:
            deadline = std::min(
                deadline, f.exitWriteEndedAt == 0
                              ? std::max(f.exitWriteBegunAt, f.requestAt) + Ns(kWriteBound)
                              : std::max(f.exitWriteEndedAt, f.requestAt) + Ns(kRequestGrace));
            break;
        // A begun write takes precedence over the wait that came before it. With neither timestamp
        // set, only kEndBound applies.
        case EndOwner::LastWords:
            if (f.lastWordsWriteBegunAt != 0)
                deadline = std::min(deadline, f.lastWordsWriteBegunAt + Ns(kWriteBound));
            else if (f.lastWordsWaitBegunAt != 0)
                deadline = std::min(deadline, f.lastWordsWaitBegunAt + Ns(kWriteBound));
            break;
        case EndOwner::Crash:
            deadline = std::min(deadline, std::max(f.crashAt, f.requestAt) + Ns(kWriteBound));
            break;
    }
    if (now >= deadline) return {EndAction::EndNow, 0};
    return {EndAction::Wait, deadline};
}

}  // namespace platform
