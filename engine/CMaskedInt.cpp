/*
 * Keeps an int XORed with a random key and re-encodes it under a fresh key whenever a countdown of
 * 1 to 16 reads runs out; Get and assignment both count as reads.
 */
#include "engine/CMaskedInt.h"

#include <cstdlib>

CMaskedInt::CMaskedInt() : CMaskedInt(0) {}

CMaskedInt::CMaskedInt(int value) {
    Rekey();
    m_stored = value ^ m_key;
}

void CMaskedInt::Rekey() {
    m_key = std::rand();
    // rand() & 15 gives 0 to 15, so the countdown is 1 to 16.
    m_countdown = (std::rand() & 15) + 1;
}

int CMaskedInt::TouchKey() {
    if (--m_countdown <= 0) {
        const int value = m_stored ^ m_key;
        Rekey();
        m_stored = value ^ m_key;
    }
    return m_key;
}

int CMaskedInt::Get() {
    return TouchKey() ^ m_stored;
}

CMaskedInt& CMaskedInt::operator=(CMaskedInt other) {
    ++s_changes;
    // The key is renewed first, so the new value is stored under the key this cell keeps
    // afterwards.
    TouchKey();
    m_stored = other.Get() ^ m_key;
    return *this;
}
