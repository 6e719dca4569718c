// One entry of "movie.fpk" as the byte stream of the movie-CG reader.
#pragma once

#include <cstdint>

#include "engine/CFPK.h"
#include "platform/media/MediaDecoder.h"

class CFPKStream : public platform::MediaInput {
public:
    // S_OK (0), or E_FAIL when the archive or the entry cannot be opened.
    int32_t Open(const char* entry);
    // The entry size; E_UNEXPECTED for an empty entry.
    int32_t Stat(int64_t* size) const;

    int Read(uint8_t* buffer, int length) override;
    bool Seek(int64_t position) override;
    int64_t Size() override { return m_size; }

private:
    CFPK m_archive;
    int64_t m_size = 0;
};
