#include <gtest/gtest.h>

#include "platform/Text.h"

using namespace platform;

TEST(Text, LeadBytes) {
    EXPECT_FALSE(IsLeadByte(uint8_t{0x41}));
    EXPECT_FALSE(IsLeadByte(uint8_t{0x80}));
    EXPECT_TRUE(IsLeadByte(uint8_t{0x81}));
    EXPECT_TRUE(IsLeadByte(uint8_t{0x9F}));
    EXPECT_FALSE(IsLeadByte(uint8_t{0xA0}));  // half-width katakana are single bytes
    EXPECT_FALSE(IsLeadByte(uint8_t{0xDF}));
    EXPECT_TRUE(IsLeadByte(uint8_t{0xE0}));
    EXPECT_TRUE(IsLeadByte(uint8_t{0xFC}));
    EXPECT_FALSE(IsLeadByte(uint8_t{0xFD}));
}

TEST(Text, Cp932RoundTrip) {
    // "表示" has the trail byte 0x5C in its first character; half-width "ｱ" is 0xB1.
    const std::string cp932 = "\x95\x5C\x8E\xA6 abc \xB1";
    const std::string utf8 = "\xE8\xA1\xA8\xE7\xA4\xBA abc \xEF\xBD\xB1";
    EXPECT_EQ(Cp932ToUtf8(cp932), utf8);
    EXPECT_EQ(Utf8ToCp932(utf8), cp932);
    std::u32string u32 = Cp932ToUtf32(cp932);
    ASSERT_EQ(u32.size(), 8u);
    EXPECT_EQ(u32[0], U'\u8868');
    EXPECT_EQ(u32[7], U'\uFF71');
}

TEST(Text, InvalidInputIsReplaced) {
    // A lone lead byte at the end and an invalid byte in the middle.
    EXPECT_EQ(Cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");
    EXPECT_EQ(Cp932ToUtf8("a\xFF"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Cp932ToUtf32("\x82"), U"\uFFFD");
    // Characters CP932 lacks (an emoji) and broken UTF-8 become one '?' each.
    EXPECT_EQ(Utf8ToCp932("x\xF0\x9F\x98\x80y"), "x?y");
    EXPECT_EQ(Utf8ToCp932("x\xC3"), "x?");
}

TEST(Text, SingleCharacters) {
    EXPECT_EQ(Cp932CharToUtf32(0x41), U'A');
    EXPECT_EQ(Cp932CharToUtf32(0x8140), U'\u3000');  // ideographic space
    EXPECT_EQ(Cp932CharToUtf32(0xFFFF), U'\uFFFD');
}
