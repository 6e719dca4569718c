// Archive and picture decoding against references doing the same work in the same run:
// ZLC2 and KG against zlib inflate of the same bytes, stored reads against plain read(), and
// name lookup in a large sorted index.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/CFPK.h"
#include "engine/CKG.h"
#include "engine/KgFormat.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/KgEncoder.h"

namespace {

// 8 << 20 is 8,388,608 bytes of script text, enough that a run of the ZLC2 and zlib text
// benchmarks spans many 64 KB windows (128 of them).
constexpr size_t kTextSize = 8 << 20;
// 32 MiB of random bytes; the stored and plain read benchmarks both check that exactly this many
// bytes came back.
constexpr size_t kStoredSize = 32 << 20;
constexpr int kPictureWidth = 1280;
constexpr int kPictureHeight = 720;
// Number of one-byte entries in the index archive; Names draws indices below this, so every
// formatted number fits in six digits.
constexpr int kIndexSize = 100000;

// Linear congruential step on the caller's seed; the shift drops the low 8 bits and returns the
// top 24, so each sequence is repeatable from its seed.
uint32_t Next(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// Script-like text: Shift-JIS phrases, commands and numbers in a loose order.
std::vector<uint8_t> ScriptText(size_t size) {
    static const char* const kPieces[] = {"\x81\x75",
                                          "\x81\x76\r\n",
                                          "\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4",
                                          "\x82\xbb\x82\xea\x82\xc5",
                                          "\x8e\x84\x82\xcd",
                                          "\x8d\xa1\x93\xfa\x82\xcd",
                                          "\x82\xc5\x82\xb7\x81\x42",
                                          "@voice cv01_",
                                          "@bg BG0",
                                          "@chara ",
                                          "\x81\x41",
                                          "\x82\xc8\x82\xf1\x82\xc5\x82\xe0\x82\xc8\x82\xa2",
                                          "\t",
                                          "wait 30\r\n"};
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t s = 12345;
    // Whole pieces are appended until the size is reached or passed, and the overshoot is cut off
    // afterwards, so the last piece may be split mid-character.
    while (out.size() < size) {
        const char* p = kPieces[Next(s) % (sizeof kPieces / sizeof kPieces[0])];
        out.insert(out.end(), p, p + std::strlen(p));
        // About one piece in eight is followed by a decimal number below 100000.
        if (Next(s) % 8 == 0) {
            std::string n = std::to_string(Next(s) % 100000);
            out.insert(out.end(), n.begin(), n.end());
        }
    }
    out.resize(size);
    return out;
}

// A standing-character-like picture: transparent margins, a soft edge of varying alpha and an
// opaque body of gradients with a little noise.
std::vector<uint8_t> PictureRgba() {
    std::vector<uint8_t> rgba(size_t{kPictureWidth} * kPictureHeight * 4);
    uint32_t s = 99;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            uint8_t* p = &rgba[(size_t{static_cast<size_t>(y)} * kPictureWidth + x) * 4];
            const int dx = x - kPictureWidth / 2;
            // Example: at y = 0, x = 640 gives edge 300 (alpha 255); x = 345 gives dx = -295, edge
            // 5, alpha 80; x = 330 gives edge -10, alpha 0.
            const int edge = 300 + (y % 97) - std::abs(dx);
            const uint32_t noise = Next(s) % 4;
            p[0] = static_cast<uint8_t>(x / 5 + noise);
            p[1] = static_cast<uint8_t>(y / 3 + noise);
            p[2] = static_cast<uint8_t>((x + y) / 8);
            // Alpha ramps in steps of 16 across the first 16 units of the edge, reaching at most
            // 240 before the body turns fully opaque.
            p[3] = edge < 0 ? 0 : edge < 16 ? static_cast<uint8_t>(edge * 16) : 255;
        }
    return rgba;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

// Inflates into a 64 KB window at a time, as a streaming reader would.
size_t InflateStream(const std::vector<uint8_t>& packed, uint8_t* out, size_t outSize,
                     size_t piece) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    size_t done = 0;
    while (done < outSize) {
        // With a nonzero piece the output always restarts at the front of `out`, which then only
        // needs to be piece bytes long; with piece 0 it fills `out` contiguously.
        z.next_out = out + (piece ? 0 : done);
        z.avail_out = static_cast<uInt>(piece ? std::min(piece, outSize - done) : outSize - done);
        const uInt before = z.avail_out;
        if (inflate(&z, Z_NO_FLUSH) < 0) break;
        done += before - z.avail_out;
        // A call that produced no output ends the loop, so truncated input returns a short count
        // instead of spinning.
        if (before == z.avail_out) break;
    }
    inflateEnd(&z);
    return done;
}

struct Fixture {
    std::string dir;
    std::string archive;
    std::string indexArchive;
    std::vector<uint8_t> text;
    std::vector<uint8_t> textDeflated;
    std::vector<uint8_t> picture;
    std::vector<uint8_t> pictureDeflated;
    std::vector<uint8_t> kg;
    uint32_t storedOffset = 0;

    Fixture() {
        char tmpl[] = "/tmp/vxarchivebenchXXXXXX";
        // mkdtemp replaces the trailing X's in `tmpl` in place and returns it; the archives live
        // in this private directory.
        dir = mkdtemp(tmpl);
        archive = dir + "/bench.fpk";
        indexArchive = dir + "/index.fpk";
        text = ScriptText(kTextSize);
        textDeflated = Deflate(text);
        picture = PictureRgba();
        pictureDeflated = Deflate(picture);
        kg = tools::EncodeKg(kPictureWidth, kPictureHeight, picture);

        tools::FpkWriter writer({tools::FpkLayout::New, true, false, 0x13579BDF});
        // The same text, compressed as ZLC2 here, is deflated with zlib above, so the two read
        // benchmarks decode identical bytes.
        writer.Add("text.zlc", text, tools::FpkEntryKind::Zlc2);
        std::vector<uint8_t> stored(kStoredSize);
        uint32_t s = 7;
        for (uint8_t& b : stored) b = static_cast<uint8_t>(Next(s));
        writer.Add("stored.bin", stored, tools::FpkEntryKind::Stored);
        writer.Add("picture.kg", kg, tools::FpkEntryKind::Stored);
        writer.WriteTo(archive);

        tools::FpkWriter index({tools::FpkLayout::New, true, false, 0x2468ACE0});
        char name[32];
        for (int i = 0; i < kIndexSize; ++i) {
            std::snprintf(name, sizeof name, "bg\\bg%06d.kg", i);
            // Each index entry holds a single byte; only the sorted names matter for the lookup
            // benchmarks.
            index.Add(name, std::string_view("x"));
        }
        index.WriteTo(indexArchive);

        CFPK fpk;
        fpk.Create(archive.c_str());
        // Locates the stored entry's byte offset in the archive so BM_PlainRead can seek straight
        // to the same bytes; if no entry matched, the offset stays 0.
        for (int i = 0; i < fpk.GetEntryCount(); ++i)
            if (std::string(fpk.GetEntryInfo(i)->name) == "stored.bin")
                storedOffset = fpk.GetEntryInfo(i)->offset;
    }
    // Both archives are removed first, because rmdir only removes an empty directory.
    ~Fixture() {
        unlink(archive.c_str());
        unlink(indexArchive.c_str());
        rmdir(dir.c_str());
    }
};

Fixture& Data() {
    // Built on the first call, inside whichever benchmark runs first but before its timed loop,
    // and shared by all later ones.
    static Fixture f;
    return f;
}

void BM_Zlc2Read(benchmark::State& state) {
    Fixture& f = Data();
    CFPK fpk;
    fpk.Create(f.archive.c_str());
    std::vector<uint8_t> out(65536);
    for (auto _ : state) {
        fpk.Open("text.zlc");
        size_t total = 0;
        // Read returns 0 at the end of the entry, which ends the loop; the byte total then checks
        // that nothing was lost.
        while (int n = fpk.Read(out.data(), static_cast<int>(out.size())))
            total += static_cast<size_t>(n);
        if (total != f.text.size()) state.SkipWithError("short ZLC2 read");
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput is counted in uncompressed bytes, the same measure BM_ZlibInflateText uses, so
    // the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}

void BM_ZlibInflateText(benchmark::State& state) {
    Fixture& f = Data();
    std::vector<uint8_t> out(65536);
    for (auto _ : state) {
        // A 64 KB window, the same size as the buffer BM_Zlc2Read reads into.
        if (InflateStream(f.textDeflated, out.data(), f.text.size(), out.size()) != f.text.size())
            state.SkipWithError("short inflate");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}

void BM_KgDecode(benchmark::State& state) {
    Fixture& f = Data();
    CKG kg;
    kg.Load("picture.kg", f.archive.c_str());
    std::vector<uint32_t> pixels(size_t{kPictureWidth} * kPictureHeight);
    for (auto _ : state) {
        for (int y = 0; y < kg.GetHeight(); ++y)
            kg::DecodeRow(kg.GetData() + kg.GetRowOffset(y), kg.GetWidth(),
                          pixels.data() + size_t{kg.GetWidth()} * y);
        benchmark::DoNotOptimize(pixels.data());
    }
    // 921,600 pixels per frame; bytes count four per pixel.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels.size() * 4));
}

void BM_ZlibInflatePicture(benchmark::State& state) {
    Fixture& f = Data();
    std::vector<uint8_t> out(f.picture.size());
    for (auto _ : state) {
        // Piece 0 inflates the whole picture into one buffer, since a picture is decoded whole.
        if (InflateStream(f.pictureDeflated, out.data(), out.size(), 0) != out.size())
            state.SkipWithError("short inflate");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * out.size() / 4));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_StoredRead(benchmark::State& state) {
    Fixture& f = Data();
    // Runs once with 4 KB pieces and once with 1 MB pieces.
    const int piece = static_cast<int>(state.range(0));
    CFPK fpk;
    fpk.Create(f.archive.c_str());
    std::vector<uint8_t> out(static_cast<size_t>(piece));
    for (auto _ : state) {
        fpk.Open("stored.bin");
        size_t total = 0;
        while (int n = fpk.Read(out.data(), piece)) total += static_cast<size_t>(n);
        if (total != kStoredSize) state.SkipWithError("short stored read");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStoredSize));
}

void BM_PlainRead(benchmark::State& state) {
    Fixture& f = Data();
    const size_t piece = static_cast<size_t>(state.range(0));
    const int fd = open(f.archive.c_str(), O_RDONLY);
    std::vector<uint8_t> out(piece);
    for (auto _ : state) {
        lseek(fd, f.storedOffset, SEEK_SET);
        size_t total = 0;
        while (total < kStoredSize) {
            // The last read is clamped to what remains, so it never reads past the entry into the
            // bytes that follow it.
            const ssize_t n = read(fd, out.data(), std::min(piece, kStoredSize - total));
            if (n <= 0) break;
            total += static_cast<size_t>(n);
        }
        if (total != kStoredSize) state.SkipWithError("short plain read");
        benchmark::DoNotOptimize(out.data());
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStoredSize));
}

// Names formatted ahead, so that the loops measure the archive, not snprintf.
std::vector<std::string> Names(const char* format) {
    std::vector<std::string> names;
    char name[32];
    uint32_t s = 1;
    // 4096 names, a power of two, so the `& 4095` in the loops cycles through them exactly like a
    // modulo.
    for (int i = 0; i < 4096; ++i) {
        std::snprintf(name, sizeof name, format, Next(s) % kIndexSize);
        names.emplace_back(name);
    }
    return names;
}

// Names that are absent but share the hashes of present ones take the whole search.
void BM_LookupMiss(benchmark::State& state) {
    Fixture& f = Data();
    CFPK fpk;
    fpk.Create(f.indexArchive.c_str());
    // The "bh" prefix never occurs among the stored "bg" names, so every Open here misses.
    const std::vector<std::string> names = Names("bg\\bh%06u.kg");
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(fpk.Open(names[i++ & 4095].c_str()));
}

// Opening present names: the lookup plus the read-ahead of the 1-byte entry.
void BM_OpenHit(benchmark::State& state) {
    Fixture& f = Data();
    CFPK fpk;
    fpk.Create(f.indexArchive.c_str());
    // Upper case and forward slashes, unlike the stored "bg\\bg…kg" names; the benchmark expects
    // Open to find them anyway and stops with an error on a miss.
    const std::vector<std::string> names = Names("BG/BG%06u.KG");
    size_t i = 0;
    for (auto _ : state)
        if (!fpk.Open(names[i++ & 4095].c_str())) state.SkipWithError("name not found");
}

}  // namespace

BENCHMARK(BM_Zlc2Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KgDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibInflatePicture)->Unit(benchmark::kMicrosecond);
// Each Arg is a separate run whose piece size matches the same Arg of BM_PlainRead.
BENCHMARK(BM_StoredRead)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupMiss);
BENCHMARK(BM_OpenHit);

// Supplies main(), which parses the benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
