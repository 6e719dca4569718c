/*
 * Tests VoiceDivision, which reads lines of the form character:voice,voice into a list per
 * character. GetPack uses those lists to give the archive number for a voice. Loading reads
 * cvdiv.txt from data.fpk only, and a failed load empties what was parsed before.
 */
#include <gtest/gtest.h>

#include "core/AddonTestUtil.h"
#include "core/VoiceDivision.h"

TEST(VoiceDivision, ReadsListsAndPicksTheVoiceArchive) {
    VoiceDivision division;
    // From the checks: "x", 120 and -1 are rejected as characters, and so is a line with no colon.
    // The later 00 line leaves character 0 at {100}. A leading space is accepted, entries of 0,
    // empty and "abc" are dropped, and negative voices such as -4 are kept.
    division.Parse(
        "3:1000,2000\r\n"
        "x:5\n"
        "0:100\n"
        "00:7\n"
        "120:5\n"
        "-1:5\n"
        " 7:0,500,,abc,600\n"
        "8 1000\n"
        "119:-4,9");
    EXPECT_EQ(division.GetList(3), (std::vector<int>{1000, 2000}));
    EXPECT_EQ(division.GetList(0), (std::vector<int>{100}));
    EXPECT_EQ(division.GetList(7), (std::vector<int>{500, 600}));
    EXPECT_EQ(division.GetList(119), (std::vector<int>{-4, 9}));
    EXPECT_TRUE(division.GetList(8).empty());
    EXPECT_TRUE(division.GetList(120).empty());
    EXPECT_TRUE(division.GetList(-1).empty());

    // The pack is the number of list entries at or below the voice. For {1000,2000}, 999 gives 0,
    // 1999 gives 1 and 2500 gives 2. A character without a list, or out of range such as 200,
    // gives 0.
    const std::tuple<int, int, int> packs[] = {{3, 999, 0},  {3, 1000, 1}, {3, 1999, 1},
                                               {3, 2500, 2}, {4, 5000, 0}, {200, 1, 0}};
    for (auto [character, voice, pack] : packs)
        EXPECT_EQ(division.GetPack(character, voice), pack) << character << "/" << voice;

    // Parsing again replaces everything that was parsed before rather than merging.
    division.Parse("5:10");
    EXPECT_TRUE(division.GetList(3).empty());
}

class VoiceDivisionFileTest : public ScratchFolderTest {};

TEST_F(VoiceDivisionFileTest, LoadsFromTheDataArchiveOnly) {
    VoiceDivision division;
    division.Parse("3:1000");
    EXPECT_FALSE(division.LoadVoiceDivision());
    EXPECT_TRUE(division.GetList(3).empty());
    WriteArchive("data.fpk", {{"cvdiv.txt", "3:1000,2000\r\n"}});
    EXPECT_TRUE(division.LoadVoiceDivision());
    EXPECT_EQ(division.GetPack(3, 2000), 2);
}
