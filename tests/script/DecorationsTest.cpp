/*
 * Checks DecorationTable: Parse reads a JSON array into DecorationRecords and fills missing keys
 * with defaults, Find looks a record up by id, AnchorOffset moves a record's offset by a picture
 * size, and Load reads one entry of an fpk archive written by FpkWriter. Parse adds to the records
 * already held. A failed Parse or Load leaves those records as they were, which the tests check by
 * seeding one record first.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/FpkTestUtil.h"
#include "script/Decorations.h"
#include "tools/lib/FpkWriter.h"

namespace {

// One parse input, whether Parse should accept it, and how many records it should add.
struct ParseCase {
    const char* json;
    bool ok;
    size_t records;
};

// Bad text is a clean failure that keeps what was loaded before.
TEST(DecorationTableTest, ParseAcceptsArraysOnly) {
    const ParseCase cases[] = {
        {"[]", true, 0},
        {"[{}, null, 5, \"x\", [1]]", true, 4},  // null elements are skipped
        {"  [ {\"id\": 1} ]  ", true, 1},
        {"", false, 0},
        {"[{\"id\": 1}", false, 0},
        {"{\"id\": 1}", false, 0},
        {"42", false, 0},
        {"[{\"id\": 1}] trailing", true, 1},  // the parser stops after the array
        {"\xff\xfe[", false, 0},
    };
    for (const ParseCase& c : cases) {
        DecorationTable table;
        // Seeds every case with the single record id 99; 12 is the length of that text. A failing
        // case must then leave exactly this one record.
        ASSERT_TRUE(table.Parse("[{\"id\": 99}]", 12));
        EXPECT_EQ(table.Parse(c.json, std::string(c.json).size()), c.ok) << c.json;
        // Success adds records after the seed instead of replacing it, so the count is 1 plus the
        // case's records. For example, the mixed array of five elements adds four, because 5, "x"
        // and [1] still become default records.
        EXPECT_EQ(table.Records().size(), 1 + c.records) << c.json;
        EXPECT_EQ(table.Records().front().id, 99);
    }
}

TEST(DecorationTableTest, RecordsTakeTheirKeysOrDefaults) {
    DecorationTable table;
    // Six elements: an empty object, a full record for id 7, a second id 7, a 64-character texture
    // for id 8, a 63-character one for id 9, and the number 3. Only the id 8 element is dropped,
    // which leaves five.
    const std::string json =
        "[{}, {\"id\": 7, \"offsetx\": -12, \"offsety\": 30, \"angle\": 90, \"texture\": "
        "\"ribbon.kg\", \"scale\": 2, \"anchor\": 4}, {\"id\": 7, \"scale\": 0.25}, "
        "{\"id\": 8, \"texture\": \"" +
        std::string(64, 'a') + "\"}, {\"id\": 9, \"texture\": \"" + std::string(63, 'b') +
        "\"}, 3]";
    ASSERT_TRUE(table.Parse(json.data(), json.size()));
    ASSERT_EQ(table.Records().size(), 5u);  // the name of 64 characters is refused
    const DecorationRecord& empty = table.Records().front();
    EXPECT_EQ(empty.id, -1);
    EXPECT_EQ(empty.offsetX, 0);
    EXPECT_EQ(empty.offsetY, 0);
    EXPECT_EQ(empty.scale, 1.0f);
    EXPECT_EQ(empty.angle, 0);
    EXPECT_EQ(empty.anchor, 0);
    EXPECT_STREQ(empty.texture, "");
    // With two records of id 7, Find returns the first one: scale 2, not the later 0.25.
    const DecorationRecord* first = table.Find(7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->offsetX, -12);
    EXPECT_EQ(first->offsetY, 30);
    EXPECT_EQ(first->angle, 90);
    EXPECT_EQ(first->scale, 2.0f);  // an integer read as a number
    EXPECT_EQ(first->anchor, 4);
    EXPECT_STREQ(first->texture, "ribbon.kg");
    // The over-long texture drops the whole record rather than cutting the name short.
    EXPECT_EQ(table.Find(8), nullptr);
    ASSERT_NE(table.Find(9), nullptr);
    EXPECT_EQ(std::string(table.Find(9)->texture), std::string(63, 'b'));
    EXPECT_EQ(table.Records().back().id, -1);  // not an object: defaults
}

struct AnchorCase {
    int32_t anchor;
    int32_t x;
    int32_t y;
};

TEST(DecorationTableTest, AnchorOffsetsFromTheMiddleOfTheBottomEdge) {
    // With a 400 by 800 picture and offset (10, 20), the columns add -200, 0 or +200 to x and the
    // rows add -800, -400 or 0 to y. Anchor 0 is the centre (10, -380), 1 to 3 are the top row, 4
    // and 5 the middle sides, and 6 to 8 the bottom row. The out-of-range anchors 9 and -1 land on
    // the top left, like 1.
    const AnchorCase cases[] = {
        {0, 10, -380},   {1, -190, -780}, {2, 10, -780},    {3, 210, -780},
        {4, -190, -380}, {5, 210, -380},  {6, -190, 20},    {7, 10, 20},
        {8, 210, 20},    {9, -190, -780}, {-1, -190, -780},
    };
    for (const AnchorCase& c : cases) {
        DecorationRecord record;
        record.offsetX = 10;
        record.offsetY = 20;
        record.anchor = c.anchor;
        EXPECT_EQ(DecorationTable::AnchorOffset(&record, 400, 800), std::make_pair(c.x, c.y))
            << c.anchor;
    }
    // Odd sizes truncate toward zero.
    DecorationRecord record;
    record.anchor = kAnchorMiddleRight;
    // Width 7 and height -5 with a zero offset give x = 7 / 2 = 3 and y = -(-5 / 2) = 2, by
    // integer division.
    EXPECT_EQ(DecorationTable::AnchorOffset(&record, 7, -5), std::make_pair(3, 2));
    // A null record gives no offset at all.
    EXPECT_EQ(DecorationTable::AnchorOffset(nullptr, 400, 800), std::make_pair(0, 0));
}

using DecorationLoadTest = ScratchFolderTest;

TEST_F(DecorationLoadTest, LoadReadsTheArchiveEntry) {
    tools::FpkWriter writer;
    const std::string json = "[{\"id\": 1, \"texture\": \"a.kg\"}, {\"id\": 2}]";
    // Three entries: a valid array, an unfinished one and empty text.
    writer.Add("def.json", std::string_view(json));
    writer.Add("bad.json", std::string_view("[{"));
    writer.Add("empty.json", std::string_view(""));
    ASSERT_TRUE(writer.WriteTo("kgdeco.fpk"));

    DecorationTable table;
    EXPECT_TRUE(table.Load("def.json", "kgdeco.fpk"));
    EXPECT_EQ(table.Records().size(), 2u);
    // Each failing load below leaves the two records of the first load, as the checks after them
    // show.
    EXPECT_FALSE(table.Load("bad.json", "kgdeco.fpk"));
    EXPECT_FALSE(table.Load("empty.json", "kgdeco.fpk"));
    EXPECT_FALSE(table.Load("missing.json", "kgdeco.fpk"));
    EXPECT_FALSE(table.Load("def.json", "missing.fpk"));
    EXPECT_EQ(table.Records().size(), 2u);
    EXPECT_STREQ(table.Find(1)->texture, "a.kg");
}

}  // namespace
