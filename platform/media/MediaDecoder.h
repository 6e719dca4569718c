// Movie decoding with FFmpeg: a container read through callbacks (an archive entry, a file),
// its first video stream as 24-bit DIB frames and its first audio stream as 16-bit stereo PCM.
// Stands in for the DirectShow source, splitter and decoder filters and the Windows Media
// reader's decoding.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform {

class FFmpegLibrary;

// Where the container's bytes come from. Reads and seeks happen on whichever thread decodes.
class MediaInput {
public:
    virtual ~MediaInput() = default;
    // Up to `length` bytes; 0 at the end, negative on an error.
    virtual int Read(uint8_t* buffer, int length) = 0;
    // To an absolute position; false when refused.
    virtual bool Seek(int64_t position) = 0;
    virtual int64_t Size() = 0;
};

// A regular file on disk (path in UTF-8 or as given); null for anything else.
std::unique_ptr<MediaInput> OpenFileInput(const char* path);

// One picture as a bottom-up 24-bit DIB: B, G, R bytes, rows of `stride` bytes (the width × 3
// rounded up to 4 bytes), the last picture row first.
struct VideoFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int64_t time100ns = 0;  // presentation time from the start of the movie
    std::vector<uint8_t> bits;
};

// PCM of the whole audio track, 16-bit stereo interleaved.
struct AudioTrack {
    int32_t rate = 0;
    std::vector<int16_t> samples;
};

class MediaDecoder {
public:
    MediaDecoder();
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // Probes the container and opens the decoders of its first video and audio streams; false
    // when FFmpeg cannot be loaded, the bytes are no container it knows, or it has neither
    // stream. The input is not
    // owned: it must outlive the decoder or the next Close.
    bool Open(MediaInput& input);
    void Close();

    bool HasVideo() const { return m_video != nullptr; }
    bool HasAudio() const { return m_audio != nullptr; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Container duration (or the longest stream's), 100 ns units; 0 when unknown.
    int64_t Duration100ns() const { return m_duration; }

    // The next picture in presentation order; false at the end of the stream or on an error.
    bool NextVideoFrame(VideoFrame& out);
    // Decodes the whole audio track (at most `maxBytes` of PCM), then starts over at the
    // beginning for the video; false without audio.
    bool DecodeAudioTrack(AudioTrack& out, size_t maxBytes);
    // Back to the first packet; false when the input cannot go back.
    bool Rewind();

private:
    bool OpenContainer();
    void CloseContainer();
    bool OpenDecoders();
    // Feeds the next packet of `stream` to its decoder; false at the end of the input.
    bool FeedPacket(int stream, AVCodecContext* codec);
    bool ConvertPicture(const AVFrame* frame, VideoFrame& out);

    const FFmpegLibrary* m_av = nullptr;  // from the first Open on
    MediaInput* m_input = nullptr;
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    int m_videoStream = -1;
    int m_audioStream = -1;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
    std::vector<uint8_t> m_picture;  // the converter's output, top-down with spare room
    bool m_inputEnded = false;
    bool m_flushed = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int64_t m_duration = 0;
    int64_t m_lastTime = 0;  // of the last picture, 100 ns
};

// Whether FFmpeg can be loaded and decodes the video codecs the game's movies use.
bool HasMovieDecoders();

}  // namespace platform
