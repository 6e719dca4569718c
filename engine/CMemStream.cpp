/*
 * Serves one archive entry to the movie decoder as a byte stream with a tracked position. Every
 * call holds m_lock, so the decoding thread's reads never interleave with the main thread's open,
 * close or seek. MovieStream hands out the one shared instance.
 */
#include "engine/CMemStream.h"

#include <algorithm>
#include <mutex>

#include "platform/Time.h"

bool CMemStream::Open(const char* entry, const char* archive) {
    std::lock_guard lock(m_lock);
    if (!m_archive.Create(archive)) return false;
    // A null entry is refused only after Create, so the archive is deleted again.
    if (!entry || !m_archive.Open(entry)) {
        m_archive.Delete();
        return false;
    }
    m_size = m_archive.GetFileSize();
    m_position = 0;
    m_openTime = platform::timeGetTime();
    return true;
}

void CMemStream::Close() {
    std::lock_guard lock(m_lock);
    m_archive.Close();
    m_archive.Delete();
    m_size = 0;
    m_position = 0;
}

int32_t CMemStream::SetPointer(int64_t position) {
    std::lock_guard lock(m_lock);
    // The end itself (position equal to the size) is accepted.
    if (position < 0 || position > m_size) return 1;
    m_position = position;
    m_archive.Seek(0, static_cast<int>(static_cast<uint32_t>(position)));
    return 0;
}

int32_t CMemStream::Read(uint8_t* buffer, int32_t bytes, bool, int32_t* read) {
    std::lock_guard lock(m_lock);
    // Clamped to what is left: with 100 bytes left, a 4,096-byte request reads 100; at the end, or
    // for a negative request, it reads 0.
    int64_t n = std::clamp<int64_t>(std::min<int64_t>(bytes, m_size - m_position), 0, INT32_MAX);
    int got = n > 0 ? m_archive.Read(buffer, static_cast<int>(n)) : 0;
    // A failed archive read counts as zero bytes, and the call still returns 0.
    if (got < 0) got = 0;
    m_position += got;
    if (read) *read = got;
    return 0;
}

int CMemStream::Read(uint8_t* buffer, int length) {
    int32_t read = 0;
    // The result code is always 0, so only the count is passed on.
    Read(buffer, length, false, &read);
    return read;
}

CMemStream& MovieStream() {
    // Never destroyed: players owned by static objects still close it at exit.
    static CMemStream* stream = new CMemStream;
    return *stream;
}
