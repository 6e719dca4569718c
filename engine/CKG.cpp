/*
 * Reads a KG entry: a header of magic, width, height and packed size, a table of one little-endian
 * u32 row offset per row, then the packed rows. Every size is checked against the entry's length,
 * and every row is checked with kg::CheckRow before anything is kept. The members therefore change
 * only when the whole picture is good, and GetRowOffset answers from the kept table.
 */
#include "engine/CKG.h"

#include <vector>

#include "engine/ByteReader.h"
#include "engine/CFPK.h"
#include "engine/KgFormat.h"

CKG::CKG() = default;

CKG::~CKG() {
    Release();
}

void CKG::Release() {
    m_width = 0;
    m_height = 0;
    m_data = {};
    m_rowOffsets.reset();
    m_packedSize = 0;
}

bool CKG::Load(const char* file, const char* archive) {
    Release();
    CFPK fpk;
    if (!fpk.Create(archive)) return false;
    if (!fpk.Open(file)) return false;

    uint8_t header[kg::kHeaderSize];
    if (fpk.Read(header, sizeof header) != static_cast<int>(sizeof header)) return false;
    ByteReader r(header, sizeof header);
    std::string_view magic;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t packedSize = 0;
    r.ReadFixedString(4, magic);
    r.ReadU16LE(width);
    r.ReadU16LE(height);
    r.ReadU32LE(packedSize);
    if (magic != kg::kMagic || width == 0 || height == 0 || packedSize == 0) return false;
    // The sizes are data: nothing is allocated for more than the entry can hold.
    const uint64_t tableBytes = uint64_t{4} * height;
    if (kg::kHeaderSize + tableBytes + packedSize > static_cast<uint64_t>(fpk.GetFileSize()))
        return false;

    std::vector<uint8_t> table(tableBytes);
    if (fpk.Read(table.data(), static_cast<int>(table.size())) != static_cast<int>(table.size()))
        return false;
    // The read fills only the first packedSize bytes; the kSpareBytes after them stay zero.
    platform::ZeroedArray<uint8_t> data(size_t{packedSize} + kg::kSpareBytes);
    if (fpk.Read(data.data(), static_cast<int>(packedSize)) != static_cast<int>(packedSize))
        return false;
    auto rows = std::make_unique<uint32_t[]>(height);
    for (uint32_t i = 0; i < height; ++i) {
        // Row i's offset is bytes 4*i to 4*i+3 of the table: row 2 reads bytes 8 to 11.
        rows[i] = ByteReader::LoadU32LE(table.data() + 4 * i);
        // A row that leaves the packed data or does not end at the width is refused here, so
        // that unpacking needs no checks of its own.
        if (!kg::CheckRow(data.data(), packedSize, rows[i], width)) return false;
    }
    fpk.Close();
    fpk.Delete();

    // The members are set only here, so a failed Load leaves the picture released.
    m_width = width;
    m_height = height;
    m_data = std::move(data);
    m_rowOffsets = std::move(rows);
    m_packedSize = packedSize;
    return true;
}

uint32_t CKG::GetRowOffset(int row) const {
    // Row 0 may also return 0, so 0 alone does not tell a missing picture from the first row.
    if (!m_rowOffsets || row < 0 || row >= m_height) return 0;
    return m_rowOffsets[row];
}
