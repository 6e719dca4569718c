// One KG picture held in its stored form: the packed rows and the table of where each starts.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ZeroedBuffer.h"

class CKG {
public:
    CKG();
    virtual ~CKG();
    CKG(const CKG&) = delete;
    CKG& operator=(const CKG&) = delete;

    // Reads the KG entry `file` from the archive `archive` (an empty archive reads a loose file).
    bool Load(const char* file, const char* archive);
    // Where row `row` starts in the packed data; 0 without a picture or outside the rows.
    uint32_t GetRowOffset(int row) const;
    void Release();

    uint16_t GetWidth() const { return m_width; }
    uint16_t GetHeight() const { return m_height; }
    // The packed rows; every row lies inside them and fills exactly the width.
    const uint8_t* GetData() const { return m_data.data(); }
    uint32_t GetPackedSize() const { return m_packedSize; }

private:
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    platform::ZeroedArray<uint8_t> m_data;  // packed size + 32 spare bytes (zero)
    std::unique_ptr<uint32_t[]> m_rowOffsets;
    uint32_t m_packedSize = 0;
};
