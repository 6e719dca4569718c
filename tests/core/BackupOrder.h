// The rule a write of system.dat keeps for the ten backups, however it ends: cut anywhere (a
// kill, the end's bound) none is missing, each is the one its own name held or the one just below
// it (system.da0: the system.dat of before), they keep their order, and every one but the oldest
// is still there; a whole write moves each one name on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// `current`: system.dat before the write; `before` and `after`: system.da0 to system.da9 (empty
// where missing).
inline void ExpectBackupsMovedOnInOrder(const std::vector<uint8_t>& current,
                                        const std::vector<std::vector<uint8_t>>& before,
                                        const std::vector<std::vector<uint8_t>>& after,
                                        bool whole) {
    ASSERT_EQ(before.size(), 10u);
    ASSERT_EQ(after.size(), 10u);
    // How many writes old each backup is: -1 for the system.dat of before, n for the old da<n>.
    std::vector<int> age;
    for (size_t n = 0; n < after.size(); ++n) {
        SCOPED_TRACE("system.da" + std::to_string(n));
        ASSERT_FALSE(after[n].empty()) << "missing";
        const auto found = std::find(before.begin(), before.end(), after[n]);
        const int old = after[n] == current     ? -1
                        : found == before.end() ? -2
                                                : static_cast<int>(found - before.begin());
        ASSERT_NE(old, -2) << "none of the files there were";
        EXPECT_TRUE(old == static_cast<int>(n) - 1 || (!whole && old == static_cast<int>(n)))
            << "the old system.da" << old;
        EXPECT_GE(old, age.empty() ? -1 : age.back()) << "out of order";
        age.push_back(old);
    }
    for (int old = 0; old + 1 < static_cast<int>(before.size()); ++old)
        EXPECT_NE(std::find(age.begin(), age.end(), old), age.end())
            << "the old system.da" << old << " is gone";
}
