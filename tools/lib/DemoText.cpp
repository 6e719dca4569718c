/*
 * Splits a description text into numbered lines of words and reads single words as numbers.
 * Callers run the split first, then pass its words to the two number readers.
 */
#include "tools/lib/DemoText.h"

#include <cstdlib>

namespace tools {

bool SplitDemoLines(std::string_view text, std::vector<DemoLine>& lines, std::string& error) {
    int number = 0;
    size_t pos = 0;
    // The loop runs once past the last newline, so a final line without a trailing newline is
    // still read. An empty text, or one that ends in '\n', yields a blank last line, which adds no
    // entry.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Blank and comment lines still count, so "a\n\nb" gives lines numbered 1 and 3.
        ++number;
        DemoLine out{number, {}};
        size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#' && out.words.empty()) {
                break;
            } else if (c == '"') {
                const size_t close = line.find('"', i + 1);
                if (close == std::string_view::npos) {
                    error = "line " + std::to_string(number) + ": unclosed quote";
                    return false;
                }
                // A closing quote ends the word at once: "ab"cd gives ab and cd, and "" gives an
                // empty word.
                out.words.emplace_back(line.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                size_t j = i;
                while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
                out.words.emplace_back(line.substr(i, j - i));
                i = j;
            }
        }
        if (!out.words.empty()) lines.push_back(std::move(out));
    }
    // Lines are appended to `lines` without clearing it, and on an unclosed quote the lines found
    // earlier stay in it.
    return true;
}

bool ParseDemoInt(const std::string& word, long& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    // "0x" on its own is read in base 10, stops at 'x' and fails.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    value = std::strtol(word.c_str(), &end, hex ? 16 : 10);
    // Succeeds only when strtol consumed every character, so "12a" fails.
    return end && *end == '\0';
}

bool ParseDemoDouble(const std::string& word, double& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end && *end == '\0';
}

}  // namespace tools
