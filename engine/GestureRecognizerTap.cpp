/*
 * Watches only the first contact slot. A single contact there starts a touch, and lifting every
 * finger fires the tap. A second finger, a new id in slot 0 or leaving the box cancels the touch
 * until all fingers are up.
 */
#include "engine/GestureRecognizerTap.h"

void GESTURERECOGNIZERTAP::Update(uint32_t timeMs, int touchCount, const TouchContact touches[10]) {
    if (!UpdateBase(timeMs)) {
        return;
    }
    // Only slot 0 is examined. While touching, a single contact reported in another slot cancels,
    // because slot 0's id no longer matches.
    const TouchContact& primary = touches[0];
    if (m_touching) {
        if (touchCount == 0) {
            m_touching = false;
            OnRecognized();
        } else if (touchCount > 1 || primary.id != m_touchId ||
                   !IsWithinTapRange(primary.x, primary.y, m_startX, m_startY)) {
            m_touching = false;
            m_cancelled = true;
        }
        return;
    }
    if (m_cancelled) {
        // Nothing starts again until every finger is up.
        m_cancelled = touchCount != 0;
        return;
    }
    if (touchCount == 1 && primary.id != -1) {
        m_touching = true;
        m_touchId = primary.id;
        m_startTime = timeMs;
        m_startX = primary.x;
        m_startY = primary.y;
    }
}

void GESTURERECOGNIZERTAP::Reset() {
    GESTURERECOGNIZER::Reset();
    m_touching = false;
    m_cancelled = false;
    m_touchId = -1;
}
