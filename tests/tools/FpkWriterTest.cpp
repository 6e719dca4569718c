/*
 * Writes each edge-case content with each of the three entry kinds into one FPK archive on disk,
 * then reads every entry back through CFPK and checks its size and bytes. The order matters: all
 * Add calls come before WriteTo, and Create must succeed before each Open, GetFileSize and Read.
 * The last checks call EncodeFpkEntry directly to show that repetitive contents come out smaller
 * than they went in.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/CFPK.h"
#include "tools/lib/FpkWriter.h"

namespace {

// Draws `period` bytes by stepping a linear congruential state from `seed` and keeping its top
// byte, then repeats that unit until there are `size` bytes. For example, period 2 gives ABABAB…,
// so every byte matches the one two places back.
std::vector<uint8_t> Pattern(size_t size, size_t period, uint32_t seed) {
    std::vector<uint8_t> unit(period);
    for (uint8_t& b : unit) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = unit[i % period];
    return out;
}

}  // namespace

// Contents that push the coders to their limits: matches at the full window distance, runs far
// longer than one operation, periodic units of 2 and 3 bytes, and nothing at all.
TEST(FpkWriter, CodersRoundTripTheirEdgeCases) {
    struct Case {
        const char* label;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"period 4096", Pattern(20000, 4096, 1)},
        {"period 4097", Pattern(20000, 4097, 2)},
        {"zeros", std::vector<uint8_t>(100000, 0)},
        {"period 2", Pattern(1000, 2, 3)},
        {"period 3", Pattern(1000, 3, 4)},
        {"noise", Pattern(3000, 3000, 5)},
        {"one byte", {42}},
        {"empty", {}},
    };
    const tools::FpkEntryKind kinds[] = {tools::FpkEntryKind::Zlc2, tools::FpkEntryKind::Rle0Runs,
                                         tools::FpkEntryKind::Rle0Raw};
    // mkstemp fills in the X's and creates the file; the descriptor is closed at once because
    // WriteTo reopens the file by its path.
    char path[] = "/tmp/vxfpkwriterXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    tools::FpkWriter writer;
    for (const Case& c : cases)
        for (tools::FpkEntryKind kind : kinds)
            writer.Add(std::string(c.label) + "." + std::to_string(static_cast<int>(kind)), c.data,
                       kind);
    ASSERT_TRUE(writer.WriteTo(path));
    CFPK fpk;
    ASSERT_TRUE(fpk.Create(path));
    // The buffer is twice the largest case (100000 zeros), so one Read can return a whole entry;
    // only its first n bytes are compared.
    std::vector<uint8_t> buf(200000);
    for (const Case& c : cases)
        for (tools::FpkEntryKind kind : kinds) {
            const std::string name =
                std::string(c.label) + "." + std::to_string(static_cast<int>(kind));
            SCOPED_TRACE(name);
            ASSERT_TRUE(fpk.Open(name.c_str()));
            EXPECT_EQ(fpk.GetFileSize(), static_cast<int>(c.data.size()));
            const int n = fpk.Read(buf.data(), static_cast<int>(buf.size()));
            EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + n), c.data);
        }
    // The coders actually code: long runs shrink.
    EXPECT_LT(tools::EncodeFpkEntry(cases[2].data, tools::FpkEntryKind::Zlc2).size(), 12000u);
    EXPECT_LT(tools::EncodeFpkEntry(cases[2].data, tools::FpkEntryKind::Rle0Runs).size(), 3200u);
    // The period-4096 case repeats at a distance of exactly 4096, so 20000 bytes must fall under
    // 8000.
    EXPECT_LT(tools::EncodeFpkEntry(cases[0].data, tools::FpkEntryKind::Zlc2).size(), 8000u);
    // Delete releases the archive before its file is unlinked.
    fpk.Delete();
    unlink(path);
}
