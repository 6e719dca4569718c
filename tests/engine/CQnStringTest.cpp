/*
 * Tests CQnString, a copy-on-write string for CP932 text whose searches, splits, trims and case
 * changes step over double-byte characters. Because of this, a trail byte is never taken for a
 * backslash or a letter. Copies share one buffer until GetBuffer or MakeUnique detaches them, and
 * GetLength rescans any text written straight into the buffer. The line and token readers keep a
 * cursor that a copy does not inherit. The last test writes an FPK archive and loose files with
 * FpkWriter and checks LoadFromArchive on stored, compressed, run-length, truncated and missing
 * entries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FpkTestUtil.h"
#include "engine/CQnString.h"
#include "engine/Cp932Literal.h"
#include "tools/lib/FpkWriter.h"

// Shift-JIS characters used below (this file's literals are compiled to CP932):
// 表 = 95 5C and ソ = 83 5C end in the byte of '\'; ア = 83 41 ends in 'A'; 　 = 81 40;
// ｱ = B1 is a one-byte half-width kana.

namespace {

// Copies the text into std::string so EXPECT_EQ compares contents instead of pointers.
std::string Str(const CQnString& s) {
    return s.GetString();
}

}  // namespace

TEST(CQnString, EmptyStringsFromNullAndEmptyText) {
    // Both null and "" must give a real "" from GetString, never null, and index 0 must read the
    // terminator.
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        CQnString s(text);
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_EQ(s.GetLength(), 0);
        ASSERT_NE(s.GetString(), nullptr);
        EXPECT_STREQ(s.GetString(), "");
        EXPECT_EQ(s[0], 0);
    }
    CQnString a(nullptr), b("");
    EXPECT_TRUE(a == b);
}

TEST(CQnString, CopiesShareUntilAWriterDetaches) {
    CQnString b("hello");
    CQnString a;
    a = b;
    CQnString c(b);
    // Assignment and copy construction both share b's buffer pointer rather than copying it.
    EXPECT_EQ(a.GetString(), b.GetString());
    EXPECT_EQ(c.GetString(), b.GetString());

    // GetBuffer on a shared buffer detaches a first, so writing through p changes a only, while b
    // and c keep sharing the original.
    char* p = a.GetBuffer();
    EXPECT_NE(p, b.GetString());
    p[0] = 'j';
    EXPECT_EQ(Str(a), "jello");
    EXPECT_EQ(Str(b), "hello");
    EXPECT_EQ(Str(c), "hello");
    // A buffer held by one string only is written in place.
    EXPECT_EQ(a.GetBuffer(), p);

    CQnString d;
    // Copy always gives a new buffer, unlike assignment, and MakeUnique reallocates even when d is
    // the only holder, unlike GetBuffer.
    d.Copy(b);
    EXPECT_NE(d.GetString(), b.GetString());
    EXPECT_EQ(Str(d), "hello");
    const char* before = d.GetString();
    d.MakeUnique();
    EXPECT_NE(d.GetString(), before);
    EXPECT_EQ(Str(d), "hello");

    a = *&a;  // self-assignment keeps the text (*& tells clang it is meant)
    EXPECT_EQ(Str(a), "jello");
    d.Clear();
    EXPECT_TRUE(d.IsEmpty());
}

TEST(CQnString, TextWrittenThroughTheBufferBecomesKnownByGetLength) {
    CQnString s;
    // MakePathBuffer gives a writable buffer that still reads as empty.
    EXPECT_TRUE(s.MakePathBuffer());
    EXPECT_TRUE(s.IsEmpty());
    strcpy(s.GetBuffer(), "C:\\game\\data.fpk");
    // Left still sees the old cached length (0) and so hands back the whole text.
    EXPECT_EQ(Str(s.Left(2)), "C:\\game\\data.fpk");
    // GetLength counts the 16 bytes up to the terminator and refreshes the cached length, which is
    // why the following Left cuts correctly.
    EXPECT_EQ(s.GetLength(), 16);
    EXPECT_EQ(Str(s.Left(2)), "C:");
    EXPECT_EQ(s[2], '\\');
    EXPECT_EQ(s[16], 0);
    // Outside the buffer there is nothing to read.
    EXPECT_EQ(s[-1], 0);
    // Index 16 reads the terminator, and any index outside the buffer reads 0 instead of failing.
    EXPECT_EQ(s[100000], 0);
}

TEST(CQnString, Append) {
    CQnString a("ab"), b("cd"), empty;
    // operator+ builds a new string and leaves both operands as they were.
    CQnString sum = a + b;
    EXPECT_EQ(Str(sum), "abcd");
    EXPECT_EQ(sum.GetLength(), 4);
    EXPECT_EQ(Str(a), "ab");

    CQnString s("x");
    const char* before = s.GetString();
    // Appending an empty string keeps the same buffer rather than reallocating.
    s += empty;
    EXPECT_EQ(s.GetString(), before);

    CQnString e;
    e += b;
    EXPECT_EQ(e.GetString(), b.GetString());  // shares the argument's buffer
    // When one side is empty, + and += hand back the other side's shared buffer instead of a copy.
    EXPECT_EQ((empty + a).GetString(), a.GetString());
    EXPECT_EQ((a + empty).GetString(), a.GetString());

    // Appending s to itself gives "xx", so growing the target does not spoil the operand it reads
    // from.
    s += s;
    EXPECT_EQ(Str(s), "xx");
    s += "表"_sj;
    s += "y";
    EXPECT_EQ(Str(s), "xx表y"_sj);
    // GetLength counts bytes: x, x, the two bytes of 表 and y make 5.
    EXPECT_EQ(s.GetLength(), 5);
}

TEST(CQnString, CompareIsBytewiseUnsigned) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool greaterOrEqual;
    };
    // The < operator must always be the exact negation of >=. "\x81" sorts above "z" because bytes
    // compare unsigned, and "B" sorts below "a" because case is not folded.
    const Case cases[] = {
        {"", "", true, true},           {"", "a", false, false},      {"a", "", false, true},
        {"abc", "abc", true, true},     {"abc", "abd", false, false}, {"abd", "abc", false, true},
        {"ab", "abc", false, false},    {"\x81", "z", false, true},   {"B", "a", false, false},
        {"表"_sj, "表"_sj, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        CQnString a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a >= b, c.greaterOrEqual);
        EXPECT_EQ(a < b, !c.greaterOrEqual);
    }
    CQnString x("same");
    CQnString y(x);
    EXPECT_TRUE(x == y);

    // EqualNoCase folds ASCII letters only.
    EXPECT_TRUE(CQnString("Slot.KG").EqualNoCase("slot.kg"));
    EXPECT_FALSE(CQnString("ア"_sj).EqualNoCase("\x83\x61"));  // a trail byte is not a letter

    // std::map uses operator<, so the key with lead byte 0x81 sorts after every ASCII key.
    std::map<CQnString, int> byKey{{"b", 2}, {"a", 1}, {"\x81\x40", 3}};
    std::vector<std::string> order;
    for (const auto& [k, v] : byKey) order.push_back(Str(k));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "\x81\x40"}));
}

TEST(CQnString, Pieces) {
    const CQnString s("abcdef");
    struct Case {
        CQnString piece;
        const char* expected;
    };
    // Left and Mid clamp their arguments. A negative count gives "", a negative start counts as 0,
    // a start at or past the end gives "", and a count past the end stops at the end.
    const Case cases[] = {
        {s.Left(0), ""},     {s.Left(3), "abc"}, {s.Left(-2), ""},   {s.Mid(0), "abcdef"},
        {s.Mid(4), "ef"},    {s.Mid(6), ""},     {s.Mid(9), ""},     {s.Mid(-3), "abcdef"},
        {s.Mid(1, 2), "bc"}, {s.Mid(1, 0), ""},  {s.Mid(2, -1), ""}, {s.Mid(4, 10), "ef"},
        {s.Mid(7, 1), ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Str(cases[i].piece), cases[i].expected);
    }
    // Left of the whole length (or more) shares the text.
    EXPECT_EQ(s.Left(6).GetString(), s.GetString());
    EXPECT_EQ(s.Left(60).GetString(), s.GetString());

    CQnString withZero;
    withZero.MakePathBuffer();
    memcpy(withZero.GetBuffer(), "ab\0cd", 6);
    // Mid stops at the embedded zero, so asking for four bytes of "ab\0cd" gives "ab".
    EXPECT_EQ(Str(withZero.Mid(0, 4)), "ab");
}

TEST(CQnString, FindSkipsDoubleByteCharacters) {
    struct Case {
        const char* text;
        char ch;
        int start;
        int expected;
    };
    // Find starts at start and moves a whole character at a time. In "ソ表a\\" (bytes 83 5C 95 5C 61
    // 5C), the two 5C trail bytes are skipped and the backslash is found at 5. A negative start
    // counts as 0, and a start at or past the length gives -1.
    const Case charCases[] = {
        {"表"_sj, '\\', 0, -1},  // 0x5C as a trail byte is no backslash
        {"表\\x"_sj, '\\', 0, 2}, {"ソ表a\\"_sj, '\\', 0, 5},
        {"ｱ\\"_sj, '\\', 0, 1},  // half-width kana is one byte
        {"a,b,c", ',', 2, 3},     {"a,b,c", ',', 4, -1},
        {"a,b", ',', -5, 1},      {"a,b", ',', 3, -1},
        {"a,b", ',', 4, -1},      {"", ',', 0, -1},
        {"ab\x81", 'x', 0, -1},  // a lead byte before the terminator ends the search
        {"アA"_sj, 'A', 0, 2},
    };
    for (const Case& c : charCases) {
        SCOPED_TRACE(std::string(c.text) + " char " + c.ch);
        EXPECT_EQ(CQnString(c.text).Find(c.ch, c.start), c.expected);
    }

    struct TextCase {
        const char* text;
        const char* sought;
        int start;
        int expected;
    };
    // Substring matches count only at character boundaries. In "表a", the bytes 5C 61 spell "\\a"
    // but begin inside 表, so the result is -1. Each character of "こんにちは" takes two bytes, which
    // puts "にち" at 4. An empty sought text gives -1.
    const TextCase textCases[] = {
        {"表a"_sj, "\\a", 0, -1}, {"表\\a"_sj, "\\a", 0, 2},
        {"abcabc", "bc", 0, 1},   {"abcabc", "bc", 2, 4},
        {"abc", "", 0, -1},       {"", "a", 0, -1},
        {"abc", "abcd", 0, -1},   {"ab\x81", "\x81\x40", 0, -1},
        {"abc", "c", 4, -1},      {"こんにちは"_sj, "にち"_sj, 0, 4},
    };
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(std::string(c.text) + " text " + c.sought);
        EXPECT_EQ(CQnString(c.text).Find(CQnString(c.sought), c.start), c.expected);
    }
}

TEST(CQnString, LinesCountsAndSpans) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
        int count;
        std::vector<StringSpan> spans;
    };
    // Lines end at \n, and a \r just before it is dropped while a lone \r stays inside the line. A
    // final newline adds an empty last line to the count and spans, for example the {5, 0} span of
    // "a\r\nb\n". Text without a final newline does not. The empty text counts as 1 line but has
    // no spans, and a lone trailing lead byte forms its own one-byte line.
    const Case cases[] = {
        {"a\r\nb\n", {"a", "b", ""}, 3, {{0, 1}, {3, 1}, {5, 0}}},
        {"ab", {"ab", ""}, 1, {{0, 2}}},
        {"", {"", ""}, 1, {}},
        {"\n", {"", ""}, 2, {{0, 0}, {1, 0}}},
        {"a\rb\r\n\r\nc", {"a\rb", "", "c", ""}, 3, {{0, 3}, {5, 0}, {7, 1}}},
        {"表\nソ\r\n"_sj, {"表"_sj, "ソ"_sj, ""}, 3, {{0, 2}, {3, 2}, {7, 0}}},
        {"x\n\x81", {"x", "\x81", ""}, 2, {{0, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CQnString s(c.text);
        std::vector<std::string> lines{Str(s.GetFirstLine())};
        while (!s.IsEndOfLines() && lines.size() < 10) lines.push_back(Str(s.GetNextLine()));
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(s.IsEndOfLines());
        EXPECT_EQ(Str(s.GetNextLine()), "");
        EXPECT_EQ(s.GetLineCount(), c.count);
        StringSpan spans[8];
        const int n = s.GetLineSpans(8, spans);
        EXPECT_EQ(std::vector<StringSpan>(spans, spans + n), c.spans);
    }

    StringSpan two[2];
    // GetLineSpans writes at most the given number of spans and returns how many it wrote.
    EXPECT_EQ(CQnString("a\nb\nc").GetLineSpans(2, two), 2);
    EXPECT_EQ(two[1], (StringSpan{2, 1}));
    EXPECT_EQ(CQnString("a").GetLineSpans(0, two), 0);

    // A copy starts reading from the beginning again.
    CQnString s("one\ntwo\n");
    s.GetFirstLine();
    CQnString copy(s);
    EXPECT_EQ(Str(s.GetNextLine()), "two");
    EXPECT_EQ(Str(copy.GetNextLine()), "one");
}

TEST(CQnString, Tokens) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;  // the first five calls
    };
    // Runs of delimiters are skipped, so empty fields never come out as tokens, and after the last
    // token every call returns "". An empty delimiter set yields no tokens at all. Delimiters
    // match whole characters, so the full-width space and a backslash between 表 and ソ both split
    // correctly.
    const Case cases[] = {
        {"a,b,", ",", {"a", "b", "", "", ""}},
        {",,a,,b", ",", {"a", "b", "", "", ""}},
        {"x \t y\tz", " \t", {"x", "y", "z", "", ""}},
        {"あ　い"_sj, "　"_sj, {"あ"_sj, "い"_sj, "", "", ""}},
        {"表\\ソ"_sj, "\\", {"表"_sj, "ソ"_sj, "", "", ""}},
        {"abc", "", {"", "", "", "", ""}},
        {"", ",", {"", "", "", "", ""}},
        {",,,", ",", {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CQnString s(c.text);
        const CQnString delimiters(c.delimiters);
        std::vector<std::string> tokens{Str(s.GetFirstToken(delimiters))};
        while (tokens.size() < 5) tokens.push_back(Str(s.GetNextToken(delimiters)));
        EXPECT_EQ(tokens, c.tokens);
    }
}

TEST(CQnString, TrimAndCase) {
    struct Case {
        const char* text;
        const char* set;
        const char* expected;
    };
    // Trim removes characters of the set from both ends, matching whole characters, and keeps
    // GetLength in step. An empty set leaves the text as it is.
    const Case trims[] = {
        {"  a b  ", " ", "a b"},      {"    ", " ", ""},
        {"xyx", "", "xyx"},           {"　あ　"_sj, "　"_sj, "あ"_sj},
        {"\\表\\"_sj, "\\", "表"_sj}, {"", " ", ""},
        {"ab\x81", "\x81", "ab"},  // a lone lead byte at the end is one character
    };
    for (const Case& c : trims) {
        SCOPED_TRACE(c.text);
        CQnString s(c.text);
        s.Trim(c.set);
        EXPECT_EQ(Str(s), c.expected);
        EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.expected)));
    }

    // TrimUnquote trims spaces, tabs and newlines, then strips one pair of quotes only when the
    // text both starts and ends with one. A lone quote character stays.
    const std::pair<const char*, const char*> unquotes[] = {
        {"  \"x y\"\n", "x y"}, {"\"", "\""},     {"\"\"", ""},
        {"\t\"a\" ", "a"},      {"x\r\n", "x\r"},  // CR is not among the blanks
        {"\"a", "\"a"},
    };
    for (const auto& [text, expected] : unquotes) {
        SCOPED_TRACE(text);
        CQnString s(text);
        s.TrimUnquote();
        EXPECT_EQ(Str(s), expected);
    }

    // Case changes touch single-byte ASCII letters only. Each call detaches its own copy, so the
    // shared original stays unchanged.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"AbC1", "abc1", "ABC1"},
        {"アB"_sj, "アb"_sj, "アB"_sj},  // the trail byte 0x41 of ア stays
        {"ｱz"_sj, "ｱz"_sj, "ｱZ"_sj},
        {"q\x81", "q\x81", "Q\x81"},
    };
    for (const auto& [text, lower, upper] : cases) {
        SCOPED_TRACE(text);
        CQnString shared(text);
        CQnString l(shared), u(shared);
        l.MakeLower();
        u.MakeUpper();
        EXPECT_EQ(Str(l), lower);
        EXPECT_EQ(Str(u), upper);
        EXPECT_EQ(Str(shared), text);
    }
}

TEST(CQnString, FormatLimitsTheResultTo1023Characters) {
    CQnString s("old");
    // Format replaces the old text and returns the string, passing CP932 argument bytes through
    // unchanged.
    EXPECT_EQ(Str(s.Format("%d-%s", 5, "表"_sj)), "5-表"_sj);
    // Up to 1023 characters fit. A longer result, whether from one 1024-wide field or from two
    // 600-character parts, gives an empty string rather than a cut one.
    EXPECT_EQ(Str(s.Format("%*s", 1023, "x")).size(), 1023u);
    EXPECT_TRUE(s.Format("%*s", 1024, "x").IsEmpty());
    EXPECT_TRUE(
        s.Format("%s%s", std::string(600, 'a').c_str(), std::string(600, 'b').c_str()).IsEmpty());
    s = "kept";
    // A null format, or a format whose result is empty, clears the earlier text.
    EXPECT_TRUE(s.Format(nullptr).IsEmpty());
    s = "kept";
    EXPECT_TRUE(s.Format("%s", "").IsEmpty());
}

namespace {

class CQnStringArchiveTest : public ScratchFolderTest {};

}  // namespace

TEST_F(CQnStringArchiveTest, LoadFromArchive) {
    using tools::FpkEntryKind;
    const std::string longText(100000, 'z');
    tools::FpkWriter writer;
    writer.Add("data\\text.txt", "a=1\r\n表\r\n"_sj);
    writer.Add("long.txt", longText, FpkEntryKind::Zlc2);
    writer.Add("runs.txt", "aaaaaaaaaaaaaaaaaaaabbbbbbbbbb", FpkEntryKind::Rle0Runs);
    writer.Add("zero.txt", std::string("ab\0cd", 5));
    writer.Add("empty.txt", "");
    // A compressed entry that claims far more than its data gives: the read comes up short.
    std::vector<uint8_t> cut = tools::EncodeFpkEntry(
        std::span(reinterpret_cast<const uint8_t*>(longText.data()), 64), FpkEntryKind::Zlc2);
    // The existing comment on this line already covers it; the entry keeps the Zlc2 flags through
    // AddRaw, so the loader tries to unpack it.
    cut[6] = 0x40;  // unpacked size now above 4 MB
    writer.AddRaw("cut.txt", cut, tools::FpkFlagsFor(FpkEntryKind::Zlc2));
    ASSERT_TRUE(writer.WriteTo("data.fpk"));
    std::ofstream("loose.txt", std::ios::binary) << "loose\ntext";
    std::ofstream("nothing.txt", std::ios::binary);

    struct Case {
        const char* entry;
        const char* archive;
        bool ok;
        std::string text;
    };
    // Entry names match regardless of case and with / standing for \. An embedded zero ends the
    // text at "ab". An empty or null archive name reads a loose file from disk instead.
    const Case cases[] = {
        {"DATA/TEXT.TXT", "data.fpk", true, "a=1\r\n表\r\n"_sj},
        {"long.txt", "data.fpk", true, longText},
        {"runs.txt", "data.fpk", true, "aaaaaaaaaaaaaaaaaaaabbbbbbbbbb"},
        {"zero.txt", "data.fpk", true, "ab"},
        {"empty.txt", "data.fpk", false, ""},  // an archive entry of size 0 cannot be opened
        {"cut.txt", "data.fpk", false, ""},
        {"absent.txt", "data.fpk", false, ""},
        {"text.txt", "absent.fpk", false, ""},
        {"loose.txt", "", true, "loose\ntext"},
        {"loose.txt", nullptr, true, "loose\ntext"},
        {"nothing.txt", "", true, ""},  // an empty loose file is an empty text
        {"absent.txt", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Each case starts from "previous text", so a failed load can be seen to leave the string
        // empty rather than keep its old contents.
        CQnString s("previous text");
        EXPECT_EQ(s.LoadFromArchive(c.entry, c.archive), c.ok);
        EXPECT_EQ(Str(s), c.text);
        EXPECT_EQ(s.GetLength(), static_cast<int>(c.text.size()));
    }
}
