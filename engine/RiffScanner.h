// Finds the "fmt " and "data" chunks of a RIFF WAVE file read front to back: words up to the
// first "RIFF", other forms skipped, then chunk headers until both chunks are held.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class CFPK;

// Where the bytes come from. Skip moves forward and fails past the end.
class RiffSource {
public:
    virtual ~RiffSource() = default;
    virtual int Read(void* buffer, int length) = 0;
    virtual bool Skip(uint32_t bytes) = 0;
};

// An open archive entry.
class FpkRiffSource : public RiffSource {
public:
    explicit FpkRiffSource(CFPK& archive);
    int Read(void* buffer, int length) override;
    bool Skip(uint32_t bytes) override;

private:
    CFPK& m_archive;
    int64_t m_position = 0;
    int64_t m_size;  // 0 when the reader does not know it
};

// Bytes in memory.
class MemoryRiffSource : public RiffSource {
public:
    explicit MemoryRiffSource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    int Read(void* buffer, int length) override;
    bool Skip(uint32_t bytes) override;

private:
    std::span<const uint8_t> m_bytes;
    size_t m_position = 0;
};

struct RiffWave {
    std::vector<uint8_t> format;  // the "fmt " chunk's contents
    std::vector<uint8_t> data;    // the "data" chunk's contents, when read
    int32_t dataOffset = 0;       // offset of the first data byte from the source start
    int32_t dataSize = 0;
    bool hasFormat = false;
    bool hasData = false;
};

// Scans until both chunks are found; `readData` reads the data contents, otherwise they are
// skipped and only their place is kept. No pad byte is skipped after an odd-sized chunk.
// False on a short read, a failed skip, or a chunk larger than 2 GB.
bool ScanRiffWave(RiffSource& source, bool readData, RiffWave& wave);
