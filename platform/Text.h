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

// Invalid or truncated input becomes U+FFFD in the output; the conversion never fails. Host
// bytes that a game string carries (see HostPathToGame) come out as the characters they spell,
// each byte that is not UTF-8 as U+FFFD: a path is spelled as the host shows it.
std::string Cp932ToUtf8(std::string_view cp932);
std::u32string Cp932ToUtf32(std::string_view cp932);
// Characters without a CP932 form become '?'.
std::string Utf8ToCp932(std::string_view utf8);
// The code points of UTF-8 text; false (and `out` empty) when it is not well-formed UTF-8.
bool Utf8ToUtf32(std::string_view utf8, std::u32string& out);

// A host path is bytes, not text: it may hold characters CP932 lacks, a backslash, or bytes
// that are not UTF-8. HostPathToGame carries it in a game string that GamePathToHost turns back
// into the same bytes. Each character that CP932 spells and gives back unchanged becomes its
// CP932 code, as Utf8ToCp932 makes it; every other byte becomes one of the double-byte codes
// CP932 leaves unassigned: 0x85 0x80+n for byte 0x80+n, 0x86 0x80+n for byte 0xC0+n (n < 64),
// and 0x85 0xC0 for a backslash. Their trail bytes are never ASCII, so no separator, letter or
// digit can be read into them. The result depends on the bytes alone, so a path stored in a
// file reads back the same in any later run.
std::string HostPathToGame(std::string_view hostPath);
// The host path a game path names: '\' and '/' both become '/', carried bytes are given back,
// and every other character is spelled in UTF-8 (U+FFFD for what CP932 does not define).
std::string GamePathToHost(std::string_view gamePath);

// The Unicode code point of one CP932 character (one or two bytes), U+FFFD when it has none.
char32_t Cp932CharToUtf32(uint16_t code);

}  // namespace platform
