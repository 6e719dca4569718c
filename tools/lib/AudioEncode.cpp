/*
 * Encodes 16-bit little-endian PCM with a libavcodec encoder chosen by WAVE format tag, and fills
 * a WAV format block to match. EncodeWaveData opens the codec and feeds it frames of frame_size
 * samples. Drain collects the packets after every frame and once more after the final flush. The
 * fixed format fields and the extra bytes come last: a fixed MPEG layer-3 block for MP3, or for
 * ADPCM the encoder's extradata or its frame size.
 */
#include "tools/lib/AudioEncode.h"

#include <algorithm>
#include <memory>

#include "engine/ByteWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace {

constexpr int kMp3BitRate = 128000;

// One deleter type has an overload for each libav object, so each unique_ptr below frees its
// object with the matching libav function on every early return.
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Pulls packets until the encoder wants more input (EAGAIN) or has finished (EOF), appending each
// packet's bytes to data; any other negative code is a failure.
bool Drain(AVCodecContext* ctx, AVPacket* packet, std::vector<uint8_t>& data) {
    for (;;) {
        int rc = avcodec_receive_packet(ctx, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        data.insert(data.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
}

}  // namespace

bool EncodeWaveData(uint16_t formatTag, uint32_t rate, uint16_t channels,
                    std::span<const uint8_t> pcm16, platform::WaveFormat& format,
                    std::vector<uint8_t>& data) {
    const char* name = formatTag == platform::WAVE_FORMAT_ADPCM        ? "adpcm_ms"
                       : formatTag == platform::WAVE_FORMAT_IMA_ADPCM  ? "adpcm_ima_wav"
                       : formatTag == platform::WAVE_FORMAT_MPEGLAYER3 ? "libmp3lame"
                                                                       : nullptr;
    const AVCodec* codec = name ? avcodec_find_encoder_by_name(name) : nullptr;
    // Only mono and stereo are accepted, and an unknown tag leaves name null, so it fails here
    // too.
    if (!codec || channels < 1 || channels > 2) return false;
    std::unique_ptr<AVCodecContext, CodecDeleter> ctx(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, CodecDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, CodecDeleter> packet(av_packet_alloc());
    if (!ctx || !frame || !packet) return false;
    ctx->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&ctx->ch_layout, channels);
    bool mp3 = formatTag == platform::WAVE_FORMAT_MPEGLAYER3;
    // The MS ADPCM encoder gets interleaved samples and the other two get planar ones; the copy
    // loop below writes whichever layout is set.
    ctx->sample_fmt =
        mp3 ? AV_SAMPLE_FMT_S16P
            : (formatTag == platform::WAVE_FORMAT_ADPCM ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P);
    if (mp3) ctx->bit_rate = kMp3BitRate;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;

    const bool planar = av_sample_fmt_is_planar(ctx->sample_fmt);
    const int frameSize = ctx->frame_size;
    // Each frame is one sample per channel at two bytes each: 4000 bytes of stereo make 1000
    // frames, and a trailing odd byte is ignored.
    const size_t frames = pcm16.size() / (2u * channels);
    data.clear();
    for (size_t done = 0; done < frames;) {
        // ADPCM blocks are whole: the last one is padded with silence.
        int n = static_cast<int>(std::min<size_t>(frameSize, frames - done));
        // MP3 takes a short final frame as it is, while an ADPCM frame always has frameSize
        // samples: with frameSize 500 and 1200 frames, the blocks carry 500, 500 and 200 samples,
        // the last one plus 300 of silence.
        frame->nb_samples = mp3 ? n : frameSize;
        frame->format = ctx->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0 || av_frame_make_writable(frame.get()) < 0)
            return false;
        for (int i = 0; i < frame->nb_samples; ++i) {
            for (int c = 0; c < channels; ++c) {
                int16_t s = 0;
                if (i < n) {
                    size_t at = ((done + i) * channels + c) * 2;
                    s = static_cast<int16_t>(pcm16[at] | (pcm16[at + 1] << 8));
                }
                if (planar)
                    reinterpret_cast<int16_t*>(frame->extended_data[c])[i] = s;
                else
                    reinterpret_cast<int16_t*>(frame->extended_data[0])[i * channels + c] = s;
            }
        }
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0) return false;
        av_frame_unref(frame.get());
        if (!Drain(ctx.get(), packet.get(), data)) return false;
        done += n;
    }
    // A null frame flushes the encoder, and this last drain collects the packets it still held.
    if (avcodec_send_frame(ctx.get(), nullptr) < 0 || !Drain(ctx.get(), packet.get(), data))
        return false;

    format = platform::WaveFormat{};
    auto& w = format.wfx;
    w.wFormatTag = formatTag;
    w.nChannels = channels;
    w.nSamplesPerSec = rate;
    ByteWriter extra;
    if (mp3) {
        // MPEG layer-3 format: id 1, padding flags 2 (off), nominal frame size, one frame per
        // block, the encoder's delay.
        uint16_t blockSize = static_cast<uint16_t>(144 * kMp3BitRate / static_cast<int>(rate));
        w.nAvgBytesPerSec = kMp3BitRate / 8;
        w.nBlockAlign = 1;
        w.wBitsPerSample = 0;
        extra.U16LE(1);
        extra.U32LE(2);
        extra.U16LE(blockSize);
        extra.U16LE(1);
        extra.U16LE(1393);
    } else {
        w.nBlockAlign = static_cast<uint16_t>(ctx->block_align);
        w.wBitsPerSample = 4;
        // Widened to 64 bits before the multiplication; for example rate 8000, block align 256 and
        // frame size 505 give 8000 × 256 / 505 = 4055 bytes a second.
        w.nAvgBytesPerSec =
            static_cast<uint32_t>(static_cast<uint64_t>(rate) * w.nBlockAlign / frameSize);
        if (ctx->extradata_size > 0)
            extra.Bytes(ctx->extradata, static_cast<size_t>(ctx->extradata_size));
        else
            extra.U16LE(static_cast<uint16_t>(frameSize));
    }
    format.extra = extra.Bytes();
    w.cbSize = static_cast<uint16_t>(format.extra.size());
    return true;
}
