/*
 * Owns the three recognizers as members and points the slot table at them. Update reads the time,
 * the contact count and the contacts from the touch source once per call. It then hands that same
 * snapshot to every filled slot.
 */
#include "engine/GestureSet.h"

#include "platform/Time.h"

// Slots 2, 4, 5 and 6 stay null; every loop over the table skips them.
GestureSet::GestureSet() {
    m_slots[kTap] = &m_tap;
    m_slots[kDoubleTap] = &m_doubleTap;
    m_slots[kPan] = &m_pan;
}

int GestureSet::SetTouchSource(CTouchCtrl* source) {
    if (source == nullptr) {
        return -1;
    }
    m_source = source;
    return 0;
}

void GestureSet::ClearTouchSource() {
    m_source = nullptr;
}

int GestureSet::Update() {
    if (m_source == nullptr) {
        return -1;
    }
    // The contacts are copied into a local buffer of kTouchContactCount entries, which the
    // recognizers scan up to that same count.
    const uint32_t now = platform::timeGetTime();
    const int count = m_source->GetContactCount();
    TouchContact contacts[kTouchContactCount];
    m_source->GetContacts(contacts);
    for (GESTURERECOGNIZER* recognizer : m_slots) {
        if (recognizer != nullptr) {
            recognizer->Update(now, count, contacts);
        }
    }
    return 0;
}

// An index of -1 means all slots. Any other value goes through GetRecognizer's range check, so
// out-of-range indexes do nothing.
void GestureSet::Reset(int index) {
    if (index == -1) {
        for (GESTURERECOGNIZER* recognizer : m_slots) {
            if (recognizer != nullptr) {
                recognizer->Reset();
            }
        }
        return;
    }
    if (GESTURERECOGNIZER* recognizer = GetRecognizer(index)) {
        recognizer->Reset();
    }
}

bool GestureSet::IsPan(int direction) const {
    return m_pan.IsRecognized() && m_pan.GetDirection() == direction;
}

GESTURERECOGNIZER* GestureSet::GetRecognizer(int index) {
    return index >= 0 && index < kSlotCount ? m_slots[index] : nullptr;
}
