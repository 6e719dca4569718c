/*
 * Checks how SST reads a special-scene settings text: single key = value lines, comma lists tied
 * to a count, and append-item rows, with defaults when nothing is parsed. SetUp resets the
 * settings before each test. Parse calls between resets keep what earlier texts set, so a later
 * text overrides only the keys it names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/SpecialScene.h"

namespace {

struct ValueCase {
    const char* text;
    int id;
    int32_t expected;
};

class SpecialSceneTest : public ::testing::Test {
protected:
    void SetUp() override { SST::Reset(); }
};

TEST_F(SpecialSceneTest, DefaultsWithoutAFile) {
    SST::Parse("");
    // Each pair is an id and its default; id -1 names no setting and reads as 0.
    const std::pair<int, int32_t> defaults[] = {{0, 'A'},  {1, 0},  {5, 8},    {6, 'W'},  {7, 1000},
                                                {15, 1},   {29, 1}, {31, 100}, {35, 300}, {41, 20},
                                                {45, 500}, {49, 1}, {50, 0},   {-1, 0}};
    for (auto [id, value] : defaults) EXPECT_EQ(SST::GetValue(id), value) << id;
    EXPECT_EQ(SST::RemiCharCount(0), -1);  // value 8, but no list until the file gives one
}

TEST_F(SpecialSceneTest, SingleValues) {
    // Keys match in any case, quotes and characters after the digits are dropped, a line starting
    // with # is skipped, a trailing carriage return is ignored and a too large number is capped at
    // 2147483647. A negative, missing or non-numeric value leaves the default of 1.
    const ValueCase cases[] = {
        {"remiact = w", 6, 'W'},       {"MOVIECOUNT=5", 15, 5},
        {"moviecount = abc", 15, 1},                                // not a number: unchanged
        {"moviecount = 0", 15, 0},     {"moviecount = -3", 15, 1},  // negatives rejected
        {"moviecount = \"7\"", 15, 7}, {"moviecount = 12abc", 15, 12},
        {"  # moviecount = 9", 15, 1}, {"moviecount =", 15, 1},
        {"tutscene = 30\r", 41, 30},   {"moviecount = 99999999999", 15, 2147483647},
    };
    for (const ValueCase& c : cases) {
        // Reset per case, since Parse keeps earlier values and a failed case would otherwise read
        // the one before it.
        SST::Reset();
        SST::Parse(c.text);
        EXPECT_EQ(SST::GetValue(c.id), c.expected) << c.text;
    }
}

TEST_F(SpecialSceneTest, CountListsAndMasks) {
    SST::Parse(
        "remicharcount = 3,5,,2\nremiflagmask = 10, x\nsscount = 3, y, 2\n"
        "ssflagmask = 7,8,9\ncgcharcount = 2\ncgflagmask = 4\n");
    EXPECT_EQ(SST::GetValue(SST::kRemiCharCount), 3);
    EXPECT_EQ(SST::RemiCharCount(0), 3);
    EXPECT_EQ(SST::RemiCharCount(1), 5);
    // The blank entry between 5 and 2 is passed over, so the third list value is 2.
    EXPECT_EQ(SST::RemiCharCount(2), 2);
    EXPECT_EQ(SST::RemiFlagMask(0), 10);
    EXPECT_EQ(SST::RemiFlagMask(1), -1);  // rejected
    EXPECT_EQ(SST::RemiFlagMask(2), -1);  // absent
    EXPECT_EQ(SST::RemiFlagMask(3), -1);  // past the list
    EXPECT_EQ(SST::GetValue(SST::kSsCount), 1);
    EXPECT_EQ(SST::SsCount(0), 3);
    EXPECT_EQ(SST::SsFlagMask(0), 7);
    EXPECT_EQ(SST::SsFlagMask(1), -1);  // the list has one entry
    EXPECT_EQ(SST::CgFlagMask(0), 4);
    EXPECT_EQ(SST::CgFlagMask(1), -1);

    // A huge count from a damaged file must not build a list of that size.
    SST::Parse("cgcharcount = 2000000000\ncgflagmask = 5, 6\n");
    EXPECT_EQ(SST::GetValue(SST::kCgCharCount), 2000000000);
    EXPECT_EQ(SST::CgFlagMask(0), 5);
    EXPECT_EQ(SST::CgFlagMask(1), 6);
    EXPECT_EQ(SST::CgFlagMask(2), -1);
    // A later count of 1 limits the masks to one entry, though two are given.
    SST::Parse("cgcharcount = 1\ncgflagmask = 8, 9\n");
    EXPECT_EQ(SST::CgFlagMask(0), 8);
    EXPECT_EQ(SST::CgFlagMask(1), -1);  // past the count
}

TEST_F(SpecialSceneTest, AppendItemsAndLaterFiles) {
    SST::Parse(
        "appenditem = 2, 10, 20, b, 30, 40\nappenditem = 1,2,3,c,4\n"
        "appenditem = 1,2,3,?,4,5\nappenditem = 1,-1,3,c,4,5\nmoviecount = 4\n"
        "appenditem = -2147483648,1,1,a,1,1\n"
        "remicharcount = 2,2\n");
    SST::Parse("moviecount = 6\nappenditem = 2,1,1,a,1,2\nunknown = 1\n");
    EXPECT_EQ(SST::GetValue(15), 6);
    EXPECT_EQ(SST::RemiCharCount(1), 2);  // kept from the first file
    std::vector<AppendItem> items;
    // Character 1 gets two rows. The first field is one-based, so 2 becomes character 1. The act
    // letter b becomes 1 and a becomes 0.
    ASSERT_EQ(SST::GetAppendItems(1, items), 2);
    EXPECT_EQ(items[0].character, 1);
    EXPECT_EQ(items[0].thumbnail, 20);
    EXPECT_EQ(items[0].sheet, 10);
    EXPECT_EQ(items[0].act, 1);
    EXPECT_EQ(items[0].scene, 30);
    EXPECT_EQ(items[0].jump, 40);
    EXPECT_EQ(items[1].act, 0);
    EXPECT_EQ(SST::GetAppendItems(0, items), 0);
    EXPECT_EQ(SST::GetAppendItems(INT32_MAX, items), 0);
    EXPECT_EQ(SST::GetAppendItems(INT32_MIN, items), 0);
}

}  // namespace
