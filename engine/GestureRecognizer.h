// Base of the gesture recognizers: a recognizer fires once, stays recognized for 1000 ms (or
// until reset) and then starts over.
#pragma once

#include <cstdint>

#include "engine/CTouchCtrl.h"

// The tap box: within ±50 pixels of the start on both axes, edges included.
bool IsWithinTapRange(int x, int y, int startX, int startY);
// More than 100 pixels from the start.
bool IsBeyondPanDistance(int x, int y, int startX, int startY);
// 1 up, 2 down, 3 left, 4 right; the larger movement wins, ties go to the vertical axis.
int GetPanDirection(int x, int y, int startX, int startY);

class GESTURERECOGNIZER {
public:
    static constexpr uint32_t kRecognizedHoldMs = 1000;

    virtual ~GESTURERECOGNIZER() = default;
    // The base part: resets a recognizer 1000 ms after it fired; until then nothing else runs.
    virtual void Update(uint32_t timeMs, int touchCount, const TouchContact touches[10]);
    virtual void Reset();
    virtual bool IsRecognized() const;
    // Sets the flag and the fire time (now).
    virtual void OnRecognized();

protected:
    // True when the kind's own part should run after the base part.
    bool UpdateBase(uint32_t timeMs);

    bool m_recognized = false;
    int m_state = 0;
    uint32_t m_fireTime = 0;
};
