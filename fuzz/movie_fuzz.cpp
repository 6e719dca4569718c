// Feeds arbitrary bytes to the movie decoder the player and the movie-CG reader use: the
// container probe, every picture and the whole sound track, then a rewind and the pictures
// again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/media/MediaDecoder.h"

namespace {

class MemoryInput : public platform::MediaInput {
public:
    explicit MemoryInput(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    int Read(uint8_t* buffer, int length) override {
        size_t n = std::min(static_cast<size_t>(length), m_bytes.size() - m_position);
        if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return static_cast<int>(n);
    }
    bool Seek(int64_t position) override {
        if (position < 0 || static_cast<size_t>(position) > m_bytes.size()) return false;
        m_position = static_cast<size_t>(position);
        return true;
    }
    int64_t Size() override { return static_cast<int64_t>(m_bytes.size()); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_position = 0;
};

constexpr int kMaxPictures = 64;
constexpr size_t kMaxSoundBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryInput input(std::span<const uint8_t>(data, size));
    platform::MediaDecoder decoder;
    if (!decoder.Open(input)) return 0;
    platform::AudioTrack sound;
    decoder.DecodeAudioTrack(sound, kMaxSoundBytes);
    platform::VideoFrame frame;
    for (int i = 0; i < kMaxPictures && decoder.NextVideoFrame(frame); ++i) {
        if (frame.bits.size() != static_cast<size_t>(frame.stride) * frame.height) __builtin_trap();
    }
    if (decoder.Rewind()) decoder.NextVideoFrame(frame);
    return 0;
}
