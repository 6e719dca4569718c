/*
 * Decodes MS ADPCM, IMA ADPCM and MPEG layer-3 wave data into 16-bit PCM through FFmpeg, behind
 * calls shaped like the Windows Audio Compression Manager. A driver id is the address of a row of
 * kDrivers, a driver handle is a heap AcmDriver that refers to that row, and a stream handle is a
 * heap AcmStream that owns the FFmpeg decoder state. The order of calls is: open a driver, open a
 * stream with a source format and a matching PCM format, size the destination with acmStreamSize,
 * prepare a header, convert, unprepare, then close the stream and the driver. Each conversion
 * decodes the whole source buffer and drains the decoder before it returns.
 */
#include "platform/acm/Acm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/media/FFmpegLibrary.h"

namespace platform {

// One row per supported compressed format. Its address is what the driver calls take as a
// HACMDRIVERID.
struct AcmDriverEntry {
    uint16_t formatTag;
    AVCodecID codec;
    const char* name;
    uint32_t maxFormatBytes;  // largest format block the codec's files carry
};

// What acmDriverOpen hands out and acmDriverClose deletes. The entry it refers to lies in the
// static kDrivers table, so the reference outlives every handle.
class AcmDriver {
public:
    explicit AcmDriver(const AcmDriverEntry& entry) : m_entry(entry) {}
    const AcmDriverEntry& Entry() const { return m_entry; }

private:
    const AcmDriverEntry& m_entry;
};

namespace {

// MS ADPCM carries 7 coefficient pairs (32 codec bytes); MP3 carries 12.
constexpr AcmDriverEntry kDrivers[] = {
    {WAVE_FORMAT_ADPCM, AV_CODEC_ID_ADPCM_MS, "MS-ADPCM", kWaveFormatExBytes + 32},
    {WAVE_FORMAT_IMA_ADPCM, AV_CODEC_ID_ADPCM_IMA_WAV, "IMA ADPCM", kWaveFormatExBytes + 2},
    {WAVE_FORMAT_MPEGLAYER3, AV_CODEC_ID_MP3, "MPEG Layer-3", kWaveFormatExBytes + 12},
};

// Byte 24 of an MPEG layer-3 format: the nominal frame size.
constexpr uint32_t kMp3BlockSizeOffset = 24;
// Samples per channel in one layer-3 frame. OutputSize uses it to bound the PCM that a number of
// frames can yield.
constexpr uint32_t kMp3FrameSamples = 1152;

// Only addresses of kDrivers rows pass, so a foreign id is refused with MMSYSERR_INVALHANDLE
// before anything reads through it.
bool IsDriver(HACMDRIVERID id) {
    for (const auto& d : kDrivers)
        if (&d == id) return true;
    return false;
}

// Samples per block of an ADPCM format, from its codec bytes or from the block size.
uint32_t AdpcmSamplesPerBlock(const WaveFormat& f) {
    // A nonzero samples-per-block word stored after the base format wins over the computed count.
    uint16_t spb = 0;
    if (f.ReadU16At(kWaveFormatExBytes, spb) && spb) return spb;
    uint32_t ch = std::max<uint32_t>(f.wfx.nChannels, 1);
    // An MS ADPCM block starts with a 7-byte header per channel that holds two samples, and each
    // later byte holds two 4-bit samples. For example, stereo with nBlockAlign 512 gives
    // (512-14)*2/2+2 = 500.
    if (f.wfx.wFormatTag == WAVE_FORMAT_ADPCM)
        return f.wfx.nBlockAlign > 7 * ch ? (f.wfx.nBlockAlign - 7 * ch) * 2 / ch + 2 : 0;
    // An IMA block starts with a 4-byte header per channel that holds one sample. For example,
    // mono with nBlockAlign 256 gives (256-4)*2+1 = 505. A block no larger than its headers gives
    // 0, which acmStreamOpen refuses.
    return f.wfx.nBlockAlign > 4 * ch ? (f.wfx.nBlockAlign - 4 * ch) * 2 / ch + 1 : 0;
}

// A codec that this FFmpeg lacks, or every codec when its libraries cannot be loaded, makes a
// disabled driver.
bool CanDecode(AVCodecID codec) {
    const FFmpegLibrary* av = FFmpegLibrary::Get();
    return av && av->avcodec_find_decoder(codec);
}

// Appends a decoded frame as interleaved signed 16-bit samples in `channels` channels. A damaged
// stream can decode frames with other channel counts than its format says (an MP3 frame may be
// mono in a stereo file): the frame's own count is read, its last channel fills missing ones.
void AppendS16(const FFmpegLibrary& av, const AVFrame& frame, int channels,
               std::vector<uint8_t>& out) {
    // A frame that reports no channels adds nothing.
    const int frameChannels = frame.ch_layout.nb_channels;
    if (frameChannels <= 0) return;
    auto fmt = static_cast<AVSampleFormat>(frame.format);
    bool planar = av.av_sample_fmt_is_planar(fmt);
    AVSampleFormat packed = av.av_get_packed_sample_fmt(fmt);
    for (int i = 0; i < frame.nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            // If the frame has fewer channels than the format, its last channel is repeated: a
            // mono frame in a stereo file fills channel 1 from channel 0. Channels beyond the
            // format's count are dropped.
            const int from = std::min(c, frameChannels - 1);
            // Planar frames keep one plane per channel, indexed by sample. Packed frames keep one
            // interleaved plane.
            const uint8_t* plane = frame.extended_data[planar ? from : 0];
            int index = planar ? i : i * frameChannels + from;
            int32_t s = 0;
            if (packed == AV_SAMPLE_FMT_S16) {
                s = reinterpret_cast<const int16_t*>(plane)[index];
            } else if (packed == AV_SAMPLE_FMT_FLT) {
                float f = reinterpret_cast<const float*>(plane)[index];
                // Float samples are clamped to [-1, 1] and then scaled, so an overshoot saturates
                // instead of wrapping.
                s = static_cast<int32_t>(std::clamp(f, -1.0f, 1.0f) * 32767.0f);
            } else if (packed == AV_SAMPLE_FMT_S32) {
                // 32-bit samples keep their top 16 bits, and unsigned 8-bit samples are recentred
                // on 128 and moved to the high byte. Any other sample format yields silence.
                s = reinterpret_cast<const int32_t*>(plane)[index] >> 16;
            } else if (packed == AV_SAMPLE_FMT_U8) {
                s = (plane[index] - 128) << 8;
            }
            // The sample is written low byte first, which is little-endian PCM whatever the host's
            // byte order.
            out.push_back(static_cast<uint8_t>(s));
            out.push_back(static_cast<uint8_t>(s >> 8));
        }
    }
}

}  // namespace

// One open conversion. Open may fail partway, and acmStreamOpen then deletes the stream, so the
// destructor releases whatever Open had obtained.
class AcmStream {
public:
    AcmStream(const FFmpegLibrary& av, const AcmDriverEntry& entry, const WaveFormat& src)
        : m_av(av), m_entry(entry), m_src(src) {}
    ~AcmStream() {
        m_av.av_parser_close(m_parser);
        m_av.avcodec_free_context(&m_ctx);
        m_av.av_frame_free(&m_frame);
        m_av.av_packet_free(&m_packet);
    }
    AcmStream(const AcmStream&) = delete;
    AcmStream& operator=(const AcmStream&) = delete;

    bool Open() {
        const AVCodec* codec = m_av.avcodec_find_decoder(m_entry.codec);
        if (!codec) return false;
        m_ctx = m_av.avcodec_alloc_context3(codec);
        m_frame = m_av.av_frame_alloc();
        m_packet = m_av.av_packet_alloc();
        if (!m_ctx || !m_frame || !m_packet) return false;
        // The decoder learns rate, channels, block size and sample width from the source format,
        // because ADPCM packets carry none of these.
        m_ctx->sample_rate = static_cast<int>(m_src.wfx.nSamplesPerSec);
        m_av.av_channel_layout_default(&m_ctx->ch_layout, m_src.wfx.nChannels);
        m_ctx->block_align = m_src.wfx.nBlockAlign;
        m_ctx->bits_per_coded_sample = m_src.wfx.wBitsPerSample;
        // The codec bytes become extradata in zeroed memory that is padded as FFmpeg requires. The
        // context then holds that memory.
        if (!m_src.extra.empty()) {
            m_ctx->extradata = static_cast<uint8_t*>(
                m_av.av_mallocz(m_src.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!m_ctx->extradata) return false;
            std::memcpy(m_ctx->extradata, m_src.extra.data(), m_src.extra.size());
            m_ctx->extradata_size = static_cast<int>(m_src.extra.size());
        }
        if (m_av.avcodec_open2(m_ctx, codec, nullptr) < 0) return false;
        // MP3 arrives as a byte run without frame boundaries, so a parser cuts it into frames.
        // ADPCM is cut by nBlockAlign instead.
        if (m_entry.codec == AV_CODEC_ID_MP3) {
            m_parser = m_av.av_parser_init(AV_CODEC_ID_MP3);
            if (!m_parser) return false;
        }
        return true;
    }

    uint32_t OutputSize(uint32_t input) const {
        uint32_t ch = m_src.wfx.nChannels;
        // Gives an upper bound on PCM bytes, not an exact count. The divisor is the nominal frame
        // size less one padding byte, never below 24, and two frames of slack are added. For
        // example, block 418 with 4180 input bytes gives 4180/417+2 = 12 frames, and 12*1152*2*2 =
        // 55296 for stereo.
        if (m_entry.codec == AV_CODEC_ID_MP3) {
            uint16_t block = 0;
            m_src.ReadU16At(kMp3BlockSizeOffset, block);
            // Frames vary by one padding byte around the nominal size.
            uint32_t frames = input / std::max<uint32_t>(block > 1 ? block - 1u : 1u, 24u) + 2;
            return frames * kMp3FrameSamples * ch * 2;
        }
        // ADPCM counts blocks rounded up: 1000 bytes at nBlockAlign 512 gives 2 blocks, and
        // 2*500*2*2 = 4000 bytes for stereo. nBlockAlign is nonzero here because acmStreamOpen
        // checks it.
        uint32_t blocks = (input + m_src.wfx.nBlockAlign - 1) / m_src.wfx.nBlockAlign;
        return blocks * AdpcmSamplesPerBlock(m_src) * ch * 2;
    }

    // Decodes the whole input; the PCM goes to `out`.
    bool Convert(const uint8_t* data, uint32_t bytes, std::vector<uint8_t>& out) {
        // The decoders read a little past the end of a packet: give them padded copies.
        std::vector<uint8_t> padded(bytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        if (bytes) std::memcpy(padded.data(), data, bytes);
        const uint8_t* p = padded.data();
        uint32_t left = bytes;
        while (left > 0) {
            uint32_t take;
            if (m_parser) {
                uint8_t* frame = nullptr;
                int frameSize = 0;
                int used = m_av.av_parser_parse2(m_parser, m_ctx, &frame, &frameSize, p,
                                                 static_cast<int>(left), AV_NOPTS_VALUE,
                                                 AV_NOPTS_VALUE, 0);
                if (used < 0) return false;
                take = static_cast<uint32_t>(used);
                if (frameSize > 0 && !Decode(frame, frameSize, out)) return false;
                // If the parser neither consumed nor produced anything, the loop stops rather than
                // spinning on the same bytes.
                if (take == 0 && frameSize == 0) break;
            } else {
                // Each ADPCM packet is one block. The last packet may be short.
                take = std::min<uint32_t>(left, m_src.wfx.nBlockAlign);
                if (!Decode(p, static_cast<int>(take), out)) return false;
            }
            p += take;
            left -= take;
        }
        // A parse with no input releases the frame the parser still buffers.
        if (m_parser) {
            uint8_t* frame = nullptr;
            int frameSize = 0;
            m_av.av_parser_parse2(m_parser, m_ctx, &frame, &frameSize, nullptr, 0, AV_NOPTS_VALUE,
                                  AV_NOPTS_VALUE, 0);
            if (frameSize > 0 && !Decode(frame, frameSize, out)) return false;
        }
        // A null packet drains the frames the decoder still holds.
        return Decode(nullptr, 0, out);
    }

private:
    // Sends one packet (null flushes) and collects every frame it yields. A damaged packet
    // is skipped as a codec would; only a broken decoder fails. Packets lie in padded memory
    // (the caller's padded copy or the parser's buffer).
    bool Decode(const uint8_t* data, int size, std::vector<uint8_t>& out) {
        // The packet is unreferenced first so nothing from the previous send stays in it.
        m_av.av_packet_unref(m_packet);
        int rc;
        if (data) {
            // The data is only borrowed: the packet has no buffer reference, and its fields are
            // cleared right after the send.
            m_packet->data = const_cast<uint8_t*>(data);
            m_packet->size = size;
            rc = m_av.avcodec_send_packet(m_ctx, m_packet);
            m_packet->data = nullptr;
            m_packet->size = 0;
        } else {
            rc = m_av.avcodec_send_packet(m_ctx, nullptr);
        }
        // Invalid data is skipped, and EOF means the decoder is already drained. Any other send
        // error fails the conversion.
        if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR_EOF) return false;
        for (;;) {
            rc = m_av.avcodec_receive_frame(m_ctx, m_frame);
            // EAGAIN means the decoder needs more input, and EOF means it is drained: either way
            // this packet is finished.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc == AVERROR_INVALIDDATA) continue;
            if (rc < 0) return false;
            AppendS16(m_av, *m_frame, m_src.wfx.nChannels, out);
            m_av.av_frame_unref(m_frame);
        }
    }

    const FFmpegLibrary& m_av;
    const AcmDriverEntry& m_entry;
    WaveFormat m_src;
    AVCodecContext* m_ctx = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

// Reports every table row. A row FFmpeg cannot decode carries the disabled flag, and the callback
// returning false stops the listing. Any flags are refused.
MMRESULT acmDriverEnum(ACMDRIVERENUMCB callback, void* instance, uint32_t flags) {
    if (!callback) return MMSYSERR_INVALPARAM;
    if (flags) return MMSYSERR_INVALFLAG;
    for (const auto& d : kDrivers) {
        uint32_t support = ACMDRIVERDETAILS_SUPPORTF_CODEC;
        if (!CanDecode(d.codec)) support |= ACMDRIVERDETAILS_SUPPORTF_DISABLED;
        if (!callback(&d, instance, support)) break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverDetails(HACMDRIVERID id, ACMDRIVERDETAILS* details, uint32_t flags) {
    if (!IsDriver(id) || !details) return MMSYSERR_INVALHANDLE;
    if (flags) return MMSYSERR_INVALFLAG;
    *details = ACMDRIVERDETAILS{};
    details->fdwSupport = ACMDRIVERDETAILS_SUPPORTF_CODEC;
    if (!CanDecode(id->codec)) details->fdwSupport |= ACMDRIVERDETAILS_SUPPORTF_DISABLED;
    // Each driver knows PCM and its own compressed tag.
    details->cFormatTags = 2;
    std::strncpy(details->szShortName, id->name, sizeof(details->szShortName) - 1);
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverOpen(HACMDRIVER* driver, HACMDRIVERID id, uint32_t flags) {
    if (!driver) return MMSYSERR_INVALPARAM;
    *driver = nullptr;
    if (!IsDriver(id)) return MMSYSERR_INVALHANDLE;
    if (flags) return MMSYSERR_INVALFLAG;
    *driver = new AcmDriver(*id);
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverClose(HACMDRIVER driver, uint32_t flags) {
    if (!driver) return MMSYSERR_INVALHANDLE;
    if (flags) return MMSYSERR_INVALFLAG;
    delete driver;
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatTagDetails(HACMDRIVER driver, ACMFORMATTAGDETAILS* details, uint32_t flags) {
    if (!driver) return MMSYSERR_INVALHANDLE;
    if (!details || flags != ACM_FORMATTAGDETAILSF_INDEX) return MMSYSERR_INVALPARAM;
    // Format tags are listed only by index: 0 is PCM, 1 is the driver's compressed tag, and any
    // other index is not possible.
    switch (details->dwFormatTagIndex) {
        case 0:
            details->dwFormatTag = WAVE_FORMAT_PCM;
            details->cbFormatSize = kWaveFormatExBytes;
            return MMSYSERR_NOERROR;
        case 1:
            details->dwFormatTag = driver->Entry().formatTag;
            details->cbFormatSize = driver->Entry().maxFormatBytes;
            return MMSYSERR_NOERROR;
        default:
            return ACMERR_NOTPOSSIBLE;
    }
}

MMRESULT acmMetrics(HACMDRIVER driver, uint32_t metric, uint32_t* value) {
    if (!driver) return MMSYSERR_INVALHANDLE;
    // Only the largest-format-size metric is answered. It comes from the driver's row.
    if (!value || metric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_INVALPARAM;
    *value = driver->Entry().maxFormatBytes;
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatSuggest(HACMDRIVER driver, const WaveFormat& src, WaveFormat& dst,
                          uint32_t dstSize, uint32_t flags) {
    if (!driver) return MMSYSERR_INVALHANDLE;
    if (dstSize < kWaveFormatExBytes) return MMSYSERR_INVALPARAM;
    // With the format-tag flag, the caller's destination tag must already be PCM.
    if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && dst.wfx.wFormatTag != WAVE_FORMAT_PCM)
        return ACMERR_NOTPOSSIBLE;
    if (src.wfx.wFormatTag != driver->Entry().formatTag || src.wfx.nChannels < 1 ||
        src.wfx.nChannels > 2 || src.wfx.nSamplesPerSec == 0)
        return ACMERR_NOTPOSSIBLE;
    // The suggestion is always 16-bit PCM at the source's rate and channel count, for mono or
    // stereo sources of this driver's tag.
    dst = MakePcmFormat(src.wfx.nSamplesPerSec, src.wfx.nChannels, 16);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WaveFormat& src,
                       const WaveFormat& dst, const void* filter, uintptr_t callback, uintptr_t,
                       uint32_t flags) {
    if (!stream) return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    if (!driver) return MMSYSERR_INVALHANDLE;
    // Filters, callbacks and stream flags are refused.
    if (filter || callback || flags) return MMSYSERR_INVALFLAG;
    const AcmDriverEntry& e = driver->Entry();
    // The destination must be 16-bit PCM with the source's channels and rate, because no
    // resampling or remixing is done.
    if (src.wfx.wFormatTag != e.formatTag || dst.wfx.wFormatTag != WAVE_FORMAT_PCM ||
        dst.wfx.wBitsPerSample != 16 || dst.wfx.nChannels != src.wfx.nChannels ||
        dst.wfx.nSamplesPerSec != src.wfx.nSamplesPerSec || src.wfx.nBlockAlign == 0)
        return ACMERR_NOTPOSSIBLE;
    if (e.formatTag != WAVE_FORMAT_MPEGLAYER3 && AdpcmSamplesPerBlock(src) == 0)
        return ACMERR_NOTPOSSIBLE;
    const FFmpegLibrary* av = FFmpegLibrary::Get();
    if (!av) return ACMERR_NOTPOSSIBLE;
    auto s = new AcmStream(*av, e, src);
    // If the codec cannot be opened, the half-built stream is deleted and *stream stays null.
    if (!s->Open()) {
        delete s;
        return ACMERR_NOTPOSSIBLE;
    }
    *stream = s;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!output || flags != ACM_STREAMSIZEF_SOURCE) return MMSYSERR_INVALPARAM;
    *output = stream->OutputSize(input);
    // A zero bound, from a format whose block yields no samples or that has no channels, is
    // reported as not possible.
    return *output ? MMSYSERR_NOERROR : ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || !header->pbSrc || !header->pbDst) return MMSYSERR_INVALPARAM;
    // Preparing only sets the flag that acmStreamConvert checks.
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || !(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return MMSYSERR_INVALPARAM;
    if (flags) return MMSYSERR_INVALFLAG;
    std::vector<uint8_t> pcm;
    // The whole source is decoded in one call.
    if (!stream->Convert(header->pbSrc, header->cbSrcLength, pcm)) return MMSYSERR_ERROR;
    // What does not fit the destination is dropped, as ACM does with a short buffer.
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(pcm.size(), header->cbDstLength));
    if (n) std::memcpy(header->pbDst, pcm.data(), n);
    // The whole source counts as used, even when output was cut to fit the destination.
    header->cbSrcLengthUsed = header->cbSrcLength;
    header->cbDstLengthUsed = n;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header) return MMSYSERR_INVALPARAM;
    // Clears the flag, so the header must be prepared again before the next conversion.
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, uint32_t flags) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (flags) return MMSYSERR_INVALFLAG;
    // Frees the decoder state through AcmStream's destructor.
    delete stream;
    return MMSYSERR_NOERROR;
}

}  // namespace platform
