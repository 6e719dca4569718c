#include "engine/COGGS.h"

#include <cstring>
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
    const vorbis_info* info = ov_info(&stream, -1);
    if (info && info->channels >= 1 && info->channels <= 2 && info->rate > 0) {
        m_format = WAVEFORMATEX{};
        m_format.wFormatTag = WAVE_FORMAT_PCM;
        m_format.nChannels = static_cast<uint16_t>(info->channels);
        m_format.nSamplesPerSec = static_cast<uint32_t>(info->rate);
        m_format.wBitsPerSample = 16;
        m_format.nBlockAlign = static_cast<uint16_t>(m_format.nChannels * 2);
        m_format.nAvgBytesPerSec = m_format.nSamplesPerSec * m_format.nBlockAlign;
        // The length comes from the last page's granule position: a damaged file can claim
        // any length, so it is held to what a sound buffer can take before allocating.
        const ogg_int64_t frames = ov_pcm_total(&stream, -1);
        const ogg_int64_t bytes = frames * m_format.nBlockAlign;
        if (frames > 0 && bytes <= static_cast<ogg_int64_t>(DSBSIZE_MAX)) {
            std::vector<uint8_t> block(static_cast<size_t>(bytes), 0);
            int section = 0;
            for (size_t filled = 0; filled < block.size();) {
                long n = ov_read(&stream, reinterpret_cast<char*>(block.data() + filled),
                                 static_cast<int>(block.size() - filled), 0, 2, 1, &section);
                if (n <= 0) break;
                filled += static_cast<size_t>(n);
            }
            ok = CreateBuffer(device, &m_format, static_cast<uint32_t>(bytes)) && m_buffer;
            // A buffer that cannot be locked stays silent; the sound still counts as loaded.
            if (ok) WriteBuffer(0, m_buffer->GetSize(), block.data(), m_buffer->GetSize());
        }
    }
    ov_clear(&stream);  // closes the entry and the archive through the close callback
    if (!ok) Release();
    return ok;
}
