#include "platform/Text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// iconv descriptors are costly to open and not thread-safe, so each thread keeps its own.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as possible; on a bad sequence, appends `replacement` and skips the
    // number of input bytes `skip` gives for it.
    template <typename Skip>
    std::string Run(std::string_view in, std::string_view replacement, Skip skip) {
        std::string out;
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 4 + 16);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        while (srcLeft > 0) {
            size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                size_t used = static_cast<size_t>(dst - out.data());
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = out.size() - used;
                continue;
            }
            // EILSEQ or EINVAL: one bad byte (or a truncated character at the end).
            size_t used = static_cast<size_t>(dst - out.data());
            if (dstLeft < replacement.size()) {
                out.resize(out.size() * 2 + replacement.size());
                dst = out.data() + used;
                dstLeft = out.size() - used;
            }
            for (char c : replacement) {
                *dst++ = c;
                --dstLeft;
            }
            size_t n = std::min(srcLeft, skip(static_cast<uint8_t>(*src)));
            src += n;
            srcLeft -= n;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(static_cast<size_t>(dst - out.data()));
        return out;
    }

    // The whole input converted, or false when any of it has no form on the other side.
    bool Exact(std::string_view in, std::string& out) {
        bool whole = m_cd != reinterpret_cast<iconv_t>(-1);
        out = Run(in, {}, [&](uint8_t) {
            whole = false;
            return in.size();
        });
        return whole;
    }

private:
    iconv_t m_cd;
};

Converter& ToUtf8() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}
Converter& ToUtf32() {
    thread_local Converter c("UTF-32LE", "CP932");
    return c;
}
Converter& FromUtf8() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
constexpr std::string_view kUtf32LeReplacement{"\xFD\xFF\x00\x00", 4};

size_t SkipOne(uint8_t) {
    return 1;
}

// Length of the UTF-8 sequence that begins with `c` (1 for a stray byte).
size_t Utf8SequenceLength(uint8_t c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 6) return 2;
    if ((c >> 4) == 14) return 3;
    if ((c >> 3) == 30) return 4;
    return 1;
}

// The host byte carried by the double-byte code (lead, trail), or -1 for any other code.
int CarriedByte(uint8_t lead, uint8_t trail) {
    if ((lead == 0x85 || lead == 0x86) && trail >= 0x80 && trail <= 0xBF)
        return (lead == 0x85 ? 0x80 : 0xC0) + (trail - 0x80);
    if (lead == 0x85 && trail == 0xC0) return '\\';
    return -1;
}

void AppendCarried(std::string& out, uint8_t byte) {
    if (byte == '\\') {
        out += "\x85\xC0";
        return;
    }
    out += static_cast<char>(byte < 0xC0 ? 0x85 : 0x86);
    out += static_cast<char>(0x80 + (byte & 0x3F));
}

// Length of the well-formed UTF-8 character at the start of `s`, 0 when there is none (a stray
// or missing continuation, an overlong form, a surrogate, beyond U+10FFFF).
size_t Utf8CharLength(std::string_view s) {
    if (s.empty()) return 0;
    const auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t c = at(0);
    if (c < 0x80) return 1;
    size_t n;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n || at(1) < low || at(1) > high) return 0;
    for (size_t i = 2; i < n; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    return n;
}

// Walks a game string in order: runs of ordinary CP932 go to `text`, carried host bytes to
// `byte`. Characters are taken whole, so a trail byte is never read as a lead.
template <typename Text, typename Byte>
void ForEachPart(std::string_view game, Text text, Byte byte) {
    // Game text carries none: it is taken whole without the walk.
    if (!std::memchr(game.data(), 0x85, game.size()) &&
        !std::memchr(game.data(), 0x86, game.size())) {
        if (!game.empty()) text(game);
        return;
    }
    size_t start = 0;
    size_t i = 0;
    while (i < game.size()) {
        const auto lead = static_cast<uint8_t>(game[i]);
        if (!IsLeadByte(lead) || i + 1 == game.size()) {
            ++i;
            continue;
        }
        const int carried = CarriedByte(lead, static_cast<uint8_t>(game[i + 1]));
        if (carried >= 0) {
            if (i > start) text(game.substr(start, i - start));
            byte(static_cast<uint8_t>(carried));
            start = i + 2;
        }
        i += 2;
    }
    if (start < game.size()) text(game.substr(start));
}

// Host bytes as UTF-8 for a person to read: each byte outside a well-formed character becomes
// U+FFFD, as file managers show such names.
std::string Readable(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const size_t n = Utf8CharLength(bytes);
        out += n == 0 ? kUtf8Replacement : bytes.substr(0, n);
        bytes.remove_prefix(n == 0 ? 1 : n);
    }
    return out;
}

// Walks a game string for a person to read: runs of CP932 go to `text`, each run of carried host
// bytes to `readable` as UTF-8.
template <typename Text, typename ReadableBytes>
void ForEachReadablePart(std::string_view game, Text text, ReadableBytes readable) {
    std::string carried;
    const auto flush = [&] {
        if (carried.empty()) return;
        readable(Readable(carried));
        carried.clear();
    };
    ForEachPart(
        game,
        [&](std::string_view run) {
            flush();
            text(run);
        },
        [&](uint8_t byte) { carried += static_cast<char>(byte); });
    flush();
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    ForEachReadablePart(
        cp932, [&](std::string_view text) { out += ToUtf8().Run(text, kUtf8Replacement, SkipOne); },
        [&](const std::string& readable) { out += readable; });
    return out;
}

std::string HostPathToGame(std::string_view hostPath) {
    std::string game;
    std::string back;
    // Most paths are ASCII or Japanese and come through whole.
    if (hostPath.find('\\') == std::string_view::npos && FromUtf8().Exact(hostPath, game) &&
        ToUtf8().Exact(game, back) && back == hostPath)
        return game;
    game.clear();
    std::string code;
    while (!hostPath.empty()) {
        const auto c = static_cast<uint8_t>(hostPath[0]);
        const size_t n = Utf8CharLength(hostPath);
        const std::string_view character = hostPath.substr(0, n == 0 ? 1 : n);
        if (c < 0x80 && c != '\\') {
            game += static_cast<char>(c);
        } else if (n > 1 && FromUtf8().Exact(character, code) && ToUtf8().Exact(code, back) &&
                   back == character) {
            game += code;
        } else {
            for (char b : character) AppendCarried(game, static_cast<uint8_t>(b));
        }
        hostPath.remove_prefix(character.size());
    }
    return game;
}

std::string GamePathToHost(std::string_view gamePath) {
    std::string host;
    ForEachPart(
        gamePath,
        [&](std::string_view text) {
            // Converted first, so that a 0x5C trail byte is never taken for a separator.
            std::string utf8 = ToUtf8().Run(text, kUtf8Replacement, SkipOne);
            std::replace(utf8.begin(), utf8.end(), '\\', '/');
            host += utf8;
        },
        [&](uint8_t byte) { host += static_cast<char>(byte); });
    return host;
}

std::u32string Cp932ToUtf32(std::string_view cp932) {
    std::u32string out;
    ForEachReadablePart(
        cp932,
        [&](std::string_view text) {
            const std::string bytes = ToUtf32().Run(text, kUtf32LeReplacement, SkipOne);
            const size_t at = out.size();
            out.resize(at + bytes.size() / 4);
            const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
            for (char32_t* c = out.data() + at; c != out.data() + out.size(); ++c, b += 4)
                *c = static_cast<char32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                           (static_cast<uint32_t>(b[3]) << 24));
        },
        [&](const std::string& readable) {
            std::u32string code;
            Utf8ToUtf32(readable, code);
            out += code;
        });
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    return FromUtf8().Run(utf8, "?", Utf8SequenceLength);
}

bool Utf8ToUtf32(std::string_view utf8, std::u32string& out) {
    out.clear();
    while (!utf8.empty()) {
        const size_t n = Utf8CharLength(utf8);
        if (n == 0) {
            out.clear();
            return false;
        }
        static constexpr uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        char32_t c = static_cast<uint8_t>(utf8[0]) & kLeadBits[n];
        for (size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<uint8_t>(utf8[i]) & 0x3F);
        out += c;
        utf8.remove_prefix(n);
    }
    return true;
}

char32_t Cp932CharToUtf32(uint16_t code) {
    char bytes[2];
    std::string_view in;
    if (code > 0xFF) {
        bytes[0] = static_cast<char>(code >> 8);
        bytes[1] = static_cast<char>(code & 0xFF);
        in = std::string_view(bytes, 2);
    } else {
        bytes[0] = static_cast<char>(code);
        in = std::string_view(bytes, 1);
    }
    std::u32string s = Cp932ToUtf32(in);
    return s.size() == 1 ? s[0] : U'\uFFFD';
}

}  // namespace platform
