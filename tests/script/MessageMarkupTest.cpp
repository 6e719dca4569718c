/*
 * Tests how SetMessageLine stores one of the four message lines. Tags in square brackets are
 * stripped, while size codes and &name; pictures stay in the text. Each closed [k:...] ruby is
 * recorded on the message as a RubyTag, and the line's size follows its size codes. The cases
 * include CP932 text whose trail bytes are 0x5D or 0x5C; these bytes must neither end a tag nor be
 * read as markup.
 */
#include "AdvFixture.h"
#include "engine/Cp932Literal.h"

namespace {

using MessageMarkupTest = AdvFixture;

// Column is where the ruby'd text starts and span is how much of it the ruby covers. Length is the
// annotation's byte count, so the two-character kFuri gives 4.
struct Ruby {
    std::string annotation;
    int32_t column, span, length;
};

// stored is the line once markup is removed, and size is the expected lineSize entry.
struct MarkupCase {
    const char* name;
    const char* text;
    const char* stored;
    int32_t size;
    std::vector<Ruby> ruby;
};

TEST_F(MessageMarkupTest, LinesLoseTheirTagsAndKeepTheirCodes) {
    // Named rather than written in the braces of a ruby list: see Strings.h.
    constexpr auto& kFuri = "ふり"_sj;
    constexpr auto& kRu = "る"_sj;
    constexpr auto& kZo = "ゾ"_sj;
    constexpr auto& kZoDash = "ゾ‐"_sj;
    // In these cases a picture counts 2 in both column and span, while a two-byte code such as $C
    // moves the column but adds nothing to the span. $L gives size 2, $S alone gives 0, and
    // anything else gives 1. An unclosed tag drops the rest of the line, but an unclosed ruby
    // keeps its text and records no tag.
    const MarkupCase cases[] = {
        {"ruby", "[k:ふり]空[/]海"_sj, "空海"_sj, 1, {{kFuri, 0, 2, 4}}},
        {"large wins", "$Lあ$Sい"_sj, "$Lあ$Sい"_sj, 2, {}},
        {"small only", "$Sあい"_sj, "$Sあい"_sj, 0, {}},
        {"medium and small", "$S$Mあ"_sj, "$S$Mあ"_sj, 1, {}},
        {"empty", "", "", 1, {}},
        {"unclosed tag", "abc[k:x more", "abc", 1, {}},
        {"other tags vanish", "a[wait]b[/]c", "abc", 1, {}},
        {"picture moves the ruby", "&heart;[k:る]字[/]"_sj, "&heart;字"_sj, 1, {{kRu, 2, 2, 2}}},
        {"picture counts in the span",
         "[k:a]x&long_keyword;[/]",
         "x&long_keyword;",
         1,
         {{"a", 0, 3, 1}}},
        {"codes move the column only", "ab$C[k:b]c$Ud[/]", "ab$Cc$Ud", 1, {{"b", 4, 2, 1}}},
        {"unclosed ruby is dropped", "[k:a]xyz", "xyz", 1, {}},
        {"pictures are not size codes", "&$L;x", "&$L;x", 1, {}},
        // Trail bytes 0x5D and 0x5C inside a tag and in the text.
        {"trail 0x5D in the annotation", "[k:ゾ]表[/]"_sj, "表"_sj, 1, {{kZo, 0, 2, 2}}},
        {"trail 0x5D in a plain tag", "a[‐]b"_sj, "ab", 1, {}},
        {"trail bytes in the text", "ソ表[k:ゾ‐]能[/]"_sj, "ソ表能"_sj, 1, {{kZoDash, 4, 2, 4}}},
        {"trail 0x5D before a size code", "‐$L"_sj, "‐$L"_sj, 2, {}},
    };
    CTessera& g = *m_game;
    for (const MarkupCase& c : cases) {
        // Cleared for each case so that only this case's tags are counted.
        g.m_message.rubyTags.clear();
        ASSERT_TRUE(g.SetMessageLine(2, c.text)) << c.name;
        EXPECT_EQ(Line(2), c.stored) << c.name;
        EXPECT_EQ(g.m_message.lineSize[2], c.size) << c.name;
        ASSERT_EQ(g.m_message.rubyTags.size(), c.ruby.size()) << c.name;
        for (size_t i = 0; i < c.ruby.size(); ++i) {
            const RubyTag& t = g.m_message.rubyTags[i];
            EXPECT_EQ(std::string(t.annotation.GetString()), c.ruby[i].annotation) << c.name;
            EXPECT_EQ(t.startColumn, c.ruby[i].column) << c.name;
            EXPECT_EQ(t.span, c.ruby[i].span) << c.name;
            EXPECT_EQ(t.length, c.ruby[i].length) << c.name;
            // Every tag records the line it was found on, here 2.
            EXPECT_EQ(t.line, 2) << c.name;
        }
    }
}

TEST_F(MessageMarkupTest, LongTagsAreCutAndCutTextsStopTheScan) {
    CTessera& g = *m_game;
    // An annotation longer than 255 bytes keeps 255 bytes of it; a double-byte character is
    // never cut in two.
    std::string body;
    // This builds 140 two-byte characters, 280 bytes in all, which is over the 255-byte limit.
    for (int i = 0; i < 140; ++i) body += "あ"_sj;
    std::string text = "[k:" + body + "]a[/]";
    // RecordRubyTags scans for ruby on its own, without storing the line.
    g.RecordRubyTags(0, text.c_str());
    ASSERT_EQ(g.m_message.rubyTags.size(), 1u);
    EXPECT_EQ(g.m_message.rubyTags[0].length, 252);

    // A '$' or a lead byte at the very end stops the scan without reading past it.
    g.m_message.rubyTags.clear();
    for (const char* cut : {"[k:a]x$", "[k:a]x\x82"}) {
        // Neither text closes its ruby, so no tag is recorded.
        g.RecordRubyTags(0, cut);
        EXPECT_TRUE(g.m_message.rubyTags.empty()) << cut;
        ASSERT_TRUE(g.SetMessageLine(0, cut));
    }
    // The trailing lone lead byte is kept as is in the stored line.
    EXPECT_EQ(Line(0), "x\x82");
}

TEST_F(MessageMarkupTest, OnlyFourLines) {
    CTessera& g = *m_game;
    g.SetMessageLine(3, "keep");
    // Indices outside 0 to 3 return false and leave both the lines and the ruby tags untouched.
    EXPECT_FALSE(g.SetMessageLine(4, "[k:a]b[/]"));
    EXPECT_FALSE(g.SetMessageLine(-1, "b"));
    EXPECT_EQ(Line(3), "keep");
    EXPECT_TRUE(g.m_message.rubyTags.empty());
}

}  // namespace
