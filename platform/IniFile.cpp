#include "platform/IniFile.h"

#include <vector>

#include "platform/File.h"
#include "platform/Text.h"

namespace platform {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters match in either case; the trail byte of a double-byte character must match
// exactly, since it may fall in the ASCII letter range.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (IsLeadByte(a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// One line of the file: [begin, end) is its text without the line break.
struct Line {
    size_t begin;
    size_t end;
    size_t next;  // start of the following line
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        if (end > pos && text[end - 1] == '\r') --end;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

// The section name of a "[name]" line, or false for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[') return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = TrimBlanks(line.substr(1, close - 1));
    return true;
}

// The key and value of a "key=value" line, or false for a comment or a line without '='.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';') return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimBlanks(line.substr(0, eq));
    value = TrimBlanks(line.substr(eq + 1));
    return true;
}

struct Lookup {
    bool sectionFound = false;
    size_t insertAt = 0;  // after the last non-empty line of the section
    bool keyFound = false;
    size_t keyLine = 0;
    std::string_view keyName;
    std::string_view value;
};

// Finds the key in the first section of that name.
Lookup Find(std::string_view text, const std::vector<Line>& lines, std::string_view section,
            std::string_view key) {
    Lookup r;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
        std::string_view name;
        if (SectionName(line, name)) {
            if (inSection) break;
            inSection = EqualNoCase(name, section);
            if (inSection) {
                r.sectionFound = true;
                r.insertAt = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (!TrimBlanks(line).empty()) r.insertAt = i + 1;
        std::string_view k, v;
        if (KeyValue(line, k, v) && EqualNoCase(k, key)) {
            r.keyFound = true;
            r.keyLine = i;
            r.keyName = k;
            r.value = v;
            break;
        }
    }
    return r;
}

// The game's ini files hold a few dozen short keys, a few kilobytes. Each key read goes through
// the whole file, so a larger file is not read at all: it counts as missing.
constexpr int64_t kMaxIniFile = 64 << 10;

std::string ReadText(std::string_view path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, kMaxIniFile)) return {};
    return std::string(bytes.begin(), bytes.end());
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view path,
                                    size_t bufferSize) {
    std::string text = ReadText(path);
    Lookup r = Find(text, SplitLines(text), section, key);
    std::string_view value;
    if (r.keyFound) {
        value = Unquote(r.value);
    } else {
        value = defaultValue;
        while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    }
    if (bufferSize == 0) return {};
    return std::string(value.substr(0, bufferSize - 1));
}

int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                             std::string_view path) {
    std::string text = ReadText(path);
    Lookup r = Find(text, SplitLines(text), section, key);
    if (!r.keyFound) return defaultValue;
    std::string_view v = Unquote(r.value);
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    uint32_t n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        n = n * 10u + static_cast<uint32_t>(v[i] - '0');  // a number past 32 bits wraps around
    return static_cast<int32_t>(negative ? 0u - n : n);
}

bool HasPrivateProfileKey(std::string_view section, std::string_view key, std::string_view path) {
    std::string text = ReadText(path);
    return Find(text, SplitLines(text), section, key).keyFound;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view path) {
    std::vector<uint8_t> bytes;
    // Written over a file it could not read, the other lines would be lost.
    if (!ReadWholeFile(path, bytes, kMaxIniFile) && FileExists(path)) return false;
    const std::string text(bytes.begin(), bytes.end());
    std::vector<Line> lines = SplitLines(text);
    // New lines follow the file's own line breaks; a new file gets CR LF.
    size_t firstLf = text.find('\n');
    std::string eol = (firstLf != std::string::npos && (firstLf == 0 || text[firstLf - 1] != '\r'))
                          ? "\n"
                          : "\r\n";
    Lookup r = Find(text, lines, section, key);
    std::string out;
    if (r.keyFound) {
        const Line& l = lines[r.keyLine];
        size_t keyBegin = static_cast<size_t>(r.keyName.data() - text.data());
        out = text.substr(0, l.begin);
        out.append(text, keyBegin, r.keyName.size());
        out += '=';
        out += value;
        out.append(text, l.end, std::string::npos);
    } else if (r.sectionFound) {
        size_t at = r.insertAt < lines.size() ? lines[r.insertAt].begin : text.size();
        out = text.substr(0, at);
        if (!out.empty() && out.back() != '\n') out += eol;
        out.append(key).append("=").append(value).append(eol);
        out.append(text, at, std::string::npos);
    } else {
        out = text;
        if (!out.empty() && out.back() != '\n') out += eol;
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(value).append(eol);
    }
    return WriteWholeFileAtomic(path, out.data(), out.size());
}

}  // namespace platform
