// The movie stage (24) on a movie of "movie.fpk": renderer choice, volume, skipping, the end of
// the movie and the failures; and the movie CG played once before a CG (stage 29).
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "engine/Cp932Literal.h"
#include "platform/Message.h"
#include "platform/Time.h"
#include "script/SysFlag.h"
#include "tools/lib/MovieWriter.h"

namespace {

class MovieStageTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        CTessera& g = *m_game;
        ASSERT_NE(g.m_mainWnd.Create(nullptr, 1280, 720), nullptr);
        tools::MovieSpec spec;
        spec.format = tools::MovieFormat::Mpeg;
        spec.frameColors.assign(20, 0x00FF00);  // 0.8 s
        spec.audioSeconds = 0.8;
        std::vector<uint8_t> movie;
        ASSERT_TRUE(tools::WriteTestMovie(spec, movie));
        // The same spec is reused, so the second movie keeps the green colour and only loses
        // frames and sound.
        spec.format = tools::MovieFormat::Asf;
        spec.frameColors.resize(5);
        spec.audioSeconds = 0;
        std::vector<uint8_t> background;
        ASSERT_TRUE(tools::WriteTestMovie(spec, background));
        Archive("movie.fpk", {{"OP.MPG", movie}, {"BG.WMV", background}});
        g.m_movieTable[0] = {"op.mpg", kTableMovie, 0};
        g.m_movieTable[1] = {"none.mpg", kTableMovie, 0};
        // Starting from the adventure stage lets each test check that the movie stage pops back to
        // it.
        g.m_state.stage = kStageAdv;
    }
    void TearDown() override {
        m_game->m_video.Release();
        m_game->m_movieReader.Close();
        m_game->m_mainWnd.Destroy();
        // Messages posted while the window is destroyed are handed out here, so none reach the
        // next test.
        platform::MSG msg;
        while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE))
            platform::DispatchMessage(&msg);
        ScreenTest::TearDown();
    }
    void Enter(int32_t movie, bool skippable, uint32_t input = 0) {
        m_game->m_state.display.movie = movie;
        m_game->m_state.display.movieSkippable = skippable;
        m_game->PushStage(kStageMovie);
        // One tick runs the stage's first step, so the movie is loaded, or has failed, by the time
        // Enter returns.
        Tick(input);
    }
    // Ticks (the window's messages handed out between them) until the stage has left; false
    // after a minute (the movie plays on its own clock; a loaded machine may take its time).
    bool RunUntilLeft(uint32_t input = 0) {
        const uint32_t start = platform::timeGetTime();
        // Unsigned subtraction keeps the elapsed time right even if the millisecond counter wraps.
        while (platform::timeGetTime() - start < kLimitMs) {
            platform::MSG msg;
            while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE))
                platform::DispatchMessage(&msg);
            Tick(input);
            if (m_game->m_state.stage != kStageMovie) return true;
            platform::Sleep(5);
        }
        return false;
    }
    static constexpr uint32_t kLimitMs = 60'000;
};

TEST_F(MovieStageTest, PlaysTheMovieToItsEndAndReturns) {
    CTessera& g = *m_game;
    g.m_settings.window = 0;  // full screen: the grabbing renderer
    g.m_sysData.mute[kSoundMaster] = 0;
    g.m_sysData.volume[kSoundMaster] = 100;
    g.m_sysData.volume[kSoundMovie] = 50;
    Enter(0, false);
    EXPECT_EQ(Step(kStageMovie), 100);
    EXPECT_TRUE(g.m_fullScreenMovie);
    EXPECT_TRUE(g.m_video.IsPlaying());
    EXPECT_EQ(g.m_video.GetRendererMode(), CVMRVideo::kModeGrabber);
    EXPECT_EQ(g.m_surfaces[4].m_width, 64);
    EXPECT_EQ(g.m_surfaces[4].m_height, 48);
    // With the master channel at 100 and unmuted, the expected value is the conversion of the
    // movie volume 50.
    EXPECT_EQ(g.m_video.GetVolume(), VolumeToDecibels(50));
    // Not skippable: a click changes nothing.
    Click(100, 100);
    EXPECT_TRUE(g.m_video.IsPlaying());
    ASSERT_TRUE(RunUntilLeft());
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    // Leaving resets the stage's step to 0 and releases the grab surface and the video.
    EXPECT_EQ(Step(kStageMovie), 0);
    EXPECT_FALSE(g.m_fullScreenMovie);
    EXPECT_FALSE(g.m_videoPlayingSnap);
    EXPECT_EQ(g.m_surfaces[4].m_surface, nullptr);
    EXPECT_EQ(g.m_video.GetWidth(), 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(MovieStageTest, RendererAndVolumeFollowTheSettings) {
    struct Case {
        uint8_t window, vmr9;
        uint32_t scale;
        uint8_t muteMovie, muteMaster;
        int32_t mode;
        int32_t volume;
    };
    // Windowed with VMR9 gives the windowless renderer; without VMR9, with a scale flag set, or in
    // full screen the grabber is used. A muted movie or master channel gives -10000, and an
    // unmuted movie at 100 gives 0.
    for (const Case& c : {Case{1, 1, 0, 0, 0, CVMRVideo::kModeWindowless, 0},
                          Case{1, 0, 0, 0, 0, CVMRVideo::kModeGrabber, 0},
                          Case{1, 1, 1, 1, 0, CVMRVideo::kModeGrabber, -10000},
                          Case{0, 1, 0, 0, 1, CVMRVideo::kModeGrabber, -10000}}) {
        SCOPED_TRACE(testing::Message() << int(c.window) << int(c.vmr9) << c.scale);
        CTessera& g = *m_game;
        g.m_settings.window = c.window;
        g.m_settings.vmr9 = c.vmr9;
        g.m_d3d.m_scaleFlags = c.scale;
        g.m_sysData.mute[kSoundMovie] = c.muteMovie;
        g.m_sysData.mute[kSoundMaster] = c.muteMaster;
        g.m_sysData.volume[kSoundMovie] = 100;
        Enter(0, true);
        EXPECT_EQ(g.m_video.GetRendererMode(), c.mode);
        EXPECT_EQ(g.m_video.GetVolume(), c.volume);
        // Every case enters as skippable, so the page key ends the movie before RunUntilLeft waits
        // for the stage to leave.
        Press(kInputPage);
        ASSERT_TRUE(RunUntilLeft());
        g.m_d3d.m_scaleFlags = 0;
    }
}

TEST_F(MovieStageTest, OnlyANewPressSkipsASkippableMovie) {
    CTessera& g = *m_game;
    g.m_settings.window = 0;
    // The page key is already down and Enter ticks with it held, so the first two ticks see no new
    // press. The release at Tick(0) makes the next page tick a fresh press, which stops playback.
    g.m_inputNow = kInputPage;  // held from before the movie
    Enter(0, true, kInputPage);
    Tick(kInputPage);
    EXPECT_TRUE(g.m_video.IsPlaying());
    Tick(0);
    Tick(kInputPage);  // a new press
    EXPECT_FALSE(g.m_video.IsPlaying());
    // One more tick is needed after the stop before the stage pops.
    Tick(0);
    EXPECT_EQ(g.m_state.stage, kStageAdv);

    Enter(0, true);
    Click(10, 10);  // the released left button
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
}

TEST_F(MovieStageTest, FailuresReturnAtOnce) {
    CTessera& g = *m_game;
    Enter(1, true);  // not in the archive, nor a loose file
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "システムエラー|ムービーの読込みが失敗しました"_sj);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    // Unlike the missing file, index 40 returns without a second message box.
    Enter(40, true);  // beyond movie.tbl: no message
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_FALSE(g.m_fullScreenMovie);
}

TEST_F(MovieStageTest, MovieCgPlaysOnceThenTheNextCgIsShown) {
    CTessera& g = *m_game;
    g.m_cgTable[14] = {"BG.WMV", kTableMovieBg, 0};
    g.SPTSetFlagValue(SysFlag::ViewportFlag, 3);
    // The movie CG is shown as background CG 14 while it plays. When it ends, the CG given here,
    // the white screen, takes its place, and the viewport flag set to 3 above is cleared.
    g.PlayMovieCG(14, GameState::kWhiteScreen);
    EXPECT_EQ(g.m_state.stage, kStageMovieCG);
    EXPECT_EQ(g.m_state.display.bgCg, 14);
    EXPECT_TRUE(g.m_movieCgPlaying);
    const uint32_t start = platform::timeGetTime();
    // Same minute limit as RunUntilLeft, but without handing out window messages.
    while (g.m_state.stage == kStageMovieCG && platform::timeGetTime() - start < kLimitMs) {
        Tick();
        platform::Sleep(5);
    }
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(g.m_state.display.bgCg, GameState::kWhiteScreen);
    EXPECT_FALSE(g.m_movieCgPlaying);
    EXPECT_EQ(g.SPTGetFlagValue(SysFlag::ViewportFlag), 0);
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
