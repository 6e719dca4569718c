/*
 * Scans a byte source for a RIFF WAVE form and takes out its format and data chunks. Two sources
 * feed the scan: an archive entry, which knows its size only when the archive reports one, and a
 * span in memory. A file-local Scanner wraps the source and counts the bytes it consumes, so the
 * data chunk's offset is known without the source reporting a position. ReadContents grows the
 * output in steps while reading, so a claimed size beyond the file's end fails when the bytes run
 * out.
 */
#include "engine/RiffScanner.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/ByteReader.h"
#include "engine/CFPK.h"

namespace {

// Packs four characters with the first in the low byte, so a tag equals the little-endian word
// ReadU32 loads from the file.
constexpr uint32_t FourCC(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

constexpr uint32_t kRiff = FourCC("RIFF");
constexpr uint32_t kWave = FourCC("WAVE");
constexpr uint32_t kFmt = FourCC("fmt ");
constexpr uint32_t kData = FourCC("data");

// Reads a chunk's contents in steps, so that a size larger than the file fails at its end
// instead of allocating the whole claimed size first.
bool ReadContents(RiffSource& source, uint32_t size, std::vector<uint8_t>& out) {
    constexpr uint32_t kStep = 1 << 20;
    out.clear();
    while (out.size() < size) {
        size_t at = out.size();
        // The smaller of one step and what remains: a 2,500,000-byte chunk reads 1,048,576,
        // 1,048,576, then 402,848 bytes. A size of 0 reads nothing and succeeds.
        uint32_t n = std::min<uint32_t>(kStep, size - static_cast<uint32_t>(at));
        out.resize(at + n);
        if (source.Read(out.data() + at, static_cast<int>(n)) != static_cast<int>(n)) return false;
    }
    return true;
}

// The offset moves only when a read or skip succeeds, so it always equals the bytes consumed.
class Scanner {
public:
    explicit Scanner(RiffSource& source) : m_source(source) {}

    bool ReadU32(uint32_t& value) {
        uint8_t b[4];
        if (m_source.Read(b, 4) != 4) return false;
        m_offset += 4;
        value = ByteReader::LoadU32LE(b);
        return true;
    }
    bool Skip(uint32_t bytes) {
        if (!m_source.Skip(bytes)) return false;
        m_offset += bytes;
        return true;
    }
    bool Read(uint32_t bytes, std::vector<uint8_t>& out) {
        if (!ReadContents(m_source, bytes, out)) return false;
        m_offset += bytes;
        return true;
    }
    int64_t Offset() const { return m_offset; }

private:
    RiffSource& m_source;
    int64_t m_offset = 0;
};

}  // namespace

FpkRiffSource::FpkRiffSource(CFPK& archive) : m_archive(archive), m_size(archive.GetFileSize()) {}

int FpkRiffSource::Read(void* buffer, int length) {
    int n = m_archive.Read(buffer, length);
    // Zero or negative results leave the position unchanged.
    if (n > 0) m_position += n;
    return n;
}

bool FpkRiffSource::Skip(uint32_t bytes) {
    // A known size refuses a skip past the end. A size of 0 lets the archive's Seek decide.
    if (m_size > 0 && m_position + bytes > m_size) return false;
    // Seek takes an int offset.
    if (bytes > static_cast<uint32_t>(std::numeric_limits<int>::max())) return false;
    if (!m_archive.Seek(1, static_cast<int>(bytes))) return false;
    m_position += bytes;
    return true;
}

int MemoryRiffSource::Read(void* buffer, int length) {
    if (length <= 0) return 0;
    // Clamped to the bytes left; at the end it reads 0.
    size_t n = std::min(static_cast<size_t>(length), m_bytes.size() - m_position);
    if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return static_cast<int>(n);
}

bool MemoryRiffSource::Skip(uint32_t bytes) {
    // Compared with the bytes left, so position plus skip cannot overflow.
    if (bytes > m_bytes.size() - m_position) return false;
    m_position += bytes;
    return true;
}

bool ScanRiffWave(RiffSource& source, bool readData, RiffWave& wave) {
    wave = RiffWave{};
    Scanner s(source);
    constexpr uint32_t kMaxChunk = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    for (;;) {
        uint32_t word = 0;
        if (!s.ReadU32(word)) return false;
        // Words are read four bytes at a time, so a "RIFF" tag is found only at a multiple of four
        // from the start.
        if (word != kRiff) continue;
        uint32_t size = 0, form = 0;
        if (!s.ReadU32(size) || !s.ReadU32(form)) return false;
        if (form != kWave) {
            // A form's size counts its type word; a size below 4 has nothing to skip.
            if (size > 4 && !s.Skip(size - 4)) return false;
            continue;
        }
        // An extra "fmt " chunk before "data" overwrites the format. The scan stops as soon as
        // both chunks are held.
        while (!(wave.hasFormat && wave.hasData)) {
            uint32_t id = 0, chunkSize = 0;
            if (!s.ReadU32(id) || !s.ReadU32(chunkSize)) return false;
            // The 2 GB limit keeps sizes within the int that Read takes and within dataSize.
            if (chunkSize > kMaxChunk) return false;
            if (id == kFmt) {
                if (!s.Read(chunkSize, wave.format)) return false;
                wave.hasFormat = true;
            } else if (id == kData) {
                if (s.Offset() > kMaxChunk) return false;
                // The offset after the chunk header. In a plain file with a 16-byte format that is
                // 12 + 8 + 16 + 8 = 44.
                wave.dataOffset = static_cast<int32_t>(s.Offset());
                wave.dataSize = static_cast<int32_t>(chunkSize);
                if (readData ? !s.Read(chunkSize, wave.data) : !s.Skip(chunkSize)) return false;
                wave.hasData = true;
            } else if (!s.Skip(chunkSize)) {
                return false;
            }
        }
        return true;
    }
}
