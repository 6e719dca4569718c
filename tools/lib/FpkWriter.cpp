/*
 * Builds an FPK archive in memory. Add encodes an entry's bytes with EncodeFpkEntry and tags them
 * with FpkFlagsFor, and AddRaw stores the bytes under a backslash name. Build lays out the header,
 * entry data and index according to the options given at construction. Entries keep the order they
 * were added, and Build leaves them unchanged, so it can run any number of times; WriteTo builds
 * and writes in one call.
 */
#include "tools/lib/FpkWriter.h"

#include <algorithm>
#include <numeric>

#include "engine/ByteWriter.h"
#include "engine/FpkFormat.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "tools/lib/Rle0Encoder.h"
#include "tools/lib/Zlc2Encoder.h"

namespace tools {

uint16_t FpkFlagsFor(FpkEntryKind kind) {
    switch (kind) {
        case FpkEntryKind::Stored:
            return fpk::kFlagStored;
        case FpkEntryKind::Zlc2:
            return fpk::kFlagZlc2;
        case FpkEntryKind::Rle0Raw:
        case FpkEntryKind::Rle0Runs:
            return fpk::kFlagRle0;
    }
    // Reached only for a value outside the four kinds.
    return 0;
}

std::vector<uint8_t> EncodeFpkEntry(std::span<const uint8_t> data, FpkEntryKind kind) {
    ByteWriter w;
    const auto size = static_cast<uint32_t>(data.size());
    switch (kind) {
        case FpkEntryKind::Stored:
            w.Bytes(data.data(), data.size());
            break;
        case FpkEntryKind::Zlc2: {
            // ZLC2: magic, the unpacked size as 32-bit little-endian, then the compressed stream.
            w.Bytes(fpk::kZlc2Magic.data(), 4);
            w.U32LE(size);
            std::vector<uint8_t> stream = CompressZlc2Stream(data);
            w.Bytes(stream.data(), stream.size());
            break;
        }
        case FpkEntryKind::Rle0Raw:
        case FpkEntryKind::Rle0Runs: {
            // Rle0Raw writes the data unpacked and marks the method as stored; Rle0Runs packs it
            // first.
            const bool runs = kind == FpkEntryKind::Rle0Runs;
            std::vector<uint8_t> packed =
                runs ? PackRle0Runs(data) : std::vector<uint8_t>(data.begin(), data.end());
            w.Bytes(fpk::kRle0Magic.data(), 4);
            // RLE0 header: magic, then five 32-bit little-endian fields (zero, packed size,
            // unpacked size, method, zero).
            w.U32LE(0);
            w.U32LE(static_cast<uint32_t>(packed.size()));
            w.U32LE(size);
            w.U32LE(runs ? fpk::kRle0MethodRuns : fpk::kRle0MethodStored);
            w.U32LE(0);
            w.Bytes(packed.data(), packed.size());
            break;
        }
    }
    return std::move(w.Bytes());
}

void FpkWriter::Add(std::string_view name, std::span<const uint8_t> data, FpkEntryKind kind) {
    AddRaw(name, EncodeFpkEntry(data, kind), FpkFlagsFor(kind));
}

void FpkWriter::Add(std::string_view name, std::string_view text, FpkEntryKind kind) {
    Add(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), kind);
}

void FpkWriter::AddRaw(std::string_view name, std::vector<uint8_t> bytes, uint16_t flags) {
    std::string archiveName(name);
    // "a/b.kg" is stored as "a\b.kg".
    std::replace(archiveName.begin(), archiveName.end(), '/', '\\');
    m_entries.push_back({std::move(archiveName), std::move(bytes), flags});
}

std::vector<uint8_t> FpkWriter::Build() const {
    // The old layout ignores scrambled and longRecords: no header bits, no sorting, no XOR, and
    // its own record size.
    const bool old = m_options.layout == FpkLayout::Old;
    const auto count = static_cast<uint32_t>(m_entries.size());
    const size_t recordSize = old                     ? fpk::kOldRecordSize
                              : m_options.longRecords ? fpk::kLongRecordSize
                                                      : fpk::kShortRecordSize;
    const size_t nameSize =
        recordSize == fpk::kLongRecordSize ? fpk::kLongNameSize : fpk::kShortNameSize;

    // A scrambled index is sorted by hash; entries of equal hash keep the order they were added.
    std::vector<size_t> order(m_entries.size());
    std::iota(order.begin(), order.end(), 0);
    if (!old && m_options.scrambled)
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return fpk::HashName(m_entries[a].name) < fpk::HashName(m_entries[b].name);
        });

    ByteWriter w;
    // The entry count shares the header word with the layout bits, which are set only in the new
    // layout.
    uint32_t header = count;
    if (!old) {
        header |= fpk::kNewLayoutBit;
        if (m_options.scrambled) header |= fpk::kScrambledBit;
        if (m_options.longRecords) header |= fpk::kLongRecordBit;
    }
    w.U32LE(header);
    const size_t indexAt = w.Size();
    // In the old layout the index follows the header, so its room is zeroed first and entry data
    // starts at 4 + recordSize × count. The records are copied over this room once the offsets are
    // known.
    if (old) w.Zeros(recordSize * count);

    std::vector<uint32_t> offsets(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Offsets follow the order added, not the index order. With hashes 7 and 3 for entries A
        // and B, the index lists B first while A's data still comes first.
        offsets[i] = static_cast<uint32_t>(w.Size());
        w.Bytes(m_entries[i].bytes.data(), m_entries[i].bytes.size());
    }

    ByteWriter index;
    for (size_t i : order) {
        const Entry& e = m_entries[i];
        index.U32LE(offsets[i]);
        index.U32LE(static_cast<uint32_t>(e.bytes.size()));
        // A long name keeps its terminator; a short one may fill all 24 bytes.
        const size_t keep = nameSize == fpk::kLongNameSize ? nameSize - 1 : nameSize;
        // Longer names are cut to `keep` bytes, and FixedString pads every name to nameSize.
        index.FixedString(std::string_view(e.name).substr(0, keep), nameSize);
        if (!old) {
            index.U16LE(fpk::HashName(e.name));
            index.U16LE(e.flags);
        }
    }
    std::vector<uint8_t>& records = index.Bytes();
    if (!old && m_options.scrambled) {
        // Each whole 4-byte word of the index is XOR-ed with the key, low byte first. The key
        // written in the footer stays plain.
        for (size_t p = 0; p + 4 <= records.size(); p += 4)
            for (int b = 0; b < 4; ++b)
                records[p + b] ^= static_cast<uint8_t>(m_options.key >> (8 * b));
    }
    if (old) {
        std::copy(records.begin(), records.end(),
                  w.Bytes().begin() + static_cast<std::ptrdiff_t>(indexAt));
    } else {
        // The new layout ends with the index, then the key and the index's offset as the last
        // eight bytes.
        const auto indexOffset = static_cast<uint32_t>(w.Size());
        w.Bytes(records.data(), records.size());
        w.U32LE(m_options.key);
        w.U32LE(indexOffset);
    }
    return std::move(w.Bytes());
}

bool FpkWriter::WriteTo(std::string_view path) const {
    // The whole archive is built in memory and written in one call, the path first passed through
    // HostPathToGame.
    std::vector<uint8_t> bytes = Build();
    return platform::WriteWholeFileAtomic(platform::HostPathToGame(path), bytes.data(),
                                          bytes.size());
}

}  // namespace tools
