// The movie player and the movie-CG reader on small movies made by the movie writer, loose and
// inside "movie.fpk": sizes, duration, pictures (approximately: the codecs lose a little),
// sound-only files, the end-of-movie message, stop and pause, and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/CDSObj.h"
#include "engine/CFPKWMDX9Reader.h"
#include "engine/CVMRVideo.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"
#include "platform/Message.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/dsound/DSound.h"
#include "support/D3D9TestDevice.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/MovieWriter.h"

using namespace graphics_test;

namespace {

// Colours are 0xRRGGBB with no alpha byte, and Near compares against them.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// Compares the blue, green and red bytes (shifts 0, 8, 16) one at a time with a tolerance of 48,
// and ignores the top byte. For example, 0x0A10F0 is near kBlue, with differences of 15, 16 and
// 10.
bool Near(uint32_t pixel, uint32_t rgb) {
    for (int shift : {0, 8, 16}) {
        int a = static_cast<int>((pixel >> shift) & 0xFF),
            b = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > 48) return false;
    }
    return true;
}

// The ten frames are four red then six blue, so the last picture is blue. Passing video false
// leaves frameColors empty, which makes a sound-only file.
tools::MovieSpec Spec(tools::MovieFormat format, bool video, double seconds) {
    tools::MovieSpec spec;
    spec.format = format;
    if (video)
        spec.frameColors = {kRed, kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue};
    spec.audioSeconds = seconds;
    return spec;
}

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return platform::DefWindowProcA(h, m, w, l);
}

class MoviePlayerTest : public ::testing::Test {
protected:
    // The limit that WaitForEnd and WaitUntil share.
    static constexpr uint32_t kLimitMs = 60'000;

    void SetUp() override {
        // Static, so only the first test registers the class.
        static bool registered = false;
        if (!registered) {
            platform::WNDCLASSEXA wc;
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = "MovieTestClass";
            ASSERT_NE(platform::RegisterClassExA(wc), 0);
            registered = true;
        }
        m_window = platform::CreateWindowExA(0, "MovieTestClass", "", platform::WS_CAPTION, 0, 0,
                                             320, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        // The tests load movies by relative names, so the working folder is switched to the temp
        // folder and restored in TearDown.
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        // Offline mode lets m_sound be created with no sound card. TearDown turns it off again
        // after m_sound is released.
        platform::SetDirectSoundOffline(true);
        ASSERT_TRUE(m_sound.Create(nullptr, false));
        // Every trace goes into m_traces for the tests to read, and the previous sink is put back
        // in TearDown.
        m_oldSink = SetTraceSink([this](const std::string& t) { m_traces.push_back(t); });
    }
    void TearDown() override {
        SetTraceSink(m_oldSink);
        m_sound.Release();
        platform::SetDirectSoundOffline(false);
        std::filesystem::current_path(m_oldCwd);
        platform::DestroyWindow(m_window);
    }

    // If writing fails, the failure is recorded and the bytes are still returned, possibly empty.
    std::vector<uint8_t> Movie(const tools::MovieSpec& spec) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(tools::WriteTestMovie(spec, bytes));
        return bytes;
    }
    void WriteLoose(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::FILE* f = std::fopen((m_dir.Path() / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector only creates the file, which is how empty.mpg ends up with zero length.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void WriteArchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
        tools::FpkWriter writer;
        for (const auto& [name, bytes] : entries) writer.Add(name, std::span<const uint8_t>(bytes));
        ASSERT_TRUE(writer.WriteTo((m_dir.Path() / "movie.fpk").string()));
    }
    // Device, owner window, sound device and renderer mode are all set before Load. The noOwner
    // case shows that Load fails on a player that was never prepared.
    void Prepare(CVMRVideo& video, int32_t mode) {
        video.SetDevice(&m_device.d3d());
        video.SetOwnerWindow(m_window);
        video.SetSoundDevice(&m_sound);
        video.SetRendererMode(mode);
    }
    // Waits for the player's end message and hands it over; false after a minute (a loaded
    // machine may take its time).
    bool WaitForEnd(CVMRVideo& video) {
        uint32_t start = platform::timeGetTime();
        platform::MSG msg;
        // Unsigned subtraction keeps the elapsed time right even when timeGetTime wraps around.
        while (platform::timeGetTime() - start < kLimitMs) {
            // Only WM_GRAPHNOTIFY messages for m_window are taken. HandleGraphEvents then
            // processes the player's events, which updates the playing and paused flags that the
            // callers check.
            if (platform::PeekMessage(&msg, m_window, platform::WM_GRAPHNOTIFY,
                                      platform::WM_GRAPHNOTIFY, platform::PM_REMOVE)) {
                video.HandleGraphEvents();
                return true;
            }
            platform::Sleep(5);
        }
        return false;
    }
    static bool WaitUntil(const std::function<bool()>& done) {
        uint32_t start = platform::timeGetTime();
        // Polls the condition every 5 ms, and returns false once more than kLimitMs has passed.
        while (!done()) {
            if (platform::timeGetTime() - start > kLimitMs) return false;
            platform::Sleep(5);
        }
        return true;
    }

    TempDir m_dir;
    TestDevice m_device{1280, 720, MakeD3D9Adapter(1920, 1080)};
    HWND m_window = nullptr;
    CDSObj m_sound;
    std::filesystem::path m_oldCwd;
    TraceSink m_oldSink;
    std::vector<std::string> m_traces;
};

TEST_F(MoviePlayerTest, PlaysLooseAndArchivedMoviesToTheEnd) {
    struct Case {
        tools::MovieFormat format;
        const char* name;
        bool archived;
    };
    const std::vector<uint8_t> asf = Movie(Spec(tools::MovieFormat::Asf, true, 0.4));
    const std::vector<uint8_t> mpeg = Movie(Spec(tools::MovieFormat::Mpeg, true, 0.4));
    WriteLoose("loose.wmv", asf);
    WriteLoose("loose.mpg", mpeg);
    // The archive stores the names in upper case while the cases ask for them in lower case.
    // Likewise, "LOOSE.MPG" asks for a file written as loose.mpg, so both lookups must ignore
    // case.
    WriteArchive({{"OP.WMV", asf}, {"ED.MPG", mpeg}});
    for (const Case& c : {Case{tools::MovieFormat::Asf, "loose.wmv", false},
                          Case{tools::MovieFormat::Asf, "op.wmv", true},
                          Case{tools::MovieFormat::Mpeg, "LOOSE.MPG", false},
                          Case{tools::MovieFormat::Mpeg, "ed.mpg", true}}) {
        SCOPED_TRACE(c.name);
        CVMRVideo video;
        Prepare(video, CVMRVideo::kModeGrabber);
        m_traces.clear();
        // The second argument names the archive to read from, and nullptr reads a loose file.
        ASSERT_TRUE(video.Load(c.name, c.archived ? "movie.fpk" : nullptr));
        EXPECT_EQ(video.GetWidth(), 64);
        EXPECT_EQ(video.GetHeight(), 48);
        EXPECT_FALSE(video.IsAudioOnly());
        // 0.4 s is 4,000,000 units of 100 ns, and the bounds leave room for the codecs.
        EXPECT_GT(video.GetDuration(), 3'000'000);  // 0.4 s in 100 ns units, near enough
        EXPECT_LT(video.GetDuration(), 8'000'000);
        // The trace ends with the name exactly as it was passed to Load.
        EXPECT_EQ(m_traces.back(),
                  std::string("VMR INFO: LoadFile ムービーを読み込みました ("_sj) + c.name + ")\n");
        video.SetVolume(-10000);
        ASSERT_TRUE(video.Play());
        EXPECT_TRUE(video.IsPlaying());
        ASSERT_TRUE(WaitForEnd(video));
        EXPECT_FALSE(video.IsPlaying());
        EXPECT_FALSE(video.IsPaused());
        // The newest picture is the last one: blue.
        CGrabRenderer* grabber = video.GetGrabber();
        ASSERT_NE(grabber, nullptr);
        grabber->CopyLatestSample();
        HDC dc = grabber->GetMemoryDC();
        ASSERT_NE(dc, nullptr);
        const auto* pixels = reinterpret_cast<const uint32_t*>(dc->bits);
        // 24 * 64 + 32 is row 24, column 32 of a 64-pixel-wide picture: the centre of the 64x48
        // frame.
        EXPECT_TRUE(Near(pixels[24 * 64 + 32], kBlue)) << std::hex << pixels[24 * 64 + 32];
        video.Release();
        // Release clears the size back to 0.
        EXPECT_EQ(video.GetWidth(), 0);
    }
}

TEST_F(MoviePlayerTest, FramesInATextureAreDrawnUnderTheLock) {
    // Zero seconds of sound gives a movie with pictures only.
    WriteArchive({{"op.wmv", Movie(Spec(tools::MovieFormat::Asf, true, 0))}});
    CVMRVideo video;
    // In renderless mode the frames go into a texture, whose width is already known after Load.
    Prepare(video, CVMRVideo::kModeRenderless);
    ASSERT_TRUE(video.Load("op.wmv", "movie.fpk"));
    EXPECT_EQ(video.GetFrameTexture().m_width, 64);
    ASSERT_TRUE(video.Play());
    ASSERT_TRUE(WaitForEnd(video));
    // Draws the 64x48 frame at the origin, so the centre pixel is (32, 24).
    Frame frame = m_device.Render([&] { video.DrawFrameTexture(RECT{0, 0, 64, 48}); });
    EXPECT_TRUE(Near(frame.At(32, 24), kBlue)) << std::hex << frame.At(32, 24);
}

TEST_F(MoviePlayerTest, SoundOnlyMovieHasNoSizeAndEnds) {
    WriteLoose("voice.wma", Movie(Spec(tools::MovieFormat::Asf, false, 0.3)));
    CVMRVideo video;
    Prepare(video, CVMRVideo::kModeGrabber);
    ASSERT_TRUE(video.Load("voice.wma", nullptr));
    // A file with no pictures reports a size of 0x0.
    EXPECT_EQ(video.GetWidth(), 0);
    EXPECT_EQ(video.GetHeight(), 0);
    EXPECT_TRUE(video.IsAudioOnly());
    ASSERT_TRUE(video.Play());
    ASSERT_TRUE(WaitForEnd(video));
    EXPECT_FALSE(video.IsPlaying());
}

TEST_F(MoviePlayerTest, StopAndPauseSetTheFlags) {
    CVMRVideo video;
    // Both Play and Stop fail before any movie is loaded.
    EXPECT_FALSE(video.Play());  // no movie
    EXPECT_FALSE(video.Stop());
    Prepare(video, CVMRVideo::kModeGrabber);
    // Three seconds is long enough that the movie cannot end while the flags are being checked.
    WriteLoose("long.mpg", Movie(Spec(tools::MovieFormat::Mpeg, true, 3.0)));
    ASSERT_TRUE(video.Load("long.mpg", nullptr));
    EXPECT_TRUE(video.Stop());  // neither playing nor paused: nothing to do
    ASSERT_TRUE(video.Play());
    ASSERT_TRUE(video.Pause());
    EXPECT_FALSE(video.IsPlaying());
    EXPECT_TRUE(video.IsPaused());
    // Play after Pause resumes, and Stop then clears both flags.
    ASSERT_TRUE(video.Play());
    ASSERT_TRUE(video.Stop());
    EXPECT_FALSE(video.IsPlaying());
    EXPECT_FALSE(video.IsPaused());
}

TEST_F(MoviePlayerTest, DamagedOrMissingMoviesFailCleanly) {
    std::vector<uint8_t> movie = Movie(Spec(tools::MovieFormat::Asf, true, 0.4));
    // Keeps only the first half of the bytes.
    std::vector<uint8_t> cut(movie.begin(), movie.begin() + static_cast<long>(movie.size() / 2));
    std::vector<uint8_t> noise(4096);
    // A fixed byte pattern that is not a valid movie, so every run sees the same bytes.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
    WriteLoose("noise.wmv", noise);
    WriteLoose("empty.mpg", {});
    WriteArchive({{"cut.wmv", cut}, {"noise.mpg", noise}});

    CVMRVideo video;
    Prepare(video, CVMRVideo::kModeGrabber);
    EXPECT_FALSE(video.Load("missing.wmv", "movie.fpk"));
    EXPECT_FALSE(video.Load("noise.mpg", "movie.fpk"));
    m_traces.clear();
    EXPECT_FALSE(video.Load("noise.wmv", nullptr));
    // A loose file that the reader rejects names the reader in the message. An empty file gets the
    // shorter message without it.
    EXPECT_EQ(m_traces.back(),
              "VMR ERR: LoadFile ファイルが読み込めません(ASF Reader): noise.wmv\n"_sj);
    EXPECT_FALSE(video.Load("empty.mpg", nullptr));
    EXPECT_EQ(m_traces.back(), "VMR ERR: LoadFile ファイルが読み込めません: empty.mpg\n"_sj);
    // Failed loads leave the size at 0.
    EXPECT_EQ(video.GetWidth(), 0);
    // A movie cut in half plays what it has and ends.
    if (video.Load("cut.wmv", "movie.fpk")) {
        ASSERT_TRUE(video.Play());
        EXPECT_TRUE(WaitForEnd(video));
    }
    CVMRVideo noOwner;
    EXPECT_FALSE(noOwner.Load("cut.wmv", "movie.fpk"));
}

// Reuses the movie fixture: same folder, device and archive helpers.
class MovieReaderTest : public MoviePlayerTest {};

TEST_F(MovieReaderTest, PlaysOnceOrLoopsUntilStopped) {
    WriteArchive({{"bg.wmv", Movie(Spec(tools::MovieFormat::Asf, true, 0.2))},
                  {"sound.wma", Movie(Spec(tools::MovieFormat::Asf, false, 0.2))}});
    CFPKWMDX9Reader reader;
    reader.SetDevice(&m_device.d3d());
    CDD9Texture* frame = nullptr;
    // No frame can be taken before a movie is open.
    EXPECT_FALSE(reader.AcquireFrame(&frame));
    // Open, Start, Stop and Close return 0 on success and non-zero on failure.
    EXPECT_NE(reader.Open("missing.wmv"), 0);
    ASSERT_EQ(reader.Open("bg.wmv"), 0);
    ASSERT_NE(reader.GetVideoFormat(), nullptr);
    EXPECT_EQ(reader.GetVideoFormat()->width, 64);
    // bg.wmv has both pictures and sound, and the reader counts both outputs.
    EXPECT_EQ(reader.GetOutputCount(), 2u);

    // false plays once. The same 1.0f is passed to every Start in these tests.
    ASSERT_EQ(reader.Start(false, 1.0f), 0);
    ASSERT_TRUE(WaitUntil([&] { return !reader.IsPlaying(); }));
    // After the end the newest frame stays available: blue.
    ASSERT_TRUE(reader.AcquireFrame(&frame));
    CDD9Texture* second = nullptr;
    // While the first frame is still held, a second AcquireFrame fails until ReleaseFrame is
    // called.
    EXPECT_FALSE(reader.AcquireFrame(&second));  // one frame is held at a time
    Frame drawn = m_device.Render([&] {
        RECT target = reader.GetTargetRect();
        frame->Draw(&target, nullptr, false);
    });
    reader.ReleaseFrame();
    EXPECT_TRUE(Near(drawn.At(32, 24), kBlue)) << std::hex << drawn.At(32, 24);

    // Looping: still playing well after the movie's length, until stopped.
    ASSERT_EQ(reader.Start(true, 1.0f), 0);
    // 900 ms is more than four lengths of the 0.2 s movie, so only looping keeps it playing.
    platform::Sleep(900);
    EXPECT_TRUE(reader.IsPlaying());
    EXPECT_EQ(reader.Stop(), 0);
    EXPECT_FALSE(reader.IsPlaying());
    // A frame is still there after Stop, and only Close removes it.
    EXPECT_TRUE(reader.AcquireFrame(&frame));
    reader.ReleaseFrame();
    EXPECT_EQ(reader.Close(), 0);
    EXPECT_FALSE(reader.AcquireFrame(&frame));

    // Sound only: it opens and plays, and never gives a frame.
    ASSERT_EQ(reader.Open("sound.wma"), 0);
    // A sound-only file has no video format.
    EXPECT_EQ(reader.GetVideoFormat(), nullptr);
    ASSERT_EQ(reader.Start(false, 1.0f), 0);
    ASSERT_TRUE(WaitUntil([&] { return !reader.IsPlaying(); }));
    EXPECT_FALSE(reader.AcquireFrame(&frame));
}

// The reader's own steps around each picture, as its reader thread takes them.
class FrameWriter : public CFPKWMDX9Reader {
public:
    using CFPKWMDX9Reader::BeginFrameWrite;
    using CFPKWMDX9Reader::EndFrameWrite;
};

// A picture is written over the older frame (over the one not held, when one is): the newest
// whole frame stays for the renderer while the next is written.
TEST_F(MovieReaderTest, APictureIsWrittenOverTheOlderFrame) {
    WriteArchive({{"bg.wmv", Movie(Spec(tools::MovieFormat::Asf, true, 0.2))}});
    FrameWriter reader;
    reader.SetDevice(&m_device.d3d());
    ASSERT_EQ(reader.Open("bg.wmv"), 0);  // not started: only the test writes
    CDD9Texture *first = nullptr, *second = nullptr, *third = nullptr, *shown = nullptr;
    ASSERT_TRUE(reader.BeginFrameWrite(&first));
    reader.EndFrameWrite();
    ASSERT_TRUE(reader.BeginFrameWrite(&second));
    reader.EndFrameWrite();
    EXPECT_NE(second, first);
    ASSERT_TRUE(reader.BeginFrameWrite(&third));
    // Two frames take turns: the third write reuses the first, which is the older of the two. The
    // newest whole frame, second, is the one AcquireFrame hands out while the write is still in
    // progress.
    EXPECT_EQ(third, first);
    ASSERT_TRUE(reader.AcquireFrame(&shown));
    EXPECT_EQ(shown, second);
    reader.EndFrameWrite();

    // The held frame is never written over, though it is the older one now.
    ASSERT_TRUE(reader.BeginFrameWrite(&third));
    // second is held, so the write goes to first again, even though first already holds the newest
    // frame. After the release, AcquireFrame therefore gives first.
    EXPECT_EQ(third, first);
    reader.EndFrameWrite();
    reader.ReleaseFrame();
    ASSERT_TRUE(reader.AcquireFrame(&shown));
    EXPECT_EQ(shown, first);
    reader.ReleaseFrame();
    EXPECT_EQ(reader.Close(), 0);
}

}  // namespace
