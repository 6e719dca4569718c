/*
 * Checks the log writer end to end: lines written before the log is opened or after it is closed
 * are dropped, and lines written while it is open get a 22-character time stamp in front. A line
 * that is too long is cut. The test reads the file back in binary and splits it at the first
 * newline, so the first line is compared without its newline and the second with it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

#include "FpkTestUtil.h"
#include "engine/Cp932Literal.h"
#include "engine/LogLine.h"

namespace {

// Whether the line starts with a time stamp "YYYY-MM-DD hh:mm:ss : " (digits where the Y..s are).
bool HasTimeStamp(const std::string& line) {
    // Each 'd' stands for one digit, and every other character must match exactly. The pattern is
    // 22 characters long, which is why the messages are compared from substr(22).
    const std::string pattern = "dddd-dd-dd dd:dd:dd : ";
    if (line.size() < pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        if (pattern[i] == 'd' ? !digit : line[i] != pattern[i]) return false;
    }
    return true;
}

class LogLineTest : public ScratchFolderTest {};

}  // namespace

TEST_F(LogLineTest, WritesTimeStampedLinesOnlyWhileTheLogIsOpen) {
    // Nothing is open yet, so this line must not appear in the file.
    WriteLogLine("nowhere");  // closed: nothing happens
    ASSERT_TRUE(OpenLogStream("engine.log"));
    WriteLogLine("SST::Parse Warning 空の項目がありました"_sj);
    WriteLogLine(std::string(300, 'x').c_str());
    CloseLogStream();
    WriteLogLine("after close");

    std::ifstream in("engine.log", std::ios::binary);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    const size_t firstEnd = log.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    const std::string first = log.substr(0, firstEnd);
    const std::string second = log.substr(firstEnd + 1);
    EXPECT_TRUE(HasTimeStamp(first)) << first;
    EXPECT_EQ(first.substr(22), "SST::Parse Warning 空の項目がありました"_sj);
    EXPECT_TRUE(HasTimeStamp(second)) << second;
    // 22 stamp bytes plus 233 'x' make the 255, so 67 of the 300 'x' are dropped, and the newline
    // still follows.
    EXPECT_EQ(second.substr(22), std::string(233, 'x') + "\n");  // the line holds 255 bytes
}
