// The bytes of an FPK archive, shared by the reader (CFPK) and the packer (tools/lib/FpkWriter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fpk {

// Header word: up to kMaxOldCount it is the entry count of an old-layout archive; above it the
// low 24 bits are the count and the high bits are switches.
constexpr uint32_t kMaxOldCount = 0x00FFFFFF;
constexpr uint32_t kCountMask = 0x00FFFFFF;
constexpr uint32_t kNewLayoutBit = 0x01000000;   // any bit above the count makes a new layout
constexpr uint32_t kScrambledBit = 0x80000000;   // index XOR-ed with the key, sorted by hash
constexpr uint32_t kLongRecordBit = 0x20000000;  // 272-byte index records

constexpr size_t kOldRecordSize = 32;
constexpr size_t kShortRecordSize = 36;
constexpr size_t kLongRecordSize = 272;
constexpr size_t kShortNameSize = 24;
constexpr size_t kLongNameSize = 260;
constexpr size_t kTrailerSize = 8;  // u32 key, u32 index offset

// Entry flags: the low 4 bits give the kind; other values let the data's magic decide.
constexpr uint16_t kKindMask = 15;
constexpr uint16_t kFlagStored = 1;
constexpr uint16_t kFlagZlc2 = 2;
constexpr uint16_t kFlagRle0 = 3;

constexpr std::string_view kZlc2Magic = "ZLC2";
constexpr std::string_view kRle0Magic = "RLE0";
constexpr size_t kZlc2HeaderSize = 8;   // magic, u32 unpacked size
constexpr size_t kRle0HeaderSize = 24;  // magic, reserved, packed, unpacked, method, reserved
constexpr size_t kRle0PackedSizeAt = 8;
constexpr size_t kRle0UnpackedSizeAt = 12;
constexpr size_t kRle0MethodAt = 16;
constexpr uint32_t kRle0MethodStored = 1;
constexpr uint32_t kRle0MethodRuns = 3;

// ZLC2: groups of a flag byte (most significant bit first) and 8 items; a set bit is a
// two-byte back reference into a 4096-byte window that starts out as zeros.
constexpr size_t kZlc2Window = 4096;
constexpr size_t kZlc2MinMatch = 3;
constexpr size_t kZlc2MaxMatch = 18;

// RLE0 method 3: control byte c, count n = c & 63 (0 means 64), c >> 6 the operation.
constexpr unsigned kRle0CountMask = 63;
constexpr size_t kRle0MaxCount = 64;

// The index's name hash: the name cut to 24 bytes, 'a'-'z' capitalised wherever they stand
// (trail bytes of double-byte characters too), the first 23 bytes summed as signed bytes
// weighted by position + 1, modulo 65536. The name has '\' separators already.
inline uint16_t HashName(std::string_view name) {
    uint32_t sum = 0;
    size_t n = name.size() < kShortNameSize - 1 ? name.size() : kShortNameSize - 1;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(name[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)) *
                                     static_cast<int32_t>(i + 1));
    }
    return static_cast<uint16_t>(sum);
}

}  // namespace fpk
