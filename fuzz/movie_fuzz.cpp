// Feeds arbitrary bytes to the movie decoder the player and the movie-CG reader use: the
// container probe, every picture and the whole sound track, then a rewind and the pictures
// again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/media/MediaDecoder.h"
#include "tools/lib/MemoryMediaInput.h"

namespace {

constexpr int kMaxPictures = 64;
constexpr size_t kMaxSoundBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tools::MemoryMediaInput input(std::span<const uint8_t>(data, size));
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
