// One entry of an FPK archive as the byte stream a movie is decoded from; the reads come from
// the decoding thread, the open and close from the main thread.
#pragma once

#include <cstdint>

#include "engine/CFPK.h"
#include "platform/Thread.h"
#include "platform/media/MediaDecoder.h"

class CMemStream : public platform::MediaInput {
public:
    // The entry of the archive; false (and no archive held) when either cannot be opened.
    bool Open(const char* entry, const char* archive);
    void Close();

    // S_FALSE (1) for a position outside the entry, else S_OK (0).
    int32_t SetPointer(int64_t position);
    // At most `bytes` from the read position; `read` gets the count. S_OK.
    int32_t Read(uint8_t* buffer, int32_t bytes, bool cancel, int32_t* read);
    int64_t Size() override { return m_size; }
    int32_t Alignment() const { return 1; }
    void Lock() { m_lock.Enter(); }
    void Unlock() { m_lock.Leave(); }

    // The decoder's view of the same stream.
    int Read(uint8_t* buffer, int length) override;
    bool Seek(int64_t position) override { return SetPointer(position) == 0; }

    uint32_t OpenTime() const { return m_openTime; }

private:
    platform::CriticalSection m_lock;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint32_t m_openTime = 0;
    CFPK m_archive;
};

// The movie player's stream over archive entries (one for the whole program).
CMemStream& MovieStream();
