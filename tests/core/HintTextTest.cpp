/*
 * Checks ReadHintFile and ReadHintText against hint.txt inside data.fpk in the scratch folder. A
 * null buffer asks for the file's size. A buffer gets at most its size in bytes from the start,
 * and the call returns that count. A missing archive or entry gives 0 and empty text.
 */
#include <gtest/gtest.h>

#include "core/AddonTestUtil.h"
#include "core/HintText.h"
#include "engine/Cp932Literal.h"

class HintTextTest : public ScratchFolderTest {};

TEST_F(HintTextTest, ReadsTheSizeAPartOrTheWholeText) {
    const std::string hint = "slExit=終了\r\nslCopy=コピー\r\n"_sj;
    WriteArchive("data.fpk", {{"hint.txt", hint}});
    EXPECT_EQ(ReadHintFile(nullptr, 0), static_cast<int>(hint.size()));
    char buffer[8] = {};
    EXPECT_EQ(ReadHintFile(buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "slExit");
    char whole[256] = {};
    EXPECT_EQ(ReadHintFile(whole, sizeof whole), static_cast<int>(hint.size()));
    EXPECT_EQ(ReadHintText().GetString(), hint);
}

TEST_F(HintTextTest, AMissingFileGivesNothing) {
    char buffer[8];
    EXPECT_EQ(ReadHintFile(nullptr, 0), 0);
    EXPECT_EQ(ReadHintFile(buffer, sizeof buffer), 0);
    EXPECT_TRUE(ReadHintText().IsEmpty());
    WriteArchive("data.fpk", {{"other.txt", "x"}});
    EXPECT_EQ(ReadHintFile(nullptr, 0), 0);
    EXPECT_TRUE(ReadHintText().IsEmpty());
}
