/*
 * Builds a small test movie with libavformat and libavcodec. WriteTestMovie opens a muxer and up
 * to one picture and one sound stream through OpenStream and the Configure functions, encodes all
 * pictures, then all sound, and returns the file's bytes. EncodePictures and EncodeSound make
 * frames and pass each one to WritePackets, which drains the encoder into the muxer; a null frame
 * flushes the encoder. The output goes through a temporary file that is read back and deleted.
 */
#include "tools/lib/MovieWriter.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace tools {

namespace {

struct Stream {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
};

// A null frame flushes the encoder, and the loop below then ends at AVERROR_EOF after the last
// buffered packets.
bool WritePackets(AVFormatContext* format, Stream& s, const AVFrame* frame) {
    if (avcodec_send_frame(s.codec, frame) < 0) return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    for (;;) {
        int result = avcodec_receive_packet(s.codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        if (result < 0) {
            ok = false;
            break;
        }
        // Packets come stamped in the codec's time base, and writing the header may change the
        // stream's time base, so each packet is rescaled.
        av_packet_rescale_ts(packet, s.codec->time_base, s.stream->time_base);
        packet->stream_index = s.stream->index;
        // A failed write marks the result false, but draining continues so no packet is left in
        // the encoder.
        if (av_interleaved_write_frame(format, packet) < 0) ok = false;
    }
    av_packet_free(&packet);
    return ok;
}

bool OpenStream(AVFormatContext* format, AVCodecID id, Stream& s,
                void (*configure)(AVCodecContext*, const MovieSpec&), const MovieSpec& spec) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return false;
    s.codec = avcodec_alloc_context3(codec);
    s.stream = avformat_new_stream(format, nullptr);
    // On failure, the codec context left in `s` is freed by the caller.
    if (!s.codec || !s.stream) return false;
    configure(s.codec, spec);
    // This must be set before avcodec_open2, so the encoder puts its headers in extradata for
    // muxers that ask for them.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s.codec, codec, nullptr) < 0) return false;
    // The muxer starts from the codec's time base.
    s.stream->time_base = s.codec->time_base;
    return avcodec_parameters_from_context(s.stream->codecpar, s.codec) >= 0;
}

void ConfigureVideo(AVCodecContext* c, const MovieSpec& spec) {
    c->width = spec.width;
    c->height = spec.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, spec.fps};
    c->framerate = AVRational{spec.fps, 1};
    // A key picture comes at least every five pictures.
    c->gop_size = 5;
    c->bit_rate = 400000;
}

void ConfigureAudio(AVCodecContext* c, const MovieSpec& spec) {
    c->sample_rate = spec.audioRate;
    c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    // Uses the encoder's first listed sample format, or interleaved 16-bit when none is listed.
    // EncodeSound writes only planar float or interleaved 16-bit.
    c->sample_fmt = c->codec->sample_fmts ? c->codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->time_base = AVRational{1, spec.audioRate};
    c->bit_rate = 64000;
}

bool EncodePictures(AVFormatContext* format, Stream& s, const MovieSpec& spec) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    bool ok = av_frame_get_buffer(frame, 0) >= 0;
    for (size_t i = 0; ok && i < spec.frameColors.size(); ++i) {
        ok = av_frame_make_writable(frame) >= 0;
        const uint32_t rgb = spec.frameColors[i];
        const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        // BT.601, limited range: what the decoder's conversion turns back into RGB.
        const int y = static_cast<int>(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
        const int u = static_cast<int>(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
        const int v = static_cast<int>(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
        for (int row = 0; row < spec.height; ++row)
            std::memset(frame->data[0] + row * frame->linesize[0], y, spec.width);
        // Chroma planes are half size, rounded up: a 64×48 picture has 32×24 chroma.
        for (int row = 0; row < (spec.height + 1) / 2; ++row) {
            std::memset(frame->data[1] + row * frame->linesize[1], u, (spec.width + 1) / 2);
            std::memset(frame->data[2] + row * frame->linesize[2], v, (spec.width + 1) / 2);
        }
        // pts counts pictures, matching the 1/fps time base.
        frame->pts = static_cast<int64_t>(i);
        ok = ok && WritePackets(format, s, frame);
    }
    av_frame_free(&frame);
    return ok && WritePackets(format, s, nullptr);
}

bool EncodeSound(AVFormatContext* format, Stream& s, const MovieSpec& spec) {
    // An encoder without a fixed frame size reports 0, and 1152 samples per frame are used then.
    const int frameSize = s.codec->frame_size > 0 ? s.codec->frame_size : 1152;
    // 1.5 s at 22050 Hz is 33075 samples, sent as 29 frames of 1152; the last frame runs past the
    // total and continues the tone.
    const int64_t total = static_cast<int64_t>(spec.audioSeconds * spec.audioRate);
    AVFrame* frame = av_frame_alloc();
    frame->format = s.codec->sample_fmt;
    frame->nb_samples = frameSize;
    av_channel_layout_copy(&frame->ch_layout, &s.codec->ch_layout);
    frame->sample_rate = spec.audioRate;
    bool ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int64_t at = 0; ok && at < total; at += frameSize) {
        ok = av_frame_make_writable(frame) >= 0;
        for (int i = 0; i < frameSize; ++i) {
            double value =
                0.5 * std::sin(2 * M_PI * 440.0 * static_cast<double>(at + i) / spec.audioRate);
            for (int ch = 0; ch < 2; ++ch) {
                if (frame->format == AV_SAMPLE_FMT_FLTP) {
                    reinterpret_cast<float*>(frame->data[ch])[i] = static_cast<float>(value);
                } else {  // interleaved 16-bit
                    reinterpret_cast<int16_t*>(frame->data[0])[i * 2 + ch] =
                        static_cast<int16_t>(value * 32767);
                }
            }
        }
        // pts counts samples, matching the 1/audioRate time base.
        frame->pts = at;
        ok = ok && WritePackets(format, s, frame);
    }
    av_frame_free(&frame);
    return ok && WritePackets(format, s, nullptr);
}

}  // namespace

bool WriteTestMovie(const MovieSpec& spec, std::vector<uint8_t>& out) {
    out.clear();
    const bool asf = spec.format == MovieFormat::Asf;
    // Sets libav's log level for the whole process, not just for this movie.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, asf ? "asf" : "mpeg", nullptr) < 0)
        return false;
    Stream video, audio;
    bool ok = true;
    if (!spec.frameColors.empty())
        ok = OpenStream(format, asf ? AV_CODEC_ID_WMV2 : AV_CODEC_ID_MPEG1VIDEO, video,
                        ConfigureVideo, spec);
    if (ok && spec.audioSeconds > 0)
        ok = OpenStream(format, asf ? AV_CODEC_ID_WMAV2 : AV_CODEC_ID_MP2, audio, ConfigureAudio,
                        spec);
    // The ASF muxer writes a complete header only when it can seek back: through a file.
    char path[] = "/tmp/vxmovieXXXXXX";
    const int fd = mkstemp(path);
    // mkstemp creates the file and fills in the X's. The descriptor is closed because avio_open
    // opens the file again by name.
    if (fd < 0)
        ok = false;
    else
        close(fd);
    ok = ok && avio_open(&format->pb, path, AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(format, nullptr) >= 0;
    // The interleaving muxer orders packets by time, so writing all pictures before all sound
    // still mixes them.
    if (ok && video.codec) ok = EncodePictures(format, video, spec);
    if (ok && audio.codec) ok = EncodeSound(format, audio, spec);
    if (ok) ok = av_write_trailer(format) >= 0;
    if (format->pb) avio_closep(&format->pb);
    // The temporary file is removed whenever it was created, even on failure; its bytes are read
    // only on success.
    if (fd >= 0) {
        if (ok) {
            std::ifstream file(path, std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        std::remove(path);
    }
    avcodec_free_context(&video.codec);
    avcodec_free_context(&audio.codec);
    avformat_free_context(format);
    // An empty file counts as a failure.
    return ok && !out.empty();
}

}  // namespace tools
