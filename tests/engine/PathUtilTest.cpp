/*
 * Tests the path and string helpers on CP932 text made with the _sj literal: joining a folder and
 * a file, taking an extension, creating nested folders, splitting on a separator and copying a
 * span. Output buffers start out as "garbage", so a result that leaves a buffer untouched shows up
 * in the compare. Null, empty and too-small inputs are covered in each group.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FpkTestUtil.h"
#include "engine/Cp932Literal.h"
#include "engine/PathUtil.h"

namespace fs = std::filesystem;

TEST(PathUtil, JoinPath) {
    struct Case {
        const char* folder;
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\save\\", "\\system.dat", "C:\\save\\system.dat"},
        {"C:\\save", "system.dat", "C:\\save\\system.dat"},
        {"", "system.dat", "system.dat"},
        {nullptr, "\\system.dat", "system.dat"},
        {"C:\\save", nullptr, "C:\\save\\"},
        {"C:\\save\\\\", "\\\\a", "C:\\save\\\\\\a"},  // only one backslash is dropped on each side
        {"C:\\表"_sj, "a", "C:\\表\\a"_sj},            // 表 ends in 0x5C, which is no separator
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        char out[260] = "garbage";
        // On success JoinPath returns the buffer it was given.
        EXPECT_EQ(JoinPath(out, sizeof out, c.folder, c.file), out);
        EXPECT_STREQ(out, c.expected);
    }
    EXPECT_EQ(JoinPath(nullptr, 0, "a", "b"), nullptr);
    char small[8];
    // "abc" + "\\" + "defg" is 8 characters and needs 9 bytes with the terminator, so the result
    // is empty. "abc\\def" is 7 characters and just fits.
    EXPECT_STREQ(JoinPath(small, sizeof small, "abc", "defg"), "");  // 8 bytes with terminator
    EXPECT_STREQ(JoinPath(small, sizeof small, "abc", "def"), "abc\\def");
}

TEST(PathUtil, GetFileExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\game\\data.fpk", ".fpk"},
        {"a.b\\file", ""},
        {"dir/name.tar.gz", ".gz"},
        {"file.", "."},
        {".hidden", ".hidden"},
        {"noext", ""},
        {"C:.ext", ".ext"},
        {"表.kg"_sj, ".kg"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        char out[16] = "garbage";
        EXPECT_STREQ(GetFileExtension(path, out, sizeof out), expected);
    }
    char out[4];
    // ".long" needs 6 bytes with its terminator but out has 4, so the result is empty.
    EXPECT_STREQ(GetFileExtension("a.long", out, sizeof out), "");
}

namespace {

class PathUtilFolderTest : public ScratchFolderTest {};

}  // namespace

TEST_F(PathUtilFolderTest, CreateDirectoryRecursive) {
    fs::create_directory("a");
    EXPECT_TRUE(CreateDirectoryRecursive("a"));
    EXPECT_TRUE(CreateDirectoryRecursive("a\\b\\c"));
    EXPECT_TRUE(fs::is_directory("a/b/c"));
    EXPECT_TRUE(CreateDirectoryRecursive("A\\B\\表\\d"_sj));  // names in any case
    EXPECT_TRUE(fs::is_directory("a/b/\xE8\xA1\xA8/d"));      // 表 in UTF-8 on disk
    // An absolute path made with backslashes must work as well as a relative one.
    const std::string absolute = m_dir.string() + "\\x\\y";
    EXPECT_TRUE(CreateDirectoryRecursive(absolute.c_str()));
    EXPECT_TRUE(fs::is_directory("x/y"));
    EXPECT_FALSE(CreateDirectoryRecursive(""));
    EXPECT_FALSE(CreateDirectoryRecursive(nullptr));
    std::ofstream("file") << "x";
    // A plain file in the way makes the whole call fail.
    EXPECT_FALSE(CreateDirectoryRecursive("file\\sub"));
}

TEST(PathUtil, SplitStringAndCopySpan) {
    struct Case {
        const char* text;
        // Each span is {offset, length}, as CopySpan's {4, 3} giving "two" from "one,two" shows.
        std::vector<StringSpan> spans;
    };
    const Case cases[] = {
        {"a,,b", {{0, 1}, {2, 0}, {3, 1}}},
        {"", {{0, 0}}},
        {"abc", {{0, 3}}},
        {",", {{0, 0}, {1, 0}}},
        {"表,ソ"_sj, {{0, 2}, {3, 2}}},
        {"x\x81", {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The list starts out non-empty to show that SplitString replaces its contents instead of
        // appending to them.
        std::vector<StringSpan> list{{9, 9}};
        EXPECT_EQ(SplitString(c.text, ',', &list), static_cast<int>(c.spans.size()));
        EXPECT_EQ(list, c.spans);
    }
    // A trail byte 0x5C never splits.
    std::vector<StringSpan> list;
    EXPECT_EQ(SplitString("表\\ソ"_sj, '\\', &list), 2);
    EXPECT_EQ(list, (std::vector<StringSpan>{{0, 2}, {3, 2}}));
    // A null text or a null list gives 0 spans.
    EXPECT_EQ(SplitString(nullptr, ',', &list), 0);
    EXPECT_EQ(SplitString("a", ',', nullptr), 0);

    const char* text = "one,two";
    char out[8] = "garbage";
    EXPECT_STREQ(CopySpan(out, sizeof out, text, {4, 3}), "two");
    EXPECT_STREQ(CopySpan(out, sizeof out, text, {3, 0}), "");
    EXPECT_STREQ(CopySpan(out, sizeof out, text, {4, 50}), "two");  // stops at the terminator
    EXPECT_STREQ(CopySpan(out, sizeof out, text, {50, 1}), "");
    EXPECT_STREQ(CopySpan(out, sizeof out, text, {-1, 2}), "");
    // A 3-byte buffer cannot hold "two" with its terminator, so the result is empty.
    EXPECT_STREQ(CopySpan(out, 3, text, {4, 3}), "");  // does not fit
}
