// Writes FPK archives in every layout the reader accepts: old layout, new layout with a plain or
// scrambled (and hash-sorted) index of 36- or 272-byte records, and entries stored, ZLC2
// compressed or RLE0 packed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

enum class FpkLayout { Old, New };
enum class FpkEntryKind { Stored, Zlc2, Rle0Raw, Rle0Runs };

struct FpkOptions {
    FpkLayout layout = FpkLayout::New;
    bool scrambled = false;    // index XOR-ed with the key and sorted by name hash
    bool longRecords = false;  // 272-byte index records instead of 36
    uint32_t key = 0x5A3C96E1;
};

// The flags an index record gives an entry of this kind.
uint16_t FpkFlagsFor(FpkEntryKind kind);
// The entry bytes of `data` packed as `kind` (ZLC2 and RLE0 with their headers).
std::vector<uint8_t> EncodeFpkEntry(std::span<const uint8_t> data, FpkEntryKind kind);

class FpkWriter {
public:
    explicit FpkWriter(FpkOptions options = {}) : m_options(options) {}

    // Adds an entry packed as `kind`; '/' in the name becomes '\'.
    void Add(std::string_view name, std::span<const uint8_t> data,
             FpkEntryKind kind = FpkEntryKind::Stored);
    void Add(std::string_view name, std::string_view text,
             FpkEntryKind kind = FpkEntryKind::Stored);
    // Adds entry bytes as they stand with the given index flags (for hand-made cases).
    void AddRaw(std::string_view name, std::vector<uint8_t> bytes, uint16_t flags);
    size_t Count() const { return m_entries.size(); }

    std::vector<uint8_t> Build() const;
    // `path` is the host's, whatever bytes its folders' names hold.
    bool WriteTo(std::string_view path) const;

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> bytes;
        uint16_t flags;
    };
    FpkOptions m_options;
    std::vector<Entry> m_entries;
};

}  // namespace tools
