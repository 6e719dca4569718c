// Offline sound rendering for the sound-object tests: a device without a sound card, files in
// a scratch folder (read in direct-access mode), and capture of the mixed output in steps
// that let every stream thread finish its refill before the next step plays.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/CDSObj.h"
#include "platform/Event.h"
#include "platform/Time.h"
#include "platform/dsound/DSound.h"

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetDirectSoundOffline(true);
        ASSERT_TRUE(m_device.Create(nullptr, false));
        m_dir = std::filesystem::temp_directory_path() /
                ("vx_sound_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_dir);
        platform::SetDirectSoundOffline(false);
    }

    // Writes a file into the scratch folder and gives its path (an entry for direct access).
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (m_dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }

    // Waits until `threads` stream threads wait for their notifications (for a minute at most:
    // a loaded machine may take its time).
    static void WaitForStreamThreads(int threads) {
        uint32_t start = platform::timeGetTime();
        while (platform::BlockedWaiterCount() < threads && platform::timeGetTime() - start < 60'000)
            platform::Sleep(1);
        ASSERT_GE(platform::BlockedWaiterCount(), threads) << "the stream threads did not wait";
    }

    // Renders `frames` output frames in small steps; returns them as 16-bit values per channel.
    std::vector<int32_t> Capture(uint32_t frames, uint32_t step = 256) {
        std::vector<int32_t> out;
        std::vector<float> buffer(step * 2);
        for (uint32_t done = 0; done < frames; done += step) {
            uint32_t n = std::min(step, frames - done);
            m_device.GetDirectSound()->RenderOffline(buffer.data(), n);
            for (uint32_t i = 0; i < n * 2; ++i)
                out.push_back(static_cast<int32_t>(std::lround(buffer[i] * 32768.0f)));
            EXPECT_TRUE(platform::WaitEventsSettled(5000));
        }
        return out;
    }

    // Runs `action` (a Stop, Release or Load that waits for a stream thread) while a clock
    // thread renders, as a sound card would.
    template <typename Action>
    void WithClock(Action action) {
        std::atomic<bool> done{false};
        std::thread clock([&] {
            std::vector<float> buf(512);
            while (!done) {
                m_device.GetDirectSound()->RenderOffline(buf.data(), 256);
                platform::Sleep(1);
            }
        });
        action();
        done = true;
        clock.join();
    }

    // Interleaved 16-bit PCM bytes as values.
    static std::vector<int32_t> Samples(const std::vector<uint8_t>& pcm) {
        std::vector<int32_t> s;
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
            s.push_back(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8)));
        return s;
    }

    // Ogg bytes in memory for libvorbisfile.
    struct MemoryOgg {
        const std::vector<uint8_t>* bytes;
        size_t position = 0;
        static size_t Read(void* p, size_t size, size_t n, void* src) {
            auto* m = static_cast<MemoryOgg*>(src);
            size_t k = std::min(size * n, m->bytes->size() - m->position);
            std::memcpy(p, m->bytes->data() + m->position, k);
            m->position += k;
            return size ? k / size : 0;
        }
        static int Seek(void* src, ogg_int64_t offset, int whence) {
            auto* m = static_cast<MemoryOgg*>(src);
            ogg_int64_t base = whence == SEEK_SET   ? 0
                               : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->position)
                                                    : static_cast<ogg_int64_t>(m->bytes->size());
            if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(m->bytes->size()))
                return -1;
            m->position = static_cast<size_t>(base + offset);
            return 0;
        }
        static long Tell(void* src) {
            return static_cast<long>(static_cast<MemoryOgg*>(src)->position);
        }
    };

    // What libvorbisfile alone decodes from an Ogg file.
    static std::vector<uint8_t> DecodeOgg(const std::vector<uint8_t>& ogg) {
        OggVorbis_File vf;
        std::vector<uint8_t> pcm;
        MemoryOgg source{&ogg};
        const ov_callbacks callbacks = {MemoryOgg::Read, MemoryOgg::Seek, nullptr, MemoryOgg::Tell};
        if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) < 0) return pcm;
        char buf[4096];
        int section = 0;
        long n;
        while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0)
            pcm.insert(pcm.end(), buf, buf + n);
        ov_clear(&vf);
        return pcm;
    }

    static bool AllZero(const std::vector<int32_t>& s, size_t from, size_t to) {
        for (size_t i = from; i < to && i < s.size(); ++i)
            if (s[i] != 0) return false;
        return true;
    }

    CDSObj m_device;
    std::filesystem::path m_dir;
};
