/*
 * Encodes PCM into an Ogg Vorbis file held in memory. The three Vorbis header packets are flushed
 * onto their own pages first. The PCM then goes in as blocks of 1024 frames, and AppendPage adds
 * each finished page until the end-of-stream page.
 */
#include "tools/lib/OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <ctime>

namespace {

void AppendPage(const ogg_page& page, std::vector<uint8_t>& out) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(uint32_t rate, uint16_t channels,
                                     std::span<const uint8_t> pcm16, float quality) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Zero channels is rejected before libvorbisenc sees it, and any failure returns an empty
    // vector.
    if (channels == 0 ||
        vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);  // a fixed serial number keeps the files reproducible

    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) AppendPage(page, out);

    const size_t frameBytes = 2u * channels;
    // A trailing partial frame is dropped: in stereo, 10 bytes give 2 frames.
    const size_t frames = pcm16.size() / frameBytes;
    constexpr size_t kBlock = 1024;
    bool eos = false;
    for (size_t done = 0; !eos;) {
        size_t n = std::min(kBlock, frames - done);
        if (n == 0) {
            // Writing 0 samples marks the end of input, and the loop then runs until a page
            // flagged end-of-stream comes out. Empty PCM takes this path at once.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                for (uint16_t c = 0; c < channels; ++c) {
                    size_t at = (done + i) * frameBytes + c * 2u;
                    // Two little-endian bytes make a signed sample, scaled by 32768 into -1..1, so
                    // -32768 becomes -1.0.
                    auto s = static_cast<int16_t>(pcm16[at] | (pcm16[at + 1] << 8));
                    buffer[c][i] = s / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    AppendPage(page, out);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}
