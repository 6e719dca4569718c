/*
 * Follows one contact from the moment it lands alone. State 1 tracks it and fires with a direction
 * once it is more than 100 pixels from its start within 500 ms. An extra finger, the loss of the
 * tracked finger or the timeout moves to state 2, which waits until no contact remains.
 */
#include "engine/GestureRecognizerPan.h"

void GESTURERECOGNIZERPAN::Update(uint32_t timeMs, int touchCount, const TouchContact touches[10]) {
    if (!UpdateBase(timeMs)) {
        return;
    }
    // `only` ends as the last used slot, which is the single contact when touchCount is 1.
    // `tracked` is the slot carrying the id already being followed.
    const TouchContact* tracked = nullptr;
    const TouchContact* only = nullptr;
    for (int i = 0; i < kTouchContactCount; ++i) {
        if (touches[i].id == -1) {
            continue;
        }
        only = &touches[i];
        if (touches[i].id == m_touchId) {
            tracked = &touches[i];
        }
    }
    switch (m_state) {
        case 0:
            if (touchCount == 1 && only != nullptr) {
                m_state = 1;
                m_touchId = only->id;
                m_startTime = timeMs;
                m_startX = only->x;
                m_startY = only->y;
            }
            break;
        case 1:
            if (touchCount != 1 || tracked == nullptr) {
                m_state = 2;
            } else if (timeMs - m_startTime > kMaxPanMs) {
                m_state = 2;
            } else if (IsBeyondPanDistance(tracked->x, tracked->y, m_startX, m_startY)) {
                m_direction = GetPanDirection(tracked->x, tracked->y, m_startX, m_startY);
                // Returns to idle on firing. UpdateBase then blocks updates for 1000 ms and
                // resets, which also clears the direction, so GetDirection reports it only during
                // that time.
                m_state = 0;
                OnRecognized();
            }
            break;
        default:
            if (touchCount == 0) {
                Reset();
            }
            break;
    }
}

void GESTURERECOGNIZERPAN::Reset() {
    GESTURERECOGNIZER::Reset();
    m_touchId = -1;
    m_direction = 0;
}
