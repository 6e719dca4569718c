// A swipe: one finger moved more than 100 pixels within 500 ms gives a direction.
#pragma once

#include "engine/GestureRecognizer.h"

class GESTURERECOGNIZERPAN : public GESTURERECOGNIZER {
public:
    static constexpr uint32_t kMaxPanMs = 500;

    void Update(uint32_t timeMs, int touchCount, const TouchContact touches[10]) override;
    void Reset() override;
    // 1 up, 2 down, 3 left, 4 right; 0 none.
    int GetDirection() const { return m_direction; }

private:
    // States: 0 idle, 1 tracking, 2 waiting for every finger to lift.
    int m_touchId = -1;
    uint32_t m_startTime = 0;
    int m_startX = 0;
    int m_startY = 0;
    int m_direction = 0;
};
