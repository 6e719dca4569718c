// Line and blank handling shared by the screens' text files (specialscene.txt, logo.conf).
#pragma once

#include <string_view>

inline constexpr std::string_view kBlanks = " \t\r\n";

inline std::string_view TrimBlanks(std::string_view s) {
    size_t start = s.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return {};
    size_t end = s.find_last_not_of(kBlanks);
    return s.substr(start, end - start + 1);
}

// One pair of surrounding double quotes removed.
inline std::string_view Unquote(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// ASCII case only: the files are Shift-JIS, whose trail bytes must not change.
inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Calls f with each line (split at LF; a CR before it stays for the caller's trim).
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        f(text.substr(pos, end - pos));
        pos = end + 1;
    }
}
