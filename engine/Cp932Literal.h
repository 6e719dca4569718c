// The game's texts are CP932 (Shift-JIS) byte for byte, but compilers write narrow literals in
// UTF-8 (clang knows no other execution character set). A literal with Japanese in it is
// therefore written with the suffix _sj,
//     ShowSystemError("システムエラー"_sj);
// and becomes its CP932 bytes while compiling: an array of char with static storage, like the
// literal itself, NULs included, so it serves as a printf format, in tables and comparisons,
// and under sizeof. A character without a CP932 code, or bad UTF-8, stops the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "engine/Cp932Table.h"

namespace cp932 {

// The CP932 code of `c` (one byte below 0x100, else lead << 8 | trail); -1 when it has none.
constexpr int32_t Encode(char32_t c) {
    if (c < 0x80) return int32_t(c);
    size_t low = 0, high = std::size(kCp932Table);
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const char32_t key = kCp932Table[middle] >> 16;
        if (key == c) return int32_t(kCp932Table[middle] & 0xFFFF);
        if (key < c)
            low = middle + 1;
        else
            high = middle;
    }
    return -1;
}

// The literal's UTF-8 bytes as a template argument.
template <size_t N>
struct Utf8Literal {
    char text[N];
    consteval Utf8Literal(const char (&literal)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
};

// Not constexpr: reaching one of these while compiling is the error the compiler reports.
void LiteralHasBadUtf8();
void LiteralHasCharacterWithoutCp932Code();

// Converts the N bytes of `text` and gives each CP932 byte to `put`.
template <size_t N, typename Put>
consteval void Convert(const char (&text)[N], Put put) {
    for (size_t i = 0; i < N;) {
        const uint8_t lead = uint8_t(text[i]);
        const size_t length = lead < 0x80       ? 1
                              : lead >> 5 == 6  ? 2
                              : lead >> 4 == 14 ? 3
                              : lead >> 3 == 30 ? 4
                                                : 0;
        if (length == 0 || i + length > N) LiteralHasBadUtf8();
        char32_t c = lead & (0xFF >> (length == 1 ? 0 : length + 1));
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if (next >> 6 != 2) LiteralHasBadUtf8();
            c = c << 6 | (next & 0x3F);
        }
        i += length;
        const int32_t code = Encode(c);
        if (code < 0) LiteralHasCharacterWithoutCp932Code();
        if (code >= 0x100) put(char(code >> 8));
        put(char(code & 0xFF));
    }
}

template <Utf8Literal S>
consteval size_t ConvertedSize() {
    size_t size = 0;
    Convert(S.text, [&](char) { ++size; });
    return size;
}

template <size_t N>
struct Bytes {
    char text[N];
};

template <Utf8Literal S>
consteval Bytes<ConvertedSize<S>()> ConvertedBytes() {
    Bytes<ConvertedSize<S>()> bytes{};
    size_t size = 0;
    Convert(S.text, [&](char c) { bytes.text[size++] = c; });
    return bytes;
}

template <Utf8Literal S>
inline constexpr Bytes<ConvertedSize<S>()> kConverted = ConvertedBytes<S>();

}  // namespace cp932

template <cp932::Utf8Literal S>
consteval const auto& operator""_sj() {
    return cp932::kConverted<S>.text;
}
