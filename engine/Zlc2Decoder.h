// ZLC2 entries of an FPK archive: a stream of flagged groups read from the archive file and
// decoded a block at a time into a buffer whose 4096-byte window lies in front of the block.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/File.h"

class Zlc2Decoder {
public:
    // The file stands at the first byte of the stream; it must outlive the decoding.
    bool Start(platform::File& file);
    // Fills block[0, capacity - 24) as far as the input goes, reading the window from the
    // fpk::kZlc2Window bytes in front of block; the bytes decoded.
    int DecodeBlock(uint8_t* block, int capacity);
    void Release();

private:
    int FillInput();

    platform::File* m_file = nullptr;
    std::unique_ptr<uint8_t[]> m_input;
    int m_inputPos = 0;
    int m_inputFill = 0;
    uint8_t m_flags = 0;
    uint8_t m_mask = 0;
};
