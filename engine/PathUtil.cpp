/*
 * Path and string helpers that respect double-byte characters: separators and delimiters are
 * looked for only in bytes that are not the trail of a lead byte. Each path result goes through
 * Store, which writes the whole text with its terminator or leaves an empty string, never a
 * cut-off path.
 */
#include "engine/PathUtil.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/File.h"
#include "platform/Text.h"

namespace {

// A lead byte before the terminator makes a two-byte character. A lead byte at the end counts
// alone, so the scan never steps over the terminator.
int CharLength(const char* p) {
    return (platform::IsLeadByte(p[0]) && p[1] != 0) ? 2 : 1;
}

// Offset of the last single-byte `ch` (never a trail byte), or npos.
size_t FindLastChar(std::string_view text, char ch) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < text.size();) {
        const bool lead = platform::IsLeadByte(text[i]) && i + 1 < text.size();
        if (!lead && text[i] == ch) found = i;
        i += lead ? 2 : 1;
    }
    return found;
}

// Writes the text into out when it fits with its terminator, else leaves out empty.
char* Store(char* out, size_t outSize, std::string_view text) {
    // With no room at all, nothing is written. A text of exactly outSize bytes leaves no space for
    // the terminator and is rejected; for example, outSize 8 takes at most 7 characters.
    if (outSize == 0) return out;
    if (text.size() >= outSize) {
        out[0] = 0;
        return out;
    }
    if (!text.empty()) memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    return out;
}

}  // namespace

char* JoinPath(char* out, size_t outSize, const char* folder, const char* file) {
    if (!out) return nullptr;
    std::string_view dir = folder ? folder : "";
    std::string_view name = file ? file : "";
    // One trailing separator is dropped from the folder and one leading separator from the file,
    // so "a\" and "\b" join as "a\b". An empty folder returns the file part alone.
    if (!dir.empty() && FindLastChar(dir, '\\') == dir.size() - 1) dir.remove_suffix(1);
    if (!name.empty() && name[0] == '\\') name.remove_prefix(1);
    if (dir.empty()) return Store(out, outSize, name);
    std::string joined(dir);
    joined += '\\';
    joined += name;
    return Store(out, outSize, joined);
}

char* GetFileExtension(const char* path, char* out, size_t outSize) {
    if (!out) return nullptr;
    std::string_view text = path ? path : "";
    // The file name follows the drive and the last folder separator.
    if (text.size() >= 2 && text[1] == ':' && !platform::IsLeadByte(text[0])) text.remove_prefix(2);
    const size_t backslash = FindLastChar(text, '\\');
    const size_t slash = FindLastChar(text, '/');
    size_t nameStart = 0;
    if (backslash != std::string_view::npos) nameStart = backslash + 1;
    // Whichever separator comes last starts the name, so a dot in a folder name is never taken.
    // The extension keeps its dot, as in ".txt", and a name without a dot gives an empty string.
    if (slash != std::string_view::npos && slash + 1 > nameStart) nameStart = slash + 1;
    const std::string_view name = text.substr(nameStart);
    const size_t dot = FindLastChar(name, '.');
    return Store(out, outSize,
                 dot == std::string_view::npos ? std::string_view() : name.substr(dot));
}

bool CreateDirectoryRecursive(const char* path) {
    if (!path || !*path) return false;
    // A directory that exists or was just made passes at once. On failure, the parent up to the
    // last separator is built first and the directory is tried again, where only a fresh creation
    // counts.
    if (platform::CreateDirectory(path) != platform::CreateDirResult::Failed) return true;
    const std::string_view text(path);
    const size_t backslash = FindLastChar(text, '\\');
    if (backslash == std::string_view::npos) return false;
    if (!CreateDirectoryRecursive(std::string(text.substr(0, backslash)).c_str())) return false;
    return platform::CreateDirectory(path) == platform::CreateDirResult::Created;
}

int SplitString(const char* text, char delimiter, std::vector<StringSpan>* list) {
    if (!text || !list) return 0;
    list->clear();
    int start = 0;
    int pos = 0;
    // Delimiters match only single-byte characters, and each one ends a span. So "a,,b" gives
    // three spans with an empty middle one, and an empty text gives one empty span.
    while (text[pos]) {
        if (text[pos] == delimiter) {
            list->push_back({start, pos - start});
            start = ++pos;
        } else {
            pos += CharLength(text + pos);
        }
    }
    // The text after the last delimiter forms the final span.
    list->push_back({start, pos - start});
    return static_cast<int>(list->size());
}

char* CopySpan(char* out, size_t outSize, const char* text, const StringSpan& span) {
    if (!out) return nullptr;
    if (!text || span.start < 0 || span.length < 0) return Store(out, outSize, {});
    // Never past the text's terminator, whatever the span says.
    const size_t end = static_cast<size_t>(span.start) + static_cast<size_t>(span.length);
    // strnlen stops at the terminator or at the span's end, whichever comes first. A span starting
    // past the terminator gives an empty result, and one running past it is cut short.
    const size_t available = strnlen(text, end);
    if (available < static_cast<size_t>(span.start)) return Store(out, outSize, {});
    return Store(out, outSize, std::string_view(text + span.start, available - span.start));
}
