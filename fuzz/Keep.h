// Targets sum what a reader handed back and keep the sum, so that the compiler cannot drop the
// reads (and with them the sanitizers' checks of them).
#pragma once

template <typename T>
inline void Keep(const T& value) {
    asm volatile("" : : "r"(value) : "memory");
}
