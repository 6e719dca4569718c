// "..."_sj literals: the CP932 bytes of texts the game shows, used the ways the game uses them;
// the table they come from, which must agree with the converter the program runs with; and the
// sources, where a Japanese literal without the suffix would stay UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Cp932Literal.h"
#include "platform/Text.h"

namespace {

TEST(Cp932LiteralTest, GivesTheCp932BytesOfTheText) {
    struct Case {
        std::string_view converted, expected;
    };
    const Case cases[] = {
        {"システムエラー表"_sj, "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x47\x83\x89\x81\x5B\x95\x5C"},
        // Trail bytes that are a backslash in ASCII.
        {"ソ表能"_sj, "\x83\x5C\x95\x5C\x94\x5C"},
        {"ＭＳ ゴシック"_sj, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E"},
        // Half-width katakana are one byte; NEC specials and full-width forms two.
        {"ｱｲｳ"_sj, "\xB1\xB2\xB3"},
        {"①～〜"_sj, "\x87\x40\x81\x60\x81\x60"},
        // ASCII and escapes stay as they are.
        {"a\\b\n\t%d"_sj, "a\\b\n\t%d"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.converted, c.expected);
}

// Formats, tables, arrays with NULs inside, sizes and comparisons, as the game's code has them.
constexpr auto& kFilter = "画像ファイル\0*.png\0"_sj;
const char* const kMessages[] = {"CG番号が範囲外です (%d/%d)"_sj, "SE"};

TEST(Cp932LiteralTest, ServesAsALiteralWould) {
    static_assert(sizeof kFilter == 12 + 1 + 5 + 1 + 1);
    EXPECT_EQ(std::string(kFilter, sizeof kFilter),
              std::string("\x89\xE6\x91\x9C\x83\x74\x83\x40\x83\x43\x83\x8B\0*.png\0", 20));

    char text[64];
    std::snprintf(text, sizeof text, kMessages[0], 3, 40);
    EXPECT_STREQ(text, "CG\x94\xD4\x8D\x86\x82\xAA\x94\xCD\x88\xCD\x8A\x4F\x82\xC5\x82\xB7 (3/40)");
    EXPECT_STREQ(kMessages[1], "SE");

    const std::string caption = "\x8C\x78\x8D\x90";
    EXPECT_TRUE(caption == "警告"_sj);
    EXPECT_FALSE(caption == "警報"_sj);
    EXPECT_EQ(sizeof "警告"_sj, 5u);
    // The same text gives the same array everywhere.
    EXPECT_EQ(static_cast<const char*>("警告"_sj), static_cast<const char*>("警告"_sj));
}

std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x800) {
        s += char(0xC0 | c >> 6);
    } else {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3F));
    }
    s += char(0x80 | (c & 0x3F));
    return s;
}

// What is built in and what the program converts while it runs (file names, texts typed in)
// must not differ.
TEST(Cp932LiteralTest, TableAgreesWithTheConverterOfThePlatform) {
    int differences = 0;
    for (char32_t c = 0x80; c <= 0xFFFF && differences < 10; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string converted = platform::Utf8ToCp932(Utf8(c));
        const int32_t code = cp932::Encode(c);
        std::string built;
        if (code < 0)
            built = "?";
        else if (code >= 0x100)
            built = {char(code >> 8), char(code & 0xFF)};
        else
            built = {char(code)};
        if (built != converted) {
            ++differences;
            ADD_FAILURE() << std::hex << "U+" << uint32_t(c) << ": the table gives "
                          << (code < 0 ? "nothing" : "0x" + std::to_string(code))
                          << ", the platform " << converted.size() << " bytes";
        }
    }
}

// Where each plain narrow string literal that holds a byte above 0x7F, or a group of such
// literals written side by side, lacks the _sj suffix: "file:line".
std::vector<std::string> UnconvertedLiterals(const std::string& name, const std::string& s) {
    std::vector<std::string> found;
    const size_t n = s.size();
    auto identifier = [](char c) { return std::isalnum(uint8_t(c)) || c == '_'; };
    auto lineOf = [&](size_t at) { return 1 + std::count(s.begin(), s.begin() + at, '\n'); };
    // The group being read: where it began, whether it needs the suffix, whether it has it.
    size_t groupStart = 0;
    bool inGroup = false, needs = false, has = false;
    auto endGroup = [&] {
        if (inGroup && needs && !has)
            found.push_back(name + ":" + std::to_string(lineOf(groupStart)));
        inGroup = needs = has = false;
    };
    size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            if (i == std::string::npos) i = n;
        } else if (s.compare(i, 2, "/*") == 0) {
            i = s.find("*/", i + 2);
            i = i == std::string::npos ? n : i + 2;
        } else if (std::isspace(uint8_t(c))) {
            ++i;
        } else if (c == '"' || (identifier(c) && (i == 0 || !identifier(s[i - 1])))) {
            // A literal with its encoding prefix, or any other word.
            size_t q = i;
            while (q < n && identifier(s[q])) ++q;
            const std::string prefix = s.substr(i, q - i);
            const bool raw = !prefix.empty() && prefix.back() == 'R';
            const bool isLiteral =
                q < n && s[q] == '"' &&
                (prefix.empty() || prefix == "R" || prefix == "u8" || prefix == "u" ||
                 prefix == "U" || prefix == "L" || prefix == "u8R" || prefix == "uR" ||
                 prefix == "UR" || prefix == "LR");
            if (!isLiteral) {
                endGroup();
                // Digit separators: 1'000.
                while (q < n && (identifier(s[q]) || (s[q] == '\'' && std::isdigit(uint8_t(s[i])))))
                    ++q;
                i = q;
                continue;
            }
            size_t end;
            if (raw) {
                const size_t open = s.find('(', q);
                const std::string close = std::string(")").append(s, q + 1, open - q - 1) + "\"";
                end = s.find(close, open) + close.size();
            } else {
                end = q + 1;
                while (end < n && s[end] != '"') end += s[end] == '\\' ? 2 : 1;
                ++end;
            }
            if (!inGroup) {
                inGroup = true;
                groupStart = i;
            }
            const bool narrow = prefix.empty() || prefix == "R";
            if (narrow && std::any_of(s.begin() + q, s.begin() + end,
                                      [](char b) { return uint8_t(b) > 0x7F; }))
                needs = true;
            size_t suffixEnd = end;
            while (suffixEnd < n && identifier(s[suffixEnd])) ++suffixEnd;
            if (s.compare(end, suffixEnd - end, "_sj") == 0 && suffixEnd - end == 3) has = true;
            i = suffixEnd;
        } else if (c == '\'') {
            endGroup();
            size_t end = i + 1;
            while (end < n && s[end] != '\'') end += s[end] == '\\' ? 2 : 1;
            i = end + 1;
        } else {
            endGroup();
            ++i;
        }
    }
    endGroup();
    return found;
}

TEST(Cp932LiteralTest, SourceCheckFindsLiteralsWithoutTheSuffix) {
    // UTF-8 (u8), so that this file passes the check itself.
    const std::string source(
        reinterpret_cast<const char*>(u8R"src(
        Show("エラー"_sj);  // "コメント" and /* "注" */ are no literals
        Show("ok", u8"ユーティーエフ", U"ユ", L"ワイド", R"(raw)");
        Show("エラー");
        Show("長い"
             "文"_sj, 1'000, 'x');
        Show("長い"
             "文");
        Show(R"(生)"
    )src"));
    EXPECT_EQ(UnconvertedLiterals("f", source), (std::vector<std::string>{"f:4", "f:7", "f:9"}));
}

// The folders whose code runs in or on the game, where texts are CP932.
TEST(Cp932LiteralTest, EveryJapaneseLiteralOfTheGameHasTheSuffix) {
    const std::filesystem::path root = VX_SOURCE_DIR;
    std::vector<std::string> found;
    for (const char* folder : {"engine", "core", "script", "screens", "bench", "fuzz",
                               "tests/engine", "tests/core", "tests/script", "tests/screens"}) {
        if (!std::filesystem::exists(root / folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const auto here =
                UnconvertedLiterals(entry.path().lexically_relative(root).string(), text.str());
            found.insert(found.end(), here.begin(), here.end());
        }
    }
    EXPECT_TRUE(found.empty()) << "Japanese literals without _sj (they would stay UTF-8):\n"
                               << ::testing::PrintToString(found);
}

}  // namespace
