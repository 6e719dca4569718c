/*
 * Checks that movie decoding and ACM sound conversion run on FFmpeg's shared libraries when they
 * load, and fail as unreadable data when they don't. The first test uses the libraries the process
 * loads as usual. The second test runs its checks in a child process that is pointed at a library
 * name that does not exist. The child reports each check that went wrong as one bit of its exit
 * code. DriverFound and EnabledDrivers count the ACM drivers that are not marked disabled.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/acm/Acm.h"
#include "platform/media/FFmpegLibrary.h"
#include "platform/media/MediaDecoder.h"
#include "tools/lib/AudioEncode.h"
#include "tools/lib/MemoryMediaInput.h"
#include "tools/lib/MovieWriter.h"

using namespace platform;

namespace {

bool DriverFound(HACMDRIVERID, void* instance, uint32_t support) {
    auto* enabled = static_cast<int*>(instance);
    // Returning true keeps the enumeration going, so every driver is counted.
    if ((support & ACMDRIVERDETAILS_SUPPORTF_DISABLED) == 0) ++*enabled;
    return true;
}

int EnabledDrivers() {
    int enabled = 0;
    acmDriverEnum(DriverFound, &enabled, 0);
    return enabled;
}

}  // namespace

TEST(FFmpegLibraryTest, LoadsTheLibrariesThisProgramWasBuiltWith) {
    const FFmpegLibrary* library = FFmpegLibrary::Get();
    ASSERT_NE(library, nullptr);
    // A second Get returns the same object, because the libraries are loaded once and kept.
    EXPECT_EQ(library, FFmpegLibrary::Get());
    EXPECT_NE(library->avcodec_find_decoder(AV_CODEC_ID_ADPCM_MS), nullptr);
    // With the libraries loaded, exactly three conversion drivers are enabled.
    EXPECT_EQ(EnabledDrivers(), 3);
}

// Without FFmpeg's libraries a movie and a compressed WAV fail as data that cannot be read: no
// decoder opens, every conversion driver is disabled, no stream opens. Nothing crashes. In a
// child process of its own, started afresh, since the libraries load once per process.
TEST(FFmpegLibraryTest, MissingLibrariesFailAsUnreadableMoviesAndSounds) {
    // In gtest's threadsafe style the child runs the test binary again instead of only forking, so
    // it starts with no libraries loaded yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    tools::MovieSpec spec;
    spec.frameColors.assign(2, 0x808080);
    std::vector<uint8_t> movie;
    ASSERT_TRUE(tools::WriteTestMovie(spec, movie));
    const std::vector<uint8_t> pcm(4096, 0);
    WaveFormat adpcm;
    std::vector<uint8_t> data;
    // A 4096-byte silent PCM block encoded as ADPCM at 22050 Hz mono, made in the parent while the
    // encoder is still available.
    ASSERT_TRUE(EncodeWaveData(WAVE_FORMAT_ADPCM, 22050, 1, pcm, adpcm, data));

    // Exit code 0 means every check held. Otherwise each bit names a failed check: 1 the library
    // loaded, 2 movie decoders were reported, 4 the movie opened or had video, 8 a driver was
    // enabled, 16 the first driver was not marked disabled, and 32 an ADPCM stream opened.
    EXPECT_EXIT(
        {
            FFmpegLibrary::UseLibrariesForTest({"libvx-no-such-avutil.so.0"});
            int wrong = 0;
            if (FFmpegLibrary::Get() != nullptr) wrong |= 1;
            if (HasMovieDecoders()) wrong |= 2;
            tools::MemoryMediaInput input(movie);
            MediaDecoder decoder;
            if (decoder.Open(input) || decoder.HasVideo()) wrong |= 4;
            if (EnabledDrivers() != 0) wrong |= 8;
            HACMDRIVERID id = nullptr;
            acmDriverEnum(
                [](HACMDRIVERID first, void* out, uint32_t) {
                    *static_cast<HACMDRIVERID*>(out) = first;
                    // Returning false stops the enumeration at the first driver, which is left in
                    // id.
                    return false;
                },
                &id, 0);
            ACMDRIVERDETAILS details;
            HACMDRIVER driver = nullptr;
            HACMSTREAM stream = nullptr;
            bool streamOpened = false;
            if (acmDriverDetails(id, &details, 0) != MMSYSERR_NOERROR ||
                (details.fdwSupport & ACMDRIVERDETAILS_SUPPORTF_DISABLED) == 0)
                wrong |= 16;
            if (acmDriverOpen(&driver, id, 0) == MMSYSERR_NOERROR) {
                // The conversion's target is 16-bit PCM at the ADPCM data's rate and channel
                // count.
                WaveFormat pcmFormat = MakePcmFormat(22050, 1, 16);
                streamOpened = acmStreamOpen(&stream, driver, adpcm, pcmFormat, nullptr, 0, 0, 0) ==
                               MMSYSERR_NOERROR;
                // Any stream handed back is closed before its driver.
                if (stream) acmStreamClose(stream, 0);
                acmDriverClose(driver, 0);
            }
            if (streamOpened) wrong |= 32;
            std::exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}
