#include <gtest/gtest.h>

#include "ScreenFixture.h"

namespace {

class SongTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        CTessera& g = *m_game;
        // Tracks 0-2 have BGM of 20 seconds; the other rows are empty.
        Archive("bgm.fpk", {{"b0.ogg", Ogg(22050 * 20)},
                            {"b1.ogg", Ogg(22050 * 20)},
                            {"b2.ogg", Ogg(22050 * 20)}});
        for (int i = 0; i < 3; ++i)
            g.m_bgmTable[i] = {("b" + std::to_string(i) + ".ogg").c_str(), kTableOgg, 0};
        g.m_sysData.volume[kSoundBgm] = 80;
        g.m_state.stage = kStageTitle;
        g.PushStage(kStageSong);
        Tick();
        Tick();
    }
    void TearDown() override {
        m_game->m_bgm.Stop();
        ScreenTest::TearDown();
    }
    // The layer-1 sprite of a texture whose top-left corner is there, null when none.
    const SpriteSlot* SpriteAt(int texture, int x, int y) {
        for (const SpriteSlot& s : m_game->m_layer1)
            if (s.used && s.texture == texture && s.xFrom == x && s.yFrom == y) return &s;
        return nullptr;
    }
    // The elapsed time as shown: four digits, -1 for a blank.
    std::vector<int> Shown() {
        std::vector<int> digits;
        for (int x : {860, 876, 900, 916}) {
            const SpriteSlot* s = SpriteAt(8, x, 300);
            digits.push_back(s ? s->sourceFrom.left / 16 : -1);
        }
        return digits;
    }
    // The shown time in seconds; the clock also runs while the test runs, so a check allows
    // for two seconds more.
    int ShownSeconds() {
        std::vector<int> d = Shown();
        for (int& v : d) v = v < 0 ? 0 : v;
        return (d[0] * 10 + d[1]) * 60 + d[2] * 10 + d[3];
    }
    void ExpectShown(int seconds) {
        EXPECT_GE(ShownSeconds(), seconds);
        EXPECT_LE(ShownSeconds(), seconds + 2);
    }
    // Stopped 0, playing 1, paused 2.
    int PlayState() { return (SpriteAt(8, 800, 220)->sourceFrom.left - 230) / 100; }
    int TitleShown() { return SpriteAt(14, 800, 120)->sourceFrom.top / 24; }
    // The selected track is the one without a button.
    int Selected() {
        for (int t = 0; t < 33; ++t)
            if (!HasButton(17 + t)) return t;
        return -1;
    }
};

TEST_F(SongTest, SetUpSelectionAndHover) {
    CTessera& g = *m_game;
    ASSERT_EQ(Step(kStageSong), 100);
    EXPECT_EQ(TopContext(), "SONG");
    std::vector<int> expected{1, 3, 6, 4, 8, 5, 7, 11, 10, 14, 13};
    for (int id = 18; id <= 49; ++id) expected.push_back(id);
    expected.push_back(9);
    EXPECT_EQ(ButtonIds(), expected);
    EXPECT_FALSE(g.m_renderSuspended);
    EXPECT_EQ(g.m_layer0[0].texture, 16);  // the base picture

    // A track button, then next and previous, which wrap around.
    ClickButton(17 + 5);
    Tick();
    EXPECT_EQ(Selected(), 5);
    EXPECT_EQ(TitleShown(), 5);
    const struct {
        uint32_t key;
        int selected;
    } steps[] = {{kInputRight, 6}, {kInputWheelBackward, 7}, {kInputLeft, 6}};
    for (const auto& s : steps) {
        Press(s.key);
        Tick();
        EXPECT_EQ(Selected(), s.selected) << s.key;
    }
    ClickButton(17 + 0);
    Tick();
    Press(kInputLeft);
    Tick();
    EXPECT_EQ(Selected(), 32);

    // Pointing at a track shows its title while nothing plays.
    ButtonItem* b = g.m_buttons.Find(17 + 3);
    g.m_mouseX = b->screen.left + 5;
    g.m_mouseY = b->screen.top + 5;
    Tick();
    EXPECT_EQ(TitleShown(), 3);
    g.m_mouseX = g.m_mouseY = 0;
    Tick();
    EXPECT_EQ(TitleShown(), 32);
}

TEST_F(SongTest, PlayPauseResumeAndStopKeepTheElapsedTime) {
    CTessera& g = *m_game;
    g.m_sysData.mute[kSoundMaster] = 0;
    ClickButton(17 + 1);
    Tick();
    EXPECT_EQ(Shown(), (std::vector<int>{-1, 0, 0, 0}));
    // The page key plays only while no button is under the pointer.
    g.m_mouseX = g.m_mouseY = 0;
    Press(kInputPage);
    EXPECT_EQ(g.m_state.display.bgm, 1);
    EXPECT_EQ(g.m_state.display.bgmLoop, 0);
    ASSERT_TRUE(WaitPlaying(g.m_bgm));
    EXPECT_EQ(PlayState(), 1);

    platform::AdvanceTimeForTest(65'000);
    Tick();
    ExpectShown(65);
    EXPECT_EQ(Shown()[0], -1);  // a blank tens digit of the minutes
    ClickButton(8);
    EXPECT_EQ(PlayState(), 2);
    EXPECT_FALSE(g.m_bgm.IsPlaying());
    const int paused = ShownSeconds();
    platform::AdvanceTimeForTest(30'000);
    Tick();
    EXPECT_EQ(ShownSeconds(), paused);
    // The hide key resumes a paused track where it was.
    Press(kInputMessageHide);
    EXPECT_EQ(PlayState(), 1);
    ASSERT_TRUE(WaitPlaying(g.m_bgm));
    platform::AdvanceTimeForTest(600'000);
    Tick();
    ExpectShown(665);
    platform::AdvanceTimeForTest(100u * 60'000);
    Tick();
    EXPECT_EQ(Shown()[0], 9);
    EXPECT_EQ(Shown()[1], 9);

    // Stop winds back to 0:00.
    Press(kInputSkip);
    Tick();
    EXPECT_EQ(PlayState(), 0);
    EXPECT_EQ(Shown(), (std::vector<int>{-1, 0, 0, 0}));
    EXPECT_FALSE(g.m_bgm.IsPlaying());

    // With the BGM muted play does nothing.
    g.m_sysData.mute[kSoundBgm] = 1;
    ClickButton(4);
    Tick();
    EXPECT_EQ(PlayState(), 0);
}

TEST_F(SongTest, TheEndOfATrackStopsOrGoesOnWithTheNext) {
    CTessera& g = *m_game;
    // Track 32 has no BGM: the channel stays silent and its end comes after a second.
    ClickButton(17 + 32);
    Tick();
    ClickButton(4);
    EXPECT_EQ(PlayState(), 1);
    Tick();
    EXPECT_EQ(PlayState(), 1);
    platform::AdvanceTimeForTest(1001);
    Tick();
    Tick();
    EXPECT_EQ(PlayState(), 0);
    EXPECT_EQ(Selected(), 32);

    // In the continuous mode the last track is followed by the first.
    Press(kInputAuto);
    EXPECT_EQ(g.m_buttons.Find(9)->source[kLookNormal].left, 480);
    ClickButton(4);
    platform::AdvanceTimeForTest(1001);
    Tick();
    Tick();
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(g.m_state.display.bgm, 0);
    EXPECT_EQ(PlayState(), 1);
    Press(kInputAuto);
    EXPECT_EQ(g.m_buttons.Find(9)->source[kLookNormal].left, 400);
}

TEST_F(SongTest, VolumeHoldsOnlyWhileTheRoomIsOpen) {
    CTessera& g = *m_game;
    EXPECT_NE(SpriteAt(8, 814 + 80 * 152 / 100, 570), nullptr);
    g.m_mouseX = 823 + 76;
    g.m_mouseY = 580;
    Tick(kInputLeftButton);
    EXPECT_EQ(Step(kStageSong), 300);
    g.m_mouseX = 2000;  // past the end of the slider
    Tick(kInputLeftButton);
    EXPECT_EQ(g.m_sysData.volume[kSoundBgm], 100);
    g.m_mouseX = 823 + 76;
    Tick(kInputLeftButton);
    EXPECT_EQ(g.m_sysData.volume[kSoundBgm], 50);
    EXPECT_EQ(SpriteAt(8, 814 + 76, 570)->sourceFrom.left, 194);  // grabbed
    Tick();
    EXPECT_EQ(Step(kStageSong), 100);
    EXPECT_EQ(SpriteAt(8, 814 + 76, 570)->sourceFrom.left, 176);
    // Three digits, leading zeros blank.
    EXPECT_EQ(SpriteAt(8, 990, 600), nullptr);
    EXPECT_EQ(SpriteAt(8, 1006, 600)->sourceFrom.left, 5 * 16);

    Press(kInputCancel);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(Step(kStageSong), 0);
    EXPECT_EQ(g.m_sysData.volume[kSoundBgm], 80);
    EXPECT_EQ(TopContext(), "ROOT CONTEXT");
    EXPECT_TRUE(g.m_renderSuspended);
    for (const SpriteSlot& s : g.m_layer1) EXPECT_FALSE(s.used);
}

TEST_F(SongTest, PicturesAndTabs) {
    CTessera& g = *m_game;
    ClickButton(13);
    EXPECT_EQ(Step(kStageSong), 500);
    EXPECT_FALSE(g.m_buttons.IsEnabled());
    EXPECT_NE(SpriteAt(15, 0, 0), nullptr);
    Press(kInputCancel);
    EXPECT_EQ(Step(kStageSong), 100);
    EXPECT_TRUE(g.m_buttons.IsEnabled());
    EXPECT_EQ(SpriteAt(15, 0, 0), nullptr);

    // The gallery tab replaces the room; the title stays below.
    ClickButton(11);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageCGMode);
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageTitle});
}

}  // namespace
