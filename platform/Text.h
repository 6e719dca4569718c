// Conversions between the game's text encoding (CP932, Shift-JIS) and the host's (UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// True for a CP932 lead byte (0x81-0x9F, 0xE0-0xFC): the byte begins a double-byte character.
constexpr bool IsLeadByte(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
inline bool IsLeadByte(char c) {
    return IsLeadByte(static_cast<uint8_t>(c));
}

// Invalid or truncated input becomes U+FFFD in the output; the conversion never fails.
std::string Cp932ToUtf8(std::string_view cp932);
std::u32string Cp932ToUtf32(std::string_view cp932);
// Characters without a CP932 form become '?'.
std::string Utf8ToCp932(std::string_view utf8);

// The Unicode code point of one CP932 character (one or two bytes), U+FFFD when it has none.
char32_t Cp932CharToUtf32(uint16_t code);

}  // namespace platform
