/*
 * Synthesises the demo's sounds as floating-point samples and encodes each one as mono Ogg Vorbis.
 * MakeDemoSounds takes each "sound ARCHIVE ENTRY" line and hands its remaining words to
 * SynthesiseDemoSound. That function picks a generator by kind: AppendTone for tone and chirp,
 * Melody for note lists, and Voice for formant-shaped syllables. The samples are clamped, scaled
 * to 16-bit PCM, serialised little-endian and passed to EncodeOggVorbis.
 */
#include "tools/lib/DemoSounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Text.h"
#include "tools/lib/DemoText.h"
#include "tools/lib/OggWriter.h"

namespace tools {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Attack and release ramps so that no sound starts or ends with a click.
double Envelope(size_t i, size_t n, size_t ramp) {
    // Ramps are capped at half the length so they never overlap: with n 1000 and ramp 110, sample
    // 0 gets 0, sample 55 gets 0.5 and sample 999 gets 1/110. Below two samples no ramp is
    // applied.
    ramp = std::min(ramp, n / 2);
    if (ramp == 0) return 1.0;
    if (i < ramp) return static_cast<double>(i) / ramp;
    if (i + ramp >= n) return static_cast<double>(n - i) / ramp;
    return 1.0;
}

void AppendTone(std::vector<double>& out, double fromHz, double toHz, double seconds,
                double level) {
    const size_t n = static_cast<size_t>(seconds * kDemoSampleRate);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        // The frequency moves linearly from fromHz toward toHz, and the phase is accumulated
        // rather than computed from time, so the pitch glides without jumps in the wave.
        const double hz =
            fromHz + (toHz - fromHz) * static_cast<double>(i) / std::max<size_t>(n, 1);
        phase += kTwoPi * hz / kDemoSampleRate;
        // A little of the second and third harmonic makes it less bare than a sine.
        const double s = std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
        // The harmonic weights sum to 1.4, so dividing by it keeps the peak within level; the ramp
        // is 22050 / 200 = 110 samples.
        out.push_back(level * s / 1.4 * Envelope(i, n, kDemoSampleRate / 200));
    }
}

bool NoteFrequency(const std::string& note, double& hz) {
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (note.size() < 2 || note[0] < 'A' || note[0] > 'G') return false;
    int semitone = kSemitone[note[0] - 'A'];
    size_t i = 1;
    if (note[i] == '#')
        ++semitone, ++i;
    else if (note[i] == 'b')
        --semitone, ++i;
    // The octave must be a single digit from 0 to 8 and the last character.
    if (i + 1 != note.size() || note[i] < '0' || note[i] > '8') return false;
    // Octave and semitone from C give a MIDI number: A4 is 12 × 5 + 9 = 69, which is 440 Hz. Cb4
    // works out to 59, the same as B3.
    const int midi = 12 * (note[i] - '0' + 1) + semitone;
    hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return true;
}

bool Melody(const std::vector<std::string>& w, std::vector<double>& out) {
    double bpm = 0;
    if (w.size() < 3 || !ParseDemoDouble(w[1], bpm) || bpm <= 0) return false;
    const double beat = 60.0 / bpm;
    for (size_t k = 2; k < w.size(); ++k) {
        std::string note = w[k];
        double beats = 1;
        if (const size_t colon = note.find(':'); colon != std::string::npos) {
            if (!ParseDemoDouble(note.substr(colon + 1), beats) || beats <= 0) return false;
            note.resize(colon);
        }
        // At 120 beats a minute a beat lasts 0.5 s, so "C4:2" lasts one second, which is 22050
        // samples.
        const size_t n = static_cast<size_t>(beats * beat * kDemoSampleRate);
        if (note == "-") {
            out.insert(out.end(), n, 0.0);
            continue;
        }
        double hz = 0;
        if (!NoteFrequency(note, hz)) return false;
        // Plucked: a fast decay over the note's length.
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kDemoSampleRate;
            const double s = std::sin(kTwoPi * hz * t) + 0.25 * std::sin(kTwoPi * 2 * hz * t) +
                             0.2 * std::sin(kTwoPi * hz / 2 * t);
            // The fundamental plus an octave above and below, decaying by e^(-3t), with a ramp of
            // 220 samples.
            out.push_back(0.35 * s * std::exp(-3.0 * t) * Envelope(i, n, kDemoSampleRate / 100));
        }
    }
    return true;
}

// Vowel-like syllables: harmonics of the pitch shaped by two formants, one vowel per character.
bool Voice(const std::vector<std::string>& w, std::vector<double>& out) {
    double pitch = 0;
    if (w.size() != 3 || !ParseDemoDouble(w[1], pitch) || pitch <= 0) return false;
    static const double kFormants[5][2] = {
        {800, 1200}, {300, 2300}, {350, 1300}, {500, 1900}, {500, 800}};
    // The text goes through Shift-JIS and back to UTF-32, so each character is one code point;
    // that value modulo 5 picks the formant pair.
    const std::u32string text = platform::Cp932ToUtf32(platform::Utf8ToCp932(w[2]));
    // 22050 × 13 / 100 = 2866 samples, about 0.13 s per character.
    const size_t syllable = kDemoSampleRate * 13 / 100;
    size_t index = 0;
    for (char32_t c : text) {
        const double* f = kFormants[c % 5];
        // The pitch falls a little over the line, as speech does.
        const double hz = pitch * (1.1 - 0.2 * static_cast<double>(index) / text.size());
        for (size_t i = 0; i < syllable; ++i) {
            const double t = static_cast<double>(i) / kDemoSampleRate;
            double s = 0;
            // Uses harmonics below 3500 Hz, each weighted by Gaussian bumps 200 and 300 Hz wide
            // around the two formants, plus a floor of 0.05.
            for (int h = 1; h * hz < 3500; ++h) {
                const double fh = h * hz;
                const double gain = std::exp(-std::pow((fh - f[0]) / 200, 2)) +
                                    0.6 * std::exp(-std::pow((fh - f[1]) / 300, 2)) + 0.05;
                s += gain * std::sin(kTwoPi * fh * t);
            }
            out.push_back(0.25 * s * Envelope(i, syllable, syllable / 4));
        }
        ++index;
    }
    return !text.empty();
}

}  // namespace

bool SynthesiseDemoSound(const std::vector<std::string>& w, std::vector<int16_t>& pcm) {
    std::vector<double> samples;
    double a = 0, b = 0, c = 0;
    bool ok = false;
    if (w.empty()) return false;
    if (w[0] == "tone") {
        ok = w.size() == 3 && ParseDemoDouble(w[1], a) && ParseDemoDouble(w[2], b) && b > 0;
        if (ok) AppendTone(samples, a, a, b, 0.5);
    } else if (w[0] == "chirp") {
        ok = w.size() == 4 && ParseDemoDouble(w[1], a) && ParseDemoDouble(w[2], b) &&
             ParseDemoDouble(w[3], c) && c > 0;
        if (ok) AppendTone(samples, a, b, c, 0.5);
    } else if (w[0] == "melody") {
        ok = Melody(w, samples);
    } else if (w[0] == "voice") {
        ok = Voice(w, samples);
    }
    if (!ok || samples.empty()) return false;
    pcm.clear();
    // Clamped to [-1, 1] and scaled by 32000, so 0.5 becomes 16000.
    for (double s : samples) pcm.push_back(static_cast<int16_t>(std::clamp(s, -1.0, 1.0) * 32000));
    return true;
}

bool MakeDemoSounds(std::string_view description, std::vector<DemoSound>& sounds,
                    std::string& error) {
    std::vector<DemoLine> lines;
    if (!SplitDemoLines(description, lines, error)) return false;
    for (const DemoLine& line : lines) {
        const std::string where = "line " + std::to_string(line.number) + ": ";
        const auto& w = line.words;
        std::vector<int16_t> pcm;
        // Every line must be a sound line; the words after the entry name go to the synthesiser,
        // and any failure gets the same usage message.
        if (w.size() < 4 || w[0] != "sound" ||
            !SynthesiseDemoSound({w.begin() + 3, w.end()}, pcm)) {
            error = where + "sound ARCHIVE ENTRY KIND ARGUMENTS (see the description's header)";
            return false;
        }
        std::vector<uint8_t> bytes(pcm.size() * 2);
        for (size_t i = 0; i < pcm.size(); ++i) {
            bytes[2 * i] = static_cast<uint8_t>(pcm[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(pcm[i]) >> 8) & 0xFF);
        }
        DemoSound sound{w[1], w[2], EncodeOggVorbis(kDemoSampleRate, 1, bytes, 0.1f)};
        if (sound.bytes.empty()) {
            error = where + "the Ogg Vorbis encoder failed";
            return false;
        }
        sounds.push_back(std::move(sound));
    }
    return true;
}

}  // namespace tools
