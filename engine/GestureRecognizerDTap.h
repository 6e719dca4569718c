// A two-finger tap (the right click of touch): the second finger lands within 100 ms of the
// first, both stay inside their boxes, and the tap fires when the second is lifted.
#pragma once

#include "engine/GestureRecognizer.h"

class GESTURERECOGNIZERDTAP : public GESTURERECOGNIZER {
public:
    static constexpr uint32_t kSecondFingerMs = 100;

    GESTURERECOGNIZERDTAP() { Reset(); }
    void Update(uint32_t timeMs, int touchCount, const TouchContact touches[10]) override;
    void Reset() override;

private:
    struct Finger {
        bool down = false;
        bool cancelled = false;
        int id = -1;
        uint32_t downTime = 0;
        int startX = 0;
        int startY = 0;
    };

    // States: 0 idle, 1 one finger, 2 two fingers, 3 one finger lifted, 4 cancelled or done.
    bool IsHeld(int id) const;
    // Contacts no record holds go into the free records (down, id, time, start).
    void TakeNewContacts(const TouchContact touches[10], uint32_t timeMs);
    int DownCount() const;
    void Cancel(Finger& finger);

    Finger m_fingers[2];
};
