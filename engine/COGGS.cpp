#include "engine/COGGS.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/CFPK.h"
#include "engine/COGG.h"

using namespace platform;

COGGS::~COGGS() = default;

bool COGGS::Load(CDSObj* device, const char* entry, const char* archive) {
    CFPK reader;
    Release();
    if (!reader.Create(archive) || !reader.Open(entry)) return false;
    OggVorbis_File stream{};
    if (ov_open_callbacks(&reader, &stream, nullptr, 0, COGG::kUnlockedCallbacks) < 0) return false;
    bool ok = false;
    if (COGG::StreamFormat(stream, m_format)) {
        // The length comes from the last page's granule position: a damaged file can claim
        // any length, so it is held to what a sound buffer can take before allocating.
        const ogg_int64_t frames = ov_pcm_total(&stream, -1);
        const ogg_int64_t bytes = frames * m_format.nBlockAlign;
        if (frames > 0 && bytes <= static_cast<ogg_int64_t>(DSBSIZE_MAX)) {
            const auto size = static_cast<size_t>(bytes);
            std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
            size_t filled = 0;
            int section = 0;
            while (filled < size) {
                long n = ov_read(&stream, reinterpret_cast<char*>(block.get() + filled),
                                 static_cast<int>(size - filled), 0, 2, 1, &section);
                if (n <= 0) break;
                filled += static_cast<size_t>(n);
            }
            std::memset(block.get() + filled, 0, size - filled);
            ok = CreateBuffer(device, &m_format, static_cast<uint32_t>(bytes)) && m_buffer;
            // A buffer that cannot be locked stays silent; the sound still counts as loaded.
            if (ok) WriteBuffer(0, m_buffer->GetSize(), block.get(), m_buffer->GetSize());
        }
    }
    ov_clear(&stream);  // closes the entry and the archive through the close callback
    if (!ok) Release();
    return ok;
}
