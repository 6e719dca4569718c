// The demo's sounds, synthesised from a description file (demo/sounds.txt) at build time and
// encoded as Ogg Vorbis (22,050 Hz, mono).
//
//   sound ARCHIVE ENTRY tone HZ SECONDS
//   sound ARCHIVE ENTRY chirp FROM_HZ TO_HZ SECONDS
//   sound ARCHIVE ENTRY melody BEATS_PER_MINUTE NOTE...   notes C4, F#5, Bb3 or - (a rest),
//                                                        ":2" after a note holds it two beats
//   sound ARCHIVE ENTRY voice PITCH_HZ "TEXT"            one sung vowel per character, a
//                                                        stand-in for a recorded line
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

inline constexpr uint32_t kDemoSampleRate = 22050;

struct DemoSound {
    std::string archive;
    std::string name;
    std::vector<uint8_t> bytes;  // the Ogg file
};

bool MakeDemoSounds(std::string_view description, std::vector<DemoSound>& sounds,
                    std::string& error);

// Mono 16-bit PCM of one description (the words after ARCHIVE ENTRY); false when malformed.
bool SynthesiseDemoSound(const std::vector<std::string>& words, std::vector<int16_t>& pcm);

}  // namespace tools
