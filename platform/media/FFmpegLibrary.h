// FFmpeg's libraries (libavformat, libavcodec, libavutil, libswscale, libswresample), loaded
// when the first movie or compressed WAV needs them rather than at start-up: loading them and
// everything they link costs a start-up several times what the rest of the program does, and
// most runs play no movie. The functions the decoders call are looked up once; the libraries
// stay loaded for the rest of the run (decoders may still be closed while the program ends).
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Every FFmpeg function the program calls.
#define VX_FFMPEG_FUNCTIONS(X)       \
    X(av_channel_layout_compare)     \
    X(av_channel_layout_copy)        \
    X(av_channel_layout_default)     \
    X(av_channel_layout_uninit)      \
    X(av_find_best_stream)           \
    X(av_frame_alloc)                \
    X(av_frame_free)                 \
    X(av_frame_unref)                \
    X(av_free)                       \
    X(av_freep)                      \
    X(av_get_packed_sample_fmt)      \
    X(av_log_set_level)              \
    X(av_malloc)                     \
    X(av_mallocz)                    \
    X(av_packet_alloc)               \
    X(av_packet_free)                \
    X(av_packet_unref)               \
    X(av_parser_close)               \
    X(av_parser_init)                \
    X(av_parser_parse2)              \
    X(av_read_frame)                 \
    X(av_rescale_q)                  \
    X(av_sample_fmt_is_planar)       \
    X(avcodec_alloc_context3)        \
    X(avcodec_find_decoder)          \
    X(avcodec_flush_buffers)         \
    X(avcodec_free_context)          \
    X(avcodec_open2)                 \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame)         \
    X(avcodec_send_packet)           \
    X(avformat_alloc_context)        \
    X(avformat_close_input)          \
    X(avformat_find_stream_info)     \
    X(avformat_open_input)           \
    X(avio_alloc_context)            \
    X(avio_context_free)             \
    X(swr_alloc_set_opts2)           \
    X(swr_convert)                   \
    X(swr_free)                      \
    X(swr_get_out_samples)           \
    X(swr_init)                      \
    X(sws_freeContext)               \
    X(sws_getCachedContext)          \
    X(sws_scale)

namespace platform {

class FFmpegLibrary {
public:
    // The libraries of the FFmpeg this program was built against, loaded at the first call;
    // null when one of them or one of the functions is missing (every later call says the
    // same). Any thread.
    static const FFmpegLibrary* Get();

    // For tests: the files Get loads in their place; only before Get's first call.
    static void UseLibrariesForTest(std::vector<std::string> files);

#define VX_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    VX_FFMPEG_FUNCTIONS(VX_FFMPEG_POINTER)
#undef VX_FFMPEG_POINTER

private:
    FFmpegLibrary() = default;
    bool Load(const std::vector<std::string>& files);
};

}  // namespace platform
