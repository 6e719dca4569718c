/*
 * Decodes a container whose bytes come from a MediaInput, using the FFmpeg functions that
 * FFmpegLibrary looked up. Open probes the container through two I/O callbacks, ReadPacket and
 * SeekInput, then opens one decoder for the chosen video stream and one for the chosen audio
 * stream. NextVideoFrame and DecodeAudioTrack both pull packets through FeedPacket, so they share
 * one read position, one packet and one frame. DecodeAudioTrack therefore reads through the whole
 * input and ends with a Rewind. Rewind reopens only the container and keeps the decoders. Pictures
 * leave as bottom-up BGR, and times are 100 ns ticks counted from the stream's start.
 */
#include "platform/media/MediaDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/File.h"
#include "platform/media/FFmpegLibrary.h"

namespace platform {

namespace {

// This buffer is handed to avio_alloc_context and belongs to FFmpeg from then on. CloseContainer
// frees whatever m_io->buffer points to at that time, not the pointer allocated here.
constexpr int kIoBufferSize = 32 * 1024;
// Larger pictures are refused: no movie of the game comes near, and a damaged header must not
// make us allocate gigabytes.
constexpr int kMaxDimension = 4096;
// Output times use 100 ns ticks. For example, a timestamp of 90000 in a 1/90000 time base rescales
// to 10,000,000.
constexpr int64_t kTicksPerSecond = 10'000'000;
// Room past each scratch row for the converters' block writes.
constexpr int kConverterSlack = 64;

// Adapts a host File to MediaInput. Seek succeeds only when the File reports landing exactly on
// the requested position.
class FileInput : public MediaInput {
public:
    explicit FileInput(File file) : m_file(std::move(file)) {}
    int Read(uint8_t* buffer, int length) override {
        return static_cast<int>(m_file.Read(buffer, static_cast<size_t>(length)));
    }
    bool Seek(int64_t position) override {
        return m_file.Seek(position, SeekOrigin::Begin) == position;
    }
    int64_t Size() override { return m_file.Size(); }

private:
    File m_file;
};

// Follows FFmpeg's read-callback convention: an error becomes EIO, and the end of the input must
// be reported as AVERROR_EOF rather than as 0 bytes.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    int n = static_cast<MediaInput*>(opaque)->Read(buffer, size);
    if (n < 0) return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : n;
}

// AVSEEK_SIZE asks for the total size without moving. The AVSEEK_FORCE bit is masked off before
// the switch. With an unknown (negative) size, neither the size nor SEEK_END can be answered. For
// example, SEEK_END with offset -10 on a 1000-byte input seeks to 990.
int64_t SeekInput(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<MediaInput*>(opaque);
    int64_t size = input->Size();
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size >= 0 ? size : AVERROR(ENOSYS);
        case SEEK_SET:
            break;
        case SEEK_END:
            if (size < 0) return AVERROR(ENOSYS);
            offset += size;
            break;
        default:
            // FFmpeg turns SEEK_CUR into SEEK_SET before calling here.
            return AVERROR(EINVAL);
    }
    // A target before the start or past a known end is refused without asking the input. A target
    // exactly at the end is allowed.
    if (offset < 0 || (size >= 0 && offset > size)) return AVERROR(EINVAL);
    return input->Seek(offset) ? offset : AVERROR(EIO);
}

// A missing timestamp counts as time 0.
int64_t To100ns(const FFmpegLibrary& av, int64_t value, AVRational base) {
    if (value == AV_NOPTS_VALUE) return 0;
    return av.av_rescale_q(value, base, AVRational{1, static_cast<int>(kTicksPerSecond)});
}

// Returns an opened context or null, and never a half-opened one.
AVCodecContext* OpenCodec(const FFmpegLibrary& av, const AVStream* stream) {
    const AVCodec* codec = av.avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = av.avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    // With 1 thread, FFmpeg starts no decoder threads of its own. The default of 0 would let it
    // choose a thread count by itself.
    context->thread_count = 1;
    if (av.avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        av.avcodec_open2(context, codec, nullptr) < 0) {
        av.avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

}  // namespace

std::unique_ptr<MediaInput> OpenFileInput(const char* path) {
    File file;
    if (!path || !file.OpenHost(path, OpenMode::Read)) return nullptr;
    return std::make_unique<FileInput>(std::move(file));
}

MediaDecoder::MediaDecoder() = default;

MediaDecoder::~MediaDecoder() {
    Close();
}

// Close runs first, so reopening with another input frees everything from the previous one. On
// failure, Close runs again so nothing is left half open. m_av stays set after either Close so
// later Close calls can still free.
bool MediaDecoder::Open(MediaInput& input) {
    Close();
    m_av = FFmpegLibrary::Get();
    if (!m_av) return false;
    m_input = &input;
    if (!OpenContainer() || !OpenDecoders()) {
        Close();
        return false;
    }
    return true;
}

bool MediaDecoder::OpenContainer() {
    // Rewind also goes through here, and the input may be anywhere by then.
    if (!m_input->Seek(0)) return false;
    auto* buffer = static_cast<uint8_t*>(m_av->av_malloc(kIoBufferSize));
    if (!buffer) return false;
    // The write flag of 0 makes this context read-only, which is why no write callback is given.
    m_io =
        m_av->avio_alloc_context(buffer, kIoBufferSize, 0, m_input, ReadPacket, nullptr, SeekInput);
    if (!m_io) {
        m_av->av_free(buffer);
        return false;
    }
    m_format = m_av->avformat_alloc_context();
    // If this allocation fails, m_io is still set, and CloseContainer frees it later.
    if (!m_format) return false;
    m_format->pb = m_io;
    // With this flag, avformat_close_input leaves m_io alone. That is why CloseContainer frees the
    // I/O context and its buffer separately.
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // No URL is passed because every byte comes through m_format->pb.
    if (m_av->avformat_open_input(&m_format, nullptr, nullptr, nullptr) < 0) {
        m_format = nullptr;  // freed by the failed open
        return false;
    }
    // If this fails, m_format stays open until the next Close or CloseContainer.
    if (m_av->avformat_find_stream_info(m_format, nullptr) < 0) return false;
    // Resets the read state so FeedPacket reads again and the decoders get a fresh drain at the
    // new end.
    m_inputEnded = false;
    m_flushed = false;
    m_lastTime = 0;
    return true;
}

// Both frees null their pointers, so a second call does nothing. avio_context_free does not free
// the data buffer, which is why the buffer is freed first.
void MediaDecoder::CloseContainer() {
    if (m_format) m_av->avformat_close_input(&m_format);
    if (m_io) {
        m_av->av_freep(&m_io->buffer);
        m_av->avio_context_free(&m_io);
    }
}

bool MediaDecoder::OpenDecoders() {
    // A negative result means no stream of that type exists, or none was found. The related-stream
    // argument of -1 means no preference.
    m_videoStream = m_av->av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_audioStream = m_av->av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_videoStream >= 0) {
        const AVCodecParameters* p = m_format->streams[m_videoStream]->codecpar;
        // A zero-sized or oversized picture leaves the stream without a decoder. Resetting the
        // index to -1 then makes every later step ignore that stream.
        if (p->width > 0 && p->height > 0 && p->width <= kMaxDimension &&
            p->height <= kMaxDimension)
            m_video = OpenCodec(*m_av, m_format->streams[m_videoStream]);
        if (m_video) {
            m_width = m_video->width;
            m_height = m_video->height;
        } else {
            m_videoStream = -1;
        }
    }
    if (m_audioStream >= 0) {
        m_audio = OpenCodec(*m_av, m_format->streams[m_audioStream]);
        // The resampler in DecodeAudioTrack needs a positive rate and at least one channel, so
        // audio lacking either is dropped.
        if (!m_audio || m_audio->sample_rate <= 0 || m_audio->ch_layout.nb_channels <= 0) {
            m_av->avcodec_free_context(&m_audio);
            m_audioStream = -1;
        }
    }
    // A container with only one usable stream is accepted. Only a container with neither is
    // refused.
    if (!m_video && !m_audio) return false;
    m_frame = m_av->av_frame_alloc();
    m_packet = m_av->av_packet_alloc();
    if (!m_frame || !m_packet) return false;

    // The container's duration is in AV_TIME_BASE units (microseconds), so 5,000,000 becomes
    // 50,000,000 ticks. Without it, the longer of the two streams' durations is used.
    if (m_format->duration > 0) {
        m_duration = To100ns(*m_av, m_format->duration, AVRational{1, AV_TIME_BASE});
    } else {
        for (int s : {m_videoStream, m_audioStream}) {
            if (s < 0) continue;
            const AVStream* stream = m_format->streams[s];
            if (stream->duration > 0)
                m_duration =
                    std::max(m_duration, To100ns(*m_av, stream->duration, stream->time_base));
        }
    }
    return true;
}

// Frees in dependency order: the scaler, frame and packet first, then the codecs, and the
// container last. Each FFmpeg free nulls its pointer, so calling Close twice is harmless.
void MediaDecoder::Close() {
    // Nothing was made before the libraries were loaded.
    if (m_av) {
        if (m_scaler) {
            m_av->sws_freeContext(m_scaler);
            m_scaler = nullptr;
        }
        m_av->av_frame_free(&m_frame);
        m_av->av_packet_free(&m_packet);
        m_av->avcodec_free_context(&m_video);
        m_av->avcodec_free_context(&m_audio);
        CloseContainer();
    }
    m_input = nullptr;
    m_videoStream = m_audioStream = -1;
    m_width = m_height = 0;
    m_duration = 0;
}

// Fails after Close, because m_input is null then.
bool MediaDecoder::Rewind() {
    if (!m_input) return false;
    // Opening the container again is the one way back that works for every format and input.
    CloseContainer();
    if (!OpenContainer()) return false;
    // The decoders stay open for the streams found the first time; they must still be there.
    for (auto [index, codec] :
         {std::pair{m_videoStream, m_video}, std::pair{m_audioStream, m_audio}}) {
        // A reopened container must still have a stream at the same index with the same media
        // type. For example, if stream 0 was video and is now audio, the rewind fails and the
        // container is closed.
        if (codec && (index < 0 || static_cast<unsigned>(index) >= m_format->nb_streams ||
                      m_format->streams[index]->codecpar->codec_type != codec->codec_type)) {
            CloseContainer();
            return false;
        }
    }
    // Flushing discards frames the decoders still hold from before the rewind.
    if (m_video) m_av->avcodec_flush_buffers(m_video);
    if (m_audio) m_av->avcodec_flush_buffers(m_audio);
    return true;
}

// Reads packets until one belongs to `stream` and sends it. Packets of other streams are
// discarded, so video playback throws away audio packets, and decoding audio throws away video
// packets.
bool MediaDecoder::FeedPacket(int stream, AVCodecContext* codec) {
    while (!m_inputEnded) {
        int result = m_av->av_read_frame(m_format, m_packet);
        if (result < 0) {
            m_inputEnded = true;
            break;
        }
        bool mine = m_packet->stream_index == stream;
        if (mine) result = m_av->avcodec_send_packet(codec, m_packet);
        m_av->av_packet_unref(m_packet);
        // A damaged packet is dropped; the decoder goes on with the next.
        if (mine && result != AVERROR(EAGAIN)) return true;
    }
    // At the end of the input, one null packet puts the decoder into draining so it can release
    // its buffered frames. The call after that returns false. m_flushed is shared by both streams
    // and is reset only by OpenContainer.
    if (!m_flushed) {
        m_flushed = true;
        m_av->avcodec_send_packet(codec, nullptr);
        return true;
    }
    return false;
}

// Alternates between receiving a frame and feeding a packet. A picture that fails conversion is
// skipped, and the next one is tried. After the drain, receive returns AVERROR_EOF, which ends the
// loop.
bool MediaDecoder::NextVideoFrame(VideoFrame& out) {
    if (!m_video || !m_format) return false;
    for (;;) {
        int result = m_av->avcodec_receive_frame(m_video, m_frame);
        if (result == 0) {
            bool ok = ConvertPicture(m_frame, out);
            m_av->av_frame_unref(m_frame);
            if (ok) return true;
            continue;
        }
        if (result != AVERROR(EAGAIN)) return false;  // the end, or a broken stream
        if (!FeedPacket(m_videoStream, m_video)) return false;
    }
}

bool MediaDecoder::ConvertPicture(const AVFrame* frame, VideoFrame& out) {
    // Every picture comes out at the size the stream started with.
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxDimension ||
        frame->height > kMaxDimension)
        return false;
    // The cached context is reused while the source size and format stay the same. SWS_POINT takes
    // the nearest source pixel when the size changes.
    m_scaler = m_av->sws_getCachedContext(
        m_scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), m_width,
        m_height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_scaler) return false;
    // FFmpeg's converters write whole blocks of pixels past the end of a small or odd-sized
    // picture (44 bytes past a 1x2 one). They write into a scratch picture with room to spare
    // after every row and below the last; the DIB is copied out of it row by row.
    const int rowBytes = 3 * m_width;
    // For example, a width of 5 gives 15 row bytes, which round up to 64, plus 64 bytes of slack,
    // for a scratch stride of 128. Two extra rows are allocated below the picture.
    const int scratchStride = ((rowBytes + 63) & ~63) + kConverterSlack;
    m_picture.resize(static_cast<size_t>(scratchStride) * static_cast<size_t>(m_height + 2));
    uint8_t* planes[4] = {m_picture.data()};
    int strides[4] = {scratchStride};
    if (m_av->sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, planes,
                        strides) <= 0)
        return false;
    out.width = m_width;
    out.height = m_height;
    // DIB rows are padded to 4 bytes. For a width of 5, 120 bits round up to 128, giving a stride
    // of 16 bytes.
    out.stride = ((24 * m_width + 31) & ~31) / 8;
    out.bits.assign(static_cast<size_t>(out.stride) * static_cast<size_t>(m_height), 0);
    // Bottom-up: the last picture row first.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(out.bits.data() + static_cast<size_t>(out.stride) * (m_height - 1 - y),
                    m_picture.data() + static_cast<size_t>(scratchStride) * y,
                    static_cast<size_t>(rowBytes));
    const AVStream* stream = m_format->streams[m_videoStream];
    // A picture without a time shows right after the one before.
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        out.time100ns = m_lastTime;
        return true;
    }
    // For example, a timestamp of 1.5 s with a stream start of 0.5 s gives 10,000,000 ticks. Times
    // that would fall before the start are clamped to 0.
    out.time100ns = To100ns(*m_av, frame->best_effort_timestamp, stream->time_base) -
                    (stream->start_time != AV_NOPTS_VALUE
                         ? To100ns(*m_av, stream->start_time, stream->time_base)
                         : 0);
    if (out.time100ns < 0) out.time100ns = 0;
    m_lastTime = out.time100ns;
    return true;
}

// Converts any channel layout and sample format to interleaved 16-bit stereo at the stream's own
// rate.
bool MediaDecoder::DecodeAudioTrack(AudioTrack& out, size_t maxBytes) {
    out = AudioTrack{};
    if (!m_audio || !m_format) return false;
    SwrContext* resampler = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (m_av->swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, m_audio->sample_rate,
                                  &m_audio->ch_layout, m_audio->sample_fmt, m_audio->sample_rate, 0,
                                  nullptr) < 0 ||
        m_av->swr_init(resampler) < 0) {
        m_av->swr_free(&resampler);
        return false;
    }
    out.rate = m_audio->sample_rate;
    // The resampler reads frames as the stream described itself when it was opened; a damaged
    // stream may decode frames of another shape, which it would read past their end.
    const int inFormat = m_audio->sample_fmt;
    const int inRate = m_audio->sample_rate;
    AVChannelLayout inLayout{};
    if (m_av->av_channel_layout_copy(&inLayout, &m_audio->ch_layout) < 0) {
        m_av->swr_free(&resampler);
        return false;
    }
    // Counts int16 values, two per stereo frame. For example, maxBytes of 1,000,003 gives 500,001
    // values, which are trimmed to 500,000 so no half frame remains.
    const size_t maxSamples = maxBytes / sizeof(int16_t);
    bool full = false;
    while (!full) {
        int result = m_av->avcodec_receive_frame(m_audio, m_frame);
        if (result == AVERROR(EAGAIN)) {
            if (!FeedPacket(m_audioStream, m_audio)) break;
            continue;
        }
        if (result < 0) break;
        const bool sameShape = m_frame->format == inFormat && m_frame->sample_rate == inRate &&
                               m_av->av_channel_layout_compare(&m_frame->ch_layout, &inLayout) == 0;
        // Frames whose shape differs from the one the resampler was set up for are skipped (room
        // 0). swr_get_out_samples gives an upper bound, so the vector is shrunk to the count
        // actually produced.
        int room = sameShape ? m_av->swr_get_out_samples(resampler, m_frame->nb_samples) : 0;
        if (room > 0) {
            size_t at = out.samples.size();
            out.samples.resize(at + static_cast<size_t>(room) * 2);
            auto* target = reinterpret_cast<uint8_t*>(out.samples.data() + at);
            int got = m_av->swr_convert(resampler, &target, room,
                                        const_cast<const uint8_t**>(m_frame->extended_data),
                                        m_frame->nb_samples);
            out.samples.resize(at + static_cast<size_t>(got > 0 ? got : 0) * 2);
        }
        m_av->av_frame_unref(m_frame);
        if (out.samples.size() >= maxSamples) {
            out.samples.resize(maxSamples & ~static_cast<size_t>(1));
            full = true;
        }
    }
    m_av->av_channel_layout_uninit(&inLayout);
    m_av->swr_free(&resampler);
    // The track's end is followed by a flush and a Rewind, so video decoding starts again from the
    // first packet. The function returns true even when the rewind fails or no samples were
    // produced.
    m_av->avcodec_flush_buffers(m_audio);
    Rewind();
    return true;
}

// Both decoders are required; a build missing either one answers false.
bool HasMovieDecoders() {
    const FFmpegLibrary* av = FFmpegLibrary::Get();
    if (!av) return false;
    for (AVCodecID id : {AV_CODEC_ID_WMV2, AV_CODEC_ID_MPEG1VIDEO})
        if (!av->avcodec_find_decoder(id)) return false;
    return true;
}

}  // namespace platform
