// Shared helpers of the archive and picture tests: a scratch folder as the current folder,
// sample contents and a trace recorder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Trace.h"

// Fixture that runs each test inside a fresh temporary folder and collects every trace line. SetUp
// saves the previous folder and trace sink, and TearDown restores them before deleting the scratch
// folder.
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxarchiveXXXXXX";
        // mkdtemp replaces the XXXXXX in tmpl itself, so tmpl then holds the created path.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        // Traces are stored in order, and the sink they replace is kept so TearDown can put it
        // back.
        m_oldSink = SetTraceSink([this](const std::string& text) { m_traces.push_back(text); });
    }
    void TearDown() override {
        SetTraceSink(m_oldSink);
        // The old working folder comes back before remove_all, so the process is not left in a
        // deleted folder.
        std::filesystem::current_path(m_oldCwd);
        std::filesystem::remove_all(m_dir);
    }
    bool Traced(const std::string& text) const {
        // Matches whole trace lines only, not substrings.
        for (const std::string& t : m_traces)
            if (t == text) return true;
        return false;
    }

    std::filesystem::path m_dir, m_oldCwd;
    TraceSink m_oldSink;
    std::vector<std::string> m_traces;
};

// Text-like bytes with repeats near and far, runs and noise: every coder has work to do.
inline std::vector<uint8_t> SampleBytes(size_t size, uint32_t seed) {
    // Fixed words, one of them multi-byte, make repeats that a coder can match at short or long
    // distances.
    static const char* const kWords[] = {"the ", "archive ", "entry ", "\x82\xa0\x82\xa2",
                                         "\n",   "0000"};
    std::vector<uint8_t> out;
    out.reserve(size);
    // Multiplying the seed spreads out nearby seeds. The linear congruential step then makes the
    // same bytes for the same seed, and the shift keeps only the upper 24 bits.
    uint32_t s = seed * 2654435761u + 1;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    while (out.size() < size) {
        // About half of the steps add a word, a fifth a run of up to 79 copies of one byte, and
        // the rest up to 29 random bytes. Each step stops at size, so the result is exactly size
        // bytes.
        uint32_t r = next() % 10;
        if (r < 5) {
            const char* w = kWords[next() % 6];
            while (*w && out.size() < size) out.push_back(static_cast<uint8_t>(*w++));
        } else if (r < 7) {
            uint8_t v = static_cast<uint8_t>(next());
            for (uint32_t k = next() % 80; k > 0 && out.size() < size; --k) out.push_back(v);
        } else {
            for (uint32_t k = next() % 30; k > 0 && out.size() < size; --k)
                out.push_back(static_cast<uint8_t>(next()));
        }
    }
    return out;
}
