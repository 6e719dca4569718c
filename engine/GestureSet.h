// The gesture recognizers fed from the touch controller: a tap in slot 0, a two-finger tap in
// slot 1 and a swipe in slot 3 (the other slots are empty).
#pragma once

#include "engine/GestureRecognizerDTap.h"
#include "engine/GestureRecognizerPan.h"
#include "engine/GestureRecognizerTap.h"

class GestureSet {
public:
    static constexpr int kSlotCount = 7;
    static constexpr int kTap = 0;
    static constexpr int kDoubleTap = 1;
    static constexpr int kPan = 3;

    GestureSet();
    GestureSet(const GestureSet&) = delete;
    GestureSet& operator=(const GestureSet&) = delete;

    // 0, or -1 for null.
    int SetTouchSource(CTouchCtrl* source);
    void ClearTouchSource();
    // Feeds every filled slot with the time and the contacts; -1 without a source.
    int Update();
    // -1 resets every filled slot; other negative indexes do nothing.
    void Reset(int index);
    // The swipe has fired in that direction.
    bool IsPan(int direction) const;
    // The recognizer in a slot, null for an empty or invalid slot.
    GESTURERECOGNIZER* GetRecognizer(int index);

private:
    CTouchCtrl* m_source = nullptr;
    GESTURERECOGNIZER* m_slots[kSlotCount] = {};
    GESTURERECOGNIZERTAP m_tap;
    GESTURERECOGNIZERDTAP m_doubleTap;
    GESTURERECOGNIZERPAN m_pan;
};
