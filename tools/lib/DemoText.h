// Line helpers shared by the demo builder's description files (pictures, sounds): words split at
// blanks, "double-quoted" words kept whole, '#' lines are comments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct DemoLine {
    int number = 0;  // 1-based line number in the file
    std::vector<std::string> words;
};

// The non-empty, non-comment lines of a text; false with `error` set on an unclosed quote.
bool SplitDemoLines(std::string_view text, std::vector<DemoLine>& lines, std::string& error);
// A whole decimal or 0x-hexadecimal number; false when the word is not one.
bool ParseDemoInt(const std::string& word, long& value);
bool ParseDemoDouble(const std::string& word, double& value);

}  // namespace tools
