// A one-finger tap: one contact in the primary slot, lifted inside its box; no time limit.
#pragma once

#include "engine/GestureRecognizer.h"

class GESTURERECOGNIZERTAP : public GESTURERECOGNIZER {
public:
    void Update(uint32_t timeMs, int touchCount, const TouchContact touches[10]) override;
    void Reset() override;

private:
    bool m_touching = false;
    bool m_cancelled = false;
    int m_touchId = -1;
    uint32_t m_startTime = 0;
    int m_startX = 0;
    int m_startY = 0;
};
