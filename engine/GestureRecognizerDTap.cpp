/*
 * Tracks up to two fingers in Finger records and drives a state machine on each Update. State 0
 * waits for contacts, state 1 holds one finger while a second may land, states 2 and 3 watch both
 * fingers until they lift, and state 4 waits for every contact to go. A finger held past 100 ms in
 * state 1, or one that leaves its tap box, marks its record cancelled and moves to state 4.
 * Lifting both fingers inside their boxes fires the gesture.
 */
#include "engine/GestureRecognizerDTap.h"

namespace {

// Empty slots (id -1) are skipped, so a record with id -1 never matches.
const TouchContact* FindContact(const TouchContact touches[10], int id) {
    for (int i = 0; i < kTouchContactCount; ++i) {
        if (touches[i].id != -1 && touches[i].id == id) {
            return &touches[i];
        }
    }
    return nullptr;
}

}  // namespace

// A cancelled record still holds its id, so a finger that left its box is not taken in again as
// new.
bool GESTURERECOGNIZERDTAP::IsHeld(int id) const {
    for (const Finger& f : m_fingers) {
        if (f.id == id && (f.down || f.cancelled)) {
            return true;
        }
    }
    return false;
}

// Each contact that no record holds fills the first record that is neither down nor cancelled.
// When no such record is left, the contact is ignored.
void GESTURERECOGNIZERDTAP::TakeNewContacts(const TouchContact touches[10], uint32_t timeMs) {
    for (int i = 0; i < kTouchContactCount; ++i) {
        if (touches[i].id == -1 || IsHeld(touches[i].id)) {
            continue;
        }
        for (Finger& f : m_fingers) {
            if (!f.down && !f.cancelled) {
                f = Finger{true, false, touches[i].id, timeMs, touches[i].x, touches[i].y};
                break;
            }
        }
    }
}

int GESTURERECOGNIZERDTAP::DownCount() const {
    return (m_fingers[0].down ? 1 : 0) + (m_fingers[1].down ? 1 : 0);
}

void GESTURERECOGNIZERDTAP::Cancel(Finger& finger) {
    finger.cancelled = true;
    m_state = 4;
}

void GESTURERECOGNIZERDTAP::Update(uint32_t timeMs, int touchCount,
                                   const TouchContact touches[10]) {
    if (!UpdateBase(timeMs)) {
        return;
    }
    switch (m_state) {
        case 0:
            TakeNewContacts(touches, timeMs);
            if (DownCount() == 1) {
                m_state = 1;
            } else if (DownCount() == 2) {
                m_state = 2;
            }
            break;
        case 1:
            // The time test runs before the box test. Both return at the first cancel, so the
            // state is 4 when this Update ends.
            for (Finger& f : m_fingers) {
                if (f.down && timeMs - f.downTime > kSecondFingerMs) {
                    Cancel(f);
                    return;
                }
            }
            for (Finger& f : m_fingers) {
                const TouchContact* c = f.down ? FindContact(touches, f.id) : nullptr;
                if (c != nullptr && !IsWithinTapRange(c->x, c->y, f.startX, f.startY)) {
                    Cancel(f);
                    return;
                }
            }
            TakeNewContacts(touches, timeMs);
            if (DownCount() == 2) {
                m_state = 2;
            } else if (DownCount() == 0) {
                m_state = 0;
            }
            break;
        // A finger missing from the contacts counts as lifted. One still present but outside its
        // box cancels the gesture, and the remaining fingers are still checked.
        case 2:
        case 3: {
            for (Finger& f : m_fingers) {
                if (!f.down || f.cancelled) {
                    continue;
                }
                const TouchContact* c = FindContact(touches, f.id);
                if (c == nullptr) {
                    f.down = false;  // lifted
                } else if (!IsWithinTapRange(c->x, c->y, f.startX, f.startY)) {
                    Cancel(f);
                }
            }
            if (m_state == 4) {
                break;
            }
            // Counts records lifted without a cancel. Two fire the gesture, for example fingers
            // down at 0 and 40 ms and both lifted in their boxes. One moves to state 3, where the
            // other finger is still watched.
            int lifted = 0;
            for (const Finger& f : m_fingers) {
                lifted += !f.down && !f.cancelled ? 1 : 0;
            }
            if (lifted == 2) {
                m_state = 4;
                OnRecognized();
            } else if (lifted == 1) {
                m_state = 3;
            }
            break;
        }
        // After a cancel, this waits until no contact remains and then resets. After a fire,
        // UpdateBase holds the state and performs the reset 1000 ms later instead.
        default:
            if (touchCount == 0) {
                Reset();
            }
            break;
    }
}

void GESTURERECOGNIZERDTAP::Reset() {
    GESTURERECOGNIZER::Reset();
    for (Finger& f : m_fingers) {
        f = Finger{};
    }
}
