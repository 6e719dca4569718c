/*
 * Tests the logo sequence in three layers. ParseLogoConf reads blocks of images, voices, time and
 * switches into LogoEntries. ChooseLogoVoice picks a voice for a character and date, or a
 * picture-and-voice pair when syncVoice is set. The logo stage is ticked from a logo.conf in
 * data.fpk through each entry to the title, or to the exit stage when the file is missing or
 * malformed.
 */
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "Strings.h"
#include "engine/Cp932Literal.h"
#include "engine/Random.h"
#include "screens/Logo.h"
#include "script/Calendar.h"
#include "script/SysFlag.h"

namespace {

TEST(LogoConfTest, ParsesEntriesBlocksAndSwitches) {
    // Block names match in either case, and lines outside a block are ignored. A voice line reads
    // character, number, month, day, with empty tokens skipped.
    ASSERT_TRUE(ParseLogoConf(
        "// comment\r\nignored\nLOGO\n{\n image\n {\n  a.png \n  b.png\n }\n voice\n {\n"
        "  1, 10, 12, 24\n  2,,20\n  , 3\n }\n time\n {\n 2500\n }\n skippable\n}\n"
        "logo\n{\nsyncvoice\n}\n"));
    const std::vector<LogoEntry>& e = LogoEntries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].images, (std::vector<std::string>{"a.png", "b.png"}));
    ASSERT_EQ(e[0].voices.size(), 3u);
    EXPECT_EQ(e[0].voices[0].day, 24);
    EXPECT_EQ(e[0].voices[1].number, 20);  // the empty token is skipped
    EXPECT_EQ(e[0].voices[2].character, 3);
    EXPECT_EQ(e[0].voices[2].number, 0);
    EXPECT_EQ(e[0].time, 2500);
    EXPECT_TRUE(e[0].skippable);
    EXPECT_FALSE(e[0].syncVoice);
    EXPECT_TRUE(e[1].syncVoice);
    EXPECT_EQ(e[1].time, 0);
}

TEST(LogoConfTest, VoiceFollowsTheDateAndTheNavigator) {
    LogoEntry entry;
    entry.images = {"only.png"};
    // Month and day 0 mark a line for any date; 12/24 ties a line to that day.
    entry.voices = {{1, 100, 0, 0}, {1, 101, 12, 24}, {2, 200, 0, 0}, {2, 201, 12, 24}};
    SeedRandom(1);
    for (int i = 0; i < 8; ++i) {
        LogoChoice today = ChooseLogoVoice(entry, 2, 12, 24);
        EXPECT_EQ(today.number, 201);  // the dated line always wins on its day
        EXPECT_EQ(today.picture, "only.png");
        EXPECT_EQ(ChooseLogoVoice(entry, 1, 3, 1).number, 100);
        // Character -1 means any character's undated line.
        const int any = ChooseLogoVoice(entry, -1, 3, 1).number;
        EXPECT_TRUE(any == 100 || any == 200) << any;
    }
    // With no line for the character, the choice comes back as character -1.
    EXPECT_EQ(ChooseLogoVoice(entry, 7, 3, 1).character, -1);  // nothing for that character

    LogoEntry sync;
    sync.syncVoice = true;
    sync.images = {"a", "b"};
    sync.voices = {{1, 10, 0, 0}, {2, 20, 0, 0}};
    // With syncVoice set, the matched voice's position picks the picture at the same position:
    // voice 2 is second, so the picture is "b".
    LogoChoice c = ChooseLogoVoice(sync, 2, 1, 1);
    EXPECT_EQ(c.picture, "b");
    EXPECT_EQ(c.number, 20);
    EXPECT_TRUE(ChooseLogoVoice(sync, 3, 1, 1).picture.empty());  // past the pairs
    sync.voices.pop_back();
    // With two images and one voice, the pairs no longer line up, so no picture is chosen even for
    // character 1.
    EXPECT_TRUE(ChooseLogoVoice(sync, 1, 1, 1).picture.empty());  // unpaired
}

class LogoStageTest : public ScreenTest {
protected:
    void WriteLogo(const std::string& conf) {
        Archive("data.fpk", {{"logo.conf", Text(conf)}});
        // Writes the pictures an entry can show and starts the test in the logo stage.
        Archive("chip.fpk", {{"one.png", Png(8, 8, 0xffff0000)},
                             {"two.png", Png(8, 8, 0xff00ff00)},
                             {"title.bmp", Png(8, 8, 0xff0000ff)}});
        m_game->m_state.stage = kStageLogo;
    }
};

TEST_F(LogoStageTest, RunsEachEntryForItsTimeThenTheTitle) {
    WriteLogo(
        "logo\n{\nimage\n{\none.png\n}\ntime\n{\n1000\n}\n}\n"
        "logo\n{\nimage\n{\ntwo.png\n}\nskippable\n}\n");
    CTessera& g = *m_game;
    // A calendar left on the screen goes with the set-up.
    g.m_sysData.showDate = 1;
    g.m_state.flags[SysFlag::CalendarKind] = 1;
    g.ShowCalendar(true);
    ASSERT_NE(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    Tick();  // set-up at frame 0: end frame 60
    EXPECT_EQ(Step(kStageLogo), 100);
    EXPECT_EQ(g.m_state.flags[SysFlag::CalendarShown], 0);
    EXPECT_EQ(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    EXPECT_EQ(g.m_state.flags[41], 0);
    EXPECT_FALSE(g.m_effect.active);
    while (g.m_frameCount < 20) Tick();
    Tick();  // frame 20: the logo cross-fades in over 666 ms, which the fade takes from flag 41
    EXPECT_TRUE(g.m_effect.active);
    EXPECT_EQ(g.m_effect.type, kEffectCrossFade);
    // The 666 ms fade at 60 frames a second is 39.96 frames, kept as 39, matching 1000 ms for the
    // 60-frame time.
    EXPECT_EQ(g.m_effect.endFrame - g.m_effect.startFrame, 39u);
    EXPECT_EQ(g.m_state.flags[41], 0);
    while (g.m_frameCount < 60) Tick();
    Tick();  // frame 60: the voice; the end frame is reached in the same tick after
    Tick();  // frame 61: time is up
    Tick();  // the second entry starts at once
    EXPECT_EQ(g.m_state.stage, kStageLogo);
    Tick(kInputLeftButton);  // no time: a click or the end of the voice ends it
    Tick();
    EXPECT_EQ(Step(kStageLogo), 800);
    Tick();
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(Step(kStageLogo), 0);
    // Rendering is left suspended after handing over to the title.
    EXPECT_TRUE(g.m_renderSuspended);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LogoStageTest, ANextLogoWithoutVoiceSilencesTheSkippedOne) {
    // A five-second voice for character 3, number 1; with the master sound unmuted, it is still
    // playing when the click comes.
    Archive("CV03.FPK", {{"0001.ogg", Ogg(44100 * 5)}});
    WriteLogo(
        "logo\n{\nimage\n{\none.png\n}\nvoice\n{\n3, 1, 0, 0\n}\nskippable\n}\n"
        "logo\n{\nimage\n{\ntwo.png\n}\ntime\n{\n1000\n}\n}\n");
    CTessera& g = *m_game;
    g.m_sysData.mute[kSoundMaster] = 0;
    while (g.m_frameCount < 61) Tick();
    ASSERT_NE(g.m_voice2.m_active, nullptr);  // the first logo's voice plays
    Tick(kInputLeftButton);                   // skipped
    Tick();                                   // the second logo, which has no voice
    EXPECT_EQ(g.m_voice2.m_active, nullptr);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LogoStageTest, ABadFileEndsTheProgramWithoutAsking) {
    struct Case {
        const char* conf;
        std::vector<std::string> boxes;
    };
    // A missing file gives one box; an unclosed block reports the brace error first, then the load
    // failure.
    const Case cases[] = {
        {nullptr, Strings("システムエラー|ロゴ設定ファイルの読み込みが失敗しました"_sj)},
        {"logo\n{\nimage\n{\na\n}\n",
         Strings("システムエラー|{}の対応が正しくない"_sj,
                 "システムエラー|ロゴ設定ファイルの読み込みが失敗しました"_sj)},
    };
    for (const Case& c : cases) {
        m_boxes.clear();
        g_quitRequested = false;
        // Each case starts from a fresh state and quit flag, because the previous case ended at
        // the exit stage.
        m_game->m_state = GameState();
        if (c.conf)
            WriteLogo(c.conf);
        else
            m_game->m_state.stage = kStageLogo;
        Tick();
        EXPECT_EQ(m_boxes, c.boxes);
        EXPECT_EQ(m_game->m_state.stage, kStageExit);
        EXPECT_EQ(Step(kStageExit), kExitStepFarewell);
        EXPECT_EQ(Step(kStageLogo), 9999);
        // data.fpk is removed so the next case, or test, starts without the logo file.
        std::filesystem::remove(InstallPath("data.fpk"));
    }
    g_quitRequested = false;
}

TEST_F(LogoStageTest, AFileWithoutEntriesGoesToTheTitle) {
    // A file with only a comment has no entries, so the stage reaches the title within three
    // ticks.
    WriteLogo("// nothing\n");
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(m_game->m_state.stage, kStageTitle);
}

}  // namespace
