#include "platform/Text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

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

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    return ToUtf8().Run(cp932, kUtf8Replacement, SkipOne);
}

std::u32string Cp932ToUtf32(std::string_view cp932) {
    std::string bytes = ToUtf32().Run(cp932, kUtf32LeReplacement, SkipOne);
    std::u32string out(bytes.size() / 4, U'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + i * 4);
        out[i] = static_cast<char32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                       (static_cast<uint32_t>(b[3]) << 24));
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    return FromUtf8().Run(utf8, "?", Utf8SequenceLength);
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
