// An integer cell that never holds its value in plain form: the value is stored XOR a key drawn
// from rand(), and the key is renewed after every 1 to 16 reads.
#pragma once

#include <cstdint>

class CMaskedInt {
public:
    CMaskedInt();
    CMaskedInt(int value);  // implicit, so that plain ints are assigned and compared directly
    CMaskedInt(const CMaskedInt&) = default;

    // Draws a new key and countdown; the stored word is left as it is.
    void Rekey();
    // Counts one read; when the countdown runs out, moves the value under a new key.
    int TouchKey();
    int Get();
    // The value without counting a read: no key is drawn, so the cell is left as it is.
    int Peek() const { return m_stored ^ m_key; }

    // Takes the argument's value under this cell's own key.
    CMaskedInt& operator=(CMaskedInt other);

    // How many times any cell was assigned, whatever the value: a copy of cells taken at one
    // count still holds their values at the same count. Reads, which renew keys, change nothing.
    // Cells are the main thread's.
    static uint64_t Changes() { return s_changes; }

    bool operator==(CMaskedInt other) { return Get() == other.Get(); }
    bool operator!=(CMaskedInt other) { return Get() != other.Get(); }
    bool operator<(CMaskedInt other) { return Get() < other.Get(); }
    bool operator>(CMaskedInt other) { return Get() > other.Get(); }
    bool operator>=(CMaskedInt other) { return Get() >= other.Get(); }

private:
    static inline uint64_t s_changes = 0;
    int m_stored = 0;
    int m_key = 0;
    int m_countdown = 0;
};
