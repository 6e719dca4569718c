// The markup of the message lines: ruby annotations and bracket tags are taken out when a page is
// built; size and alignment codes and inline pictures stay for the drawing. A double-byte
// character is one unit everywhere, so a trail byte that happens to be '[', ']', ':', ';' or '$'
// is never read as markup.
#include <cstring>
#include <string>

#include "core/CTessera.h"
#include "platform/Text.h"

namespace {

constexpr size_t kTagContentMax = 255;
constexpr size_t kRubyTextMax = 255;

// Bytes of the unit at `p` (a double-byte character is 2 unless it is cut by the end).
size_t UnitLength(const char* p) {
    return platform::IsLeadByte(*p) && p[1] != '\0' ? 2 : 1;
}

// The first `ch` (a single-byte character) at or after `p`, skipping double-byte characters;
// null when there is none.
const char* FindChar(const char* p, char ch) {
    while (*p) {
        if (*p == ch) return p;
        p += UnitLength(p);
    }
    return nullptr;
}

// At most `max` bytes of [begin, end), never cutting a double-byte character.
std::string Prefix(const char* begin, const char* end, size_t max) {
    const char* p = begin;
    while (p < end) {
        size_t n = UnitLength(p);
        if (static_cast<size_t>(p - begin) + n > max || p + n > end) break;
        p += n;
    }
    return std::string(begin, p);
}

}  // namespace

void CTessera::RecordRubyTags(int line, const char* text) {
    int32_t column = 0;
    int32_t span = 0;
    bool open = false;
    RubyTag pending;
    for (const char* p = text; *p;) {
        const char c = *p;
        if (c == '[') {
            const char* close = FindChar(p + 1, ']');
            if (!close) return;
            const char* begin = p + 1;
            const bool closing = *begin == '/';
            if (closing) ++begin;
            std::string content = Prefix(begin, close, kTagContentMax);
            if (closing) {
                if (open) {
                    pending.span = span;
                    m_message.rubyTags.push_back(pending);
                    open = false;
                }
            } else if (const char* colon = FindChar(content.c_str(), ':')) {
                // The key before the colon is not used.
                std::string ruby =
                    Prefix(colon + 1, content.c_str() + content.size(), kRubyTextMax);
                pending = RubyTag{};
                pending.annotation = ruby.c_str();
                pending.startColumn = column;
                pending.line = line;
                pending.length = static_cast<int32_t>(ruby.size());
                open = true;
                span = 0;
            }
            p = close + 1;
        } else if (c == '$') {
            if (p[1] == '\0') return;
            column += 2;
            p += 2;
        } else if (c == '&') {
            const char* end = FindChar(p + 1, ';');
            p = end ? end + 1 : p + std::strlen(p);
            column += 2;
            span += 2;
        } else if (platform::IsLeadByte(c)) {
            if (p[1] == '\0') return;
            column += 2;
            span += 2;
            p += 2;
        } else {
            ++column;
            ++span;
            ++p;
        }
    }
}

bool CTessera::SetMessageLine(int line, const CQnString& text) {
    if (line < 0 || line >= kPageLines) return false;
    RecordRubyTags(line, text.GetString());

    std::string stored;
    for (const char* p = text.GetString(); *p;) {
        if (*p == '[') {
            const char* close = FindChar(p + 1, ']');
            if (!close) break;
            p = close + 1;
            continue;
        }
        // A '$' code is one unit as well, so "$[" stays a code.
        size_t n = *p == '$' && p[1] != '\0' ? 2 : UnitLength(p);
        stored.append(p, n);
        p += n;
    }

    bool small = false, medium = false, large = false;
    for (const char* p = stored.c_str(); *p;) {
        if (*p == '$' && p[1] != '\0') {
            small |= p[1] == 'S';
            medium |= p[1] == 'M';
            large |= p[1] == 'L';
            p += 2;
        } else if (*p == '&') {
            const char* end = FindChar(p + 1, ';');
            p = end ? end + 1 : p + std::strlen(p);
        } else {
            p += UnitLength(p);
        }
    }
    int32_t size = kSizeMedium;
    if (large)
        size = kSizeLarge;
    else if (small && !medium)
        size = kSizeSmall;

    m_message.lineSize[line] = size;
    m_message.lines[line] = stored.c_str();
    return true;
}
