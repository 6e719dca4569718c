/*
 * Holds the geometry tests shared by the recognizers and the base timing. OnRecognized stamps the
 * fire time, and UpdateBase keeps a recognizer's own logic from running until 1000 ms after that
 * stamp, when it resets the recognizer.
 */
#include "engine/GestureRecognizer.h"

#include <cstdlib>

#include "platform/Time.h"

namespace {

constexpr int kTapRange = 50;
constexpr int64_t kPanDistanceSquared = 100 * 100;

}  // namespace

bool IsWithinTapRange(int x, int y, int startX, int startY) {
    return std::abs(x - startX) <= kTapRange && std::abs(y - startY) <= kTapRange;
}

// The squared distance is summed in 64 bits. For example, a move of (60, 80) gives 10000, which is
// not beyond the limit, while (60, 81) gives 10161 and counts.
bool IsBeyondPanDistance(int x, int y, int startX, int startY) {
    const int64_t dx = x - startX;
    const int64_t dy = y - startY;
    return dx * dx + dy * dy > kPanDistanceSquared;
}

int GetPanDirection(int x, int y, int startX, int startY) {
    const int dx = x - startX;
    const int dy = y - startY;
    if (std::abs(dx) > std::abs(dy)) {
        return dx < 0 ? 3 : 4;
    }
    return dy < 0 ? 1 : 2;
}

bool GESTURERECOGNIZER::UpdateBase(uint32_t timeMs) {
    if (!m_recognized) {
        return true;
    }
    // Unsigned subtraction keeps this test correct across a wrap of the millisecond clock. After
    // the reset it returns true, so the kind's own logic runs in the same call.
    if (timeMs - m_fireTime >= kRecognizedHoldMs) {
        Reset();
        return true;
    }
    return false;
}

void GESTURERECOGNIZER::Update(uint32_t timeMs, int /*touchCount*/,
                               const TouchContact* /*touches*/) {
    UpdateBase(timeMs);
}

void GESTURERECOGNIZER::Reset() {
    m_recognized = false;
    m_state = 0;
}

bool GESTURERECOGNIZER::IsRecognized() const {
    return m_recognized;
}

void GESTURERECOGNIZER::OnRecognized() {
    m_recognized = true;
    m_fireTime = platform::timeGetTime();
}
