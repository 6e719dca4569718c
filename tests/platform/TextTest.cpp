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

// A host path carried through a game string comes back byte for byte, whatever it holds; one
// that CP932 spells is carried as its CP932 text, as before.
TEST(Text, HostPathsComeBackByteForByte) {
    const struct {
        const char* name;
        std::string host;
        bool cp932Spells;  // carried as Utf8ToCp932 spells it
    } cases[] = {
        {"ASCII", "/home/player/Games/jeu", true},
        {"Japanese, 表 with its 0x5C trail byte",
         "/home/\xE8\xA1\xA8\xE7\xA4\xBA/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", true},
        {"Cyrillic", "/home/\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0", true},
        {"half-width katakana", "/home/\xEF\xBD\xB1", true},
        {"user-defined area", "/home/\xEE\x80\x80", true},
        {"French",
         "/home/jos\xC3\xA9/T\xC3\xA9l\xC3\xA9"
         "chargements",
         false},
        {"u, n, o, l, I with marks", "/\xC3\xBC\xC3\xB1\xC3\xB8\xC5\x82\xC4\xB0", false},
        {"emoji", "/home/x/\xF0\x9F\x8E\xAE", false},
        {"yen sign (CP932 would make it a backslash)", "/home/\xC2\xA5/x", false},
        {"backslash in a name", "/home/a\\b", false},
        {"wave dash (CP932 gives back the full-width tilde)", "/\xE3\x80\x9C", false},
        {"Latin-1 byte, not UTF-8", "/home/Tr\xE9s/x", false},
        {"every byte from 0x80 up",
         [] {
             std::string s = "/";
             for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(b);
             return s;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = HostPathToGame(c.host);
        EXPECT_EQ(GamePathToHost(game), c.host);
        if (c.cp932Spells) {
            EXPECT_EQ(game, Utf8ToCp932(c.host));
        }
        // Spelled for a person as the host spells it (where it is UTF-8).
        std::u32string code;
        if (Utf8ToUtf32(c.host, code)) {
            EXPECT_EQ(Cp932ToUtf8(game), c.host);
            EXPECT_EQ(Cp932ToUtf32(game), code);
        }
    }
    // Bytes that are not UTF-8 read as U+FFFD, one each.
    EXPECT_EQ(Cp932ToUtf8(HostPathToGame("Tr\xE9s")), "Tr\xEF\xBF\xBDs");
    EXPECT_EQ(Cp932ToUtf32(HostPathToGame("Tr\xE9s")), U"Tr\uFFFDs");
    // Game text in the user-defined area still reads as before.
    EXPECT_EQ(Cp932ToUtf8("\xF0\x40"), "\xEE\x80\x80");
}

// A game path may be kept in a file and read back by a later build: the carried form's bytes are
// fixed, and one build's game path names the same host path in every other.
TEST(Text, CarriedHostBytesHaveFixedCodes) {
    const struct {
        const char* name;
        std::string host;
        std::string game;
    } cases[] = {
        {"the lowest byte", "\x80", "\x85\x80"},
        {"the last byte below 0xC0", "\xBF", "\x85\xBF"},
        {"0xC0", "\xC0", "\x86\x80"},
        {"the highest byte", "\xFF", "\x86\xBF"},
        {"a backslash", "a\\b",
         "a\x85\xC0"
         "b"},
        {"a Latin-1 byte, not UTF-8", "Tr\xE9s", "Tr\x86\xA9s"},
        {"an emoji, byte by byte", "\xF0\x9F\x8E\xAE", "\x86\xB0\x85\x9F\x85\x8E\x85\xAE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HostPathToGame(c.host), c.game);
        EXPECT_EQ(GamePathToHost(c.game), c.host);
    }
}

TEST(Text, GamePathSeparatorsAreEitherSlashButACarriedBackslashStays) {
    EXPECT_EQ(GamePathToHost("a\\b/c"), "a/b/c");
    // 表 (0x95 0x5C) is a character, not a separator.
    EXPECT_EQ(GamePathToHost("\x95\x5C\\x"), "\xE8\xA1\xA8/x");
    const std::string game = HostPathToGame("a\\b");
    EXPECT_EQ(game.find('\\'), std::string::npos);
    EXPECT_EQ(GamePathToHost(game + "\\c"), "a\\b/c");
}
