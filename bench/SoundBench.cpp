// Sound costs: the mixer with 16 streams playing at mixed rates (the time of the mixing alone
// per second of output: divide by one second for the fraction of a core), and Ogg decoding
// through the sound objects against libvorbisfile decoding the same file from memory.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/CDSBSObj.h"
#include "engine/CDSObj.h"
#include "engine/COGG.h"
#include "engine/COGGS.h"
#include "platform/Event.h"
#include "platform/Time.h"
#include "platform/dsound/DSound.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/WavWriter.h"

namespace {

constexpr uint32_t kMixRate = platform::IDirectSound::kMixRate;
constexpr uint32_t kBlockFrames = 512;  // one SDL callback

// The archive of the benchmark files, written once.
struct Files {
    std::string archive;
    std::vector<uint8_t> music;  // 10 s of 44.1 kHz stereo Ogg
    Files() {
        archive = (std::filesystem::temp_directory_path() /
                   ("vx_soundbench_" + std::to_string(::getpid()) + ".fpk"))
                      .string();
        tools::FpkWriter fpk;
        const uint32_t rates[] = {22050, 32000, 44100, 48000};
        for (int i = 0; i < 4; ++i) {
            uint32_t r = rates[i];
            auto pcm = MakeSine16(r, 2, r * 3, 200.0 + 50 * i, 6000);
            const std::string name = std::string("s").append(std::to_string(i));
            fpk.Add(name + ".ogg", EncodeOggVorbis(r, 2, pcm));
            fpk.Add(name + ".wav", WavWriter::Make(platform::MakePcmFormat(r, 2, 16), pcm));
        }
        music = EncodeOggVorbis(44100, 2, MakeSine16(44100, 2, 441000, 440.0, 10000));
        fpk.Add("music.ogg", music);
        fpk.WriteTo(archive);
    }
    ~Files() { std::filesystem::remove(archive); }
};

Files& BenchFiles() {
    static Files files;
    return files;
}

// CPU time of the calling thread (or of the whole process, stream threads included): robust to
// the load of a shared machine, unlike the wall clock.
double Now(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
    timespec t;
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

struct OfflineDevice {
    CDSObj device;
    OfflineDevice() {
        platform::SetDirectSoundOffline(true);
        device.Create(nullptr, false);
    }
    ~OfflineDevice() { platform::SetDirectSoundOffline(false); }
};

void BM_Mix16Streams(benchmark::State& state) {
    Files& files = BenchFiles();
    OfflineDevice dev;
    std::vector<std::unique_ptr<CDSBObj>> streams;
    for (int i = 0; i < 16; ++i) {
        std::string entry =
            std::string("s").append(std::to_string(i % 4)).append(i < 8 ? ".ogg" : ".wav");
        std::unique_ptr<CDSBObj> s;
        if (i < 8)
            s = std::make_unique<COGG>();
        else
            s = std::make_unique<CDSBSObj>();
        s->Load(&dev.device, entry.c_str(), files.archive.c_str());
        s->SetVolume(-1200);
        s->PlayLoop();
        streams.push_back(std::move(s));
    }
    while (platform::BlockedWaiterCount() < 16) platform::Sleep(1);
    std::vector<float> out(kBlockFrames * 2);
    double total = 0;
    for (auto _ : state) {
        // One second of output; only the mixing is timed, the refills run between blocks.
        double seconds = 0;
        for (uint32_t done = 0; done < kMixRate; done += kBlockFrames) {
            double start = Now();
            dev.device.GetDirectSound()->RenderOffline(out.data(), kBlockFrames);
            seconds += Now() - start;
            benchmark::DoNotOptimize(out.data());
            platform::WaitEventsSettled(5000);
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // Mixing time per second of output: the share of one core the mixer takes.
    state.counters["core_fraction"] = total / static_cast<double>(state.iterations());
    for (auto& s : streams) s->Release();
}
BENCHMARK(BM_Mix16Streams)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// libvorbisfile alone over the file in memory: the reference.
struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};
size_t MemRead(void* p, size_t size, size_t n, void* src) {
    auto* m = static_cast<Memory*>(src);
    size_t k = std::min(size * n, m->bytes->size() - m->position);
    std::memcpy(p, m->bytes->data() + m->position, k);
    m->position += k;
    return size ? k / size : 0;
}
int MemSeek(void* src, ogg_int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(src);
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<int64_t>(m->position)
                                        : static_cast<int64_t>(m->bytes->size());
    if (base + offset < 0 || base + offset > static_cast<int64_t>(m->bytes->size())) return -1;
    m->position = static_cast<size_t>(base + offset);
    return 0;
}
long MemTell(void* src) {
    return static_cast<long>(static_cast<Memory*>(src)->position);
}

void BM_OggDecode_Libvorbisfile(benchmark::State& state) {
    Files& files = BenchFiles();
    const ov_callbacks callbacks = {MemRead, MemSeek, nullptr, MemTell};
    std::vector<char> pcm(441000 * 4 + 65536);
    for (auto _ : state) {
        Memory m{&files.music};
        OggVorbis_File vf;
        ov_open_callbacks(&m, &vf, nullptr, 0, callbacks);
        int section = 0;
        size_t filled = 0;
        long n;
        while ((n = ov_read(&vf, pcm.data() + filled, 65536, 0, 2, 1, &section)) > 0) filled += n;
        ov_clear(&vf);
        benchmark::DoNotOptimize(filled);
    }
    state.SetBytesProcessed(state.iterations() * 441000 * 4);
}
BENCHMARK(BM_OggDecode_Libvorbisfile)->Unit(benchmark::kMillisecond);

// The voice object: the whole entry decoded through the archive reader.
void BM_OggDecode_COGGS(benchmark::State& state) {
    Files& files = BenchFiles();
    OfflineDevice dev;
    COGGS voice;
    for (auto _ : state) voice.Load(&dev.device, "music.ogg", files.archive.c_str());
    state.SetBytesProcessed(state.iterations() * 441000 * 4);
}
BENCHMARK(BM_OggDecode_COGGS)->Unit(benchmark::kMillisecond);

// The stream object: the whole entry played through the ring and the buffer as fast as the
// offline device renders it. Timed in process CPU time: the stream thread's decoding, the
// mixing of the 10 s and the thread hand-overs.
void BM_OggDecode_COGGStream(benchmark::State& state) {
    Files& files = BenchFiles();
    OfflineDevice dev;
    std::vector<float> out(8192 * 2);
    for (auto _ : state) {
        double start = Now(CLOCK_PROCESS_CPUTIME_ID);
        COGG music;
        music.Load(&dev.device, "music.ogg", files.archive.c_str());
        music.Play();
        while (platform::BlockedWaiterCount() < 1) platform::Sleep(0);
        while (music.IsPlaying()) {
            dev.device.GetDirectSound()->RenderOffline(out.data(), 8192);
            platform::WaitEventsSettled(5000);
        }
        state.SetIterationTime(Now(CLOCK_PROCESS_CPUTIME_ID) - start);
    }
    state.SetBytesProcessed(state.iterations() * 441000 * 4);
}
BENCHMARK(BM_OggDecode_COGGStream)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
