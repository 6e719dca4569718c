/*
 * Serves one entry of "movie.fpk" as a byte stream. Open re-creates the archive reader and records
 * the entry size, and Read, Seek and Stat then refuse to work while that size is below one, so an
 * unopened or empty entry acts as a failure.
 */
#include "engine/CFPKStream.h"

namespace {
constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kResultUnexpected = static_cast<int32_t>(0x8000FFFFu);
}  // namespace

int32_t CFPKStream::Open(const char* entry) {
    // Closing and deleting first means a second Open always starts from a fresh archive.
    m_archive.Close();
    m_archive.Delete();
    m_size = 0;
    if (!m_archive.Create("movie.fpk")) return kResultFail;
    if (!entry || !m_archive.Open(entry)) {
        m_archive.Delete();
        return kResultFail;
    }
    m_size = m_archive.GetFileSize();
    return 0;
}

int32_t CFPKStream::Stat(int64_t* size) const {
    if (m_size < 1) return kResultUnexpected;
    if (size) *size = m_size;
    return 0;
}

int CFPKStream::Read(uint8_t* buffer, int length) {
    if (m_size < 1) return -1;
    int n = m_archive.Read(buffer, length);
    return n < 0 ? -1 : n;
}

bool CFPKStream::Seek(int64_t position) {
    // The archive reader takes 32-bit offsets, as the entries are.
    return m_size >= 1 && position >= 0 && position <= m_size &&
           m_archive.Seek(0, static_cast<int>(static_cast<uint32_t>(position)));
}
