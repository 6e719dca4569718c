#include "core/ResourceFixture.h"
#include "engine/Cp932Literal.h"

namespace {

class GameSoundTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        Archive("bgm.fpk",
                {{"b1.ogg", Ogg(44100)}, {"b2.ogg", Ogg(44100)}, {"b3.ogg", Ogg(44100)}});
        Archive("se.fpk", {{"s1.ogg", Ogg()}, {"s130.ogg", Ogg()}, {"s211.ogg", Ogg()}});
        Archive("CV03.FPK", {{"0001.ogg", Ogg(2205)}});
        Archive("CV62.FPK", {{"0001.ogg", Ogg(2205)}});
        Archive("CV00.FPK", {{"0001.ogg", Ogg(2205)}});
        Archive("CV01.FPK", {{"9001.ogg", Ogg()}, {"9000.ogg", Ogg()}});
        Archive("CV02.FPK", {{"9001.ogg", Ogg()}});
        Archive("bgcv.fpk", {{"0004.ogg", Ogg(22050)}});
        for (int i = 1; i <= 3; ++i)
            m_game->m_bgmTable[i] = {("b" + std::to_string(i) + ".ogg").c_str(), kTableOgg, 0};
        m_game->m_seTable[1] = {"s1.ogg", kTableOgg, 0};
        m_game->m_seTable[130] = {"s130.ogg", kTableOgg, 0};
        m_game->m_seTable[211] = {"s211.ogg", kTableOgg, 0};
        m_game->m_state.stage = 4;
    }
    void Tick() {
        m_game->UpdateBGMFade();
        ++m_game->m_frameCount;
    }
    CDSBObj* Bgm() { return m_game->m_bgm.m_active; }
};

}  // namespace

TEST(GameSound, VolumeRuleAndVoiceSlots) {
    const struct {
        int32_t percent, decibels;
    } volumes[] = {{0, -10000}, {1, -4000}, {10, -2000}, {50, -602}, {100, 0}};
    for (const auto& v : volumes) EXPECT_EQ(VolumeToDecibels(v.percent), v.decibels) << v.percent;
    const struct {
        int32_t character, slot;
    } slots[] = {{-1, -1}, {0, -1}, {1, 0},   {2, 1},    {3, 2},   {20, 2},
                 {21, 3},  {61, 3}, {62, -1}, {119, -1}, {120, -1}};
    for (const auto& s : slots) EXPECT_EQ(GetVoiceSlot(s.character), s.slot) << s.character;
}

TEST_F(GameSoundTest, VolumesScaleByTheMasterAndRefuseAbove100) {
    ASSERT_EQ(m_game->PlayBGM(1), 0);
    EXPECT_EQ(m_game->m_state.display.bgm, 1);
    EXPECT_EQ(VolumeOf(Bgm()), 0);
    m_game->m_sysData.volume[kSoundMaster] = 50;
    EXPECT_EQ(m_game->SetBGMVolume(100), 0);
    EXPECT_EQ(VolumeOf(Bgm()), -602);
    EXPECT_EQ(m_game->SetBGMVolume(101), -1);
    EXPECT_EQ(m_game->SetBGMVolume(-1), -1);
    EXPECT_EQ(VolumeOf(Bgm()), -602);
    EXPECT_EQ(m_game->SetBGMVolume(2), 0);  // 50 x 2 / 100 = 1 percent
    EXPECT_EQ(VolumeOf(Bgm()), -4000);

    // A character's slot volume applies on top: 50 x 100 / 100, then 20 x 50 / 100 = 10.
    m_game->m_sysData.charaVoiceVolume[2] = 20;
    ASSERT_EQ(m_game->PlayVoice(3, 1, false), 0);
    EXPECT_EQ(VolumeOf(&m_game->m_voice), -2000);
}

TEST_F(GameSoundTest, ChangeBGMFadesTheOldOutThenStartsTheNew) {
    ASSERT_EQ(m_game->PlayBGM(1), 0);
    CDSBObj* old = Bgm();
    m_game->m_frameCount = 1000;
    m_game->m_state.flags[42] = 500;  // 30 ticks, for this change only
    m_game->ChangeBGM(2);
    ++m_game->m_frameCount;  // the change was made in the stage handler of tick 1000
    EXPECT_EQ(m_game->m_state.flags[42], 0);
    EXPECT_EQ(m_game->m_state.display.bgm, 2);
    EXPECT_TRUE(g_bgmFade.fading);
    EXPECT_EQ(g_bgmFade.frames, 30u);
    EXPECT_EQ(g_bgmFade.endFrame, 1030u);
    // Ticks 1001-1029: the old BGM fades linearly, (end - now) x 100 / 30 percent.
    for (int32_t left = 29; left > 0; --left) {
        Tick();
        ASSERT_EQ(Bgm(), old);
        EXPECT_EQ(VolumeOf(Bgm()), VolumeToDecibels(left * 100 / 30)) << left;
    }
    Tick();  // tick 1030: the new one starts at full volume
    EXPECT_FALSE(g_bgmFade.fading);
    ASSERT_NE(Bgm(), nullptr);
    EXPECT_EQ(VolumeOf(Bgm()), 0);
    EXPECT_TRUE(WaitPlaying(m_game->m_bgm));
    EXPECT_EQ(m_game->m_state.display.bgmLoop, 1);

    // The same number does nothing; a very short fade lasts one tick; a fade without flag 42
    // lasts 120 ticks.
    m_game->ChangeBGM(2);
    EXPECT_FALSE(g_bgmFade.fading);
    m_game->m_state.flags[42] = 10;
    m_game->ChangeBGM(3);
    ++m_game->m_frameCount;
    EXPECT_EQ(g_bgmFade.frames, 1u);
    Tick();
    EXPECT_FALSE(g_bgmFade.fading);
    EXPECT_EQ(m_game->m_state.display.bgm, 3);

    // Without flag 42 a fade lasts 120 ticks; two changes in one fade start only the second.
    m_game->ChangeBGM(1);
    m_game->ChangeBGM(2);
    ++m_game->m_frameCount;
    EXPECT_EQ(g_bgmFade.frames, 120u);
    EXPECT_EQ(g_bgmFade.pending, 2);
    for (int i = 1; i < 120; ++i) Tick();
    EXPECT_TRUE(g_bgmFade.fading);
    Tick();
    EXPECT_FALSE(g_bgmFade.fading);
    EXPECT_EQ(m_game->m_state.display.bgm, 2);
    // -1 fades out and stops.
    m_game->ChangeBGM(-1);
    for (int i = 0; i <= 120; ++i) Tick();
    EXPECT_FALSE(Bgm()->IsPlaying());
    EXPECT_EQ(m_game->m_state.display.bgm, -1);
    EXPECT_TRUE(m_boxes.empty());

    // A BGM that cannot be opened at the end of the fade is reported.
    m_game->PlayBGM(1);
    m_game->ChangeBGM(50);
    for (int i = 0; i <= 120; ++i) Tick();
    EXPECT_EQ(m_game->m_state.display.bgm, -1);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "システムエラー|BGMが開けませんでした\nBGM: 50"_sj);
}

// A BGM asked for during a fade starts when the fade ends as it was asked for: once after
// PlayBGMOnce, looping after PlayBGM, the same as without a fade.
TEST_F(GameSoundTest, ABGMQueuedDuringAFadeKeepsItsLoopSetting) {
    for (bool once : {true, false}) {
        SCOPED_TRACE(once ? "once" : "looping");
        ASSERT_EQ(m_game->PlayBGM(1), 0);
        m_game->m_state.flags[42] = 10;  // a fade of one tick
        m_game->ChangeBGM(2);
        ASSERT_TRUE(g_bgmFade.fading);
        EXPECT_EQ(once ? m_game->PlayBGMOnce(3) : m_game->PlayBGM(3), 0);
        ++m_game->m_frameCount;
        Tick();
        EXPECT_FALSE(g_bgmFade.fading);
        EXPECT_EQ(m_game->m_state.display.bgm, 3);
        EXPECT_EQ(m_game->m_state.display.bgmLoop, once ? 0 : 1);
        EXPECT_TRUE(WaitPlaying(m_game->m_bgm));
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(GameSoundTest, TheMasterMuteOnlyRecordsRegisters) {
    m_game->m_sysData.mute[kSoundMaster] = 1;
    m_game->PlayBGM(2);
    m_game->PlayLoopSE(1);
    m_game->PlayBackgroundVoice(4, true);
    m_game->PlayVoice(3, 1, false);
    EXPECT_EQ(m_game->m_state.display.bgm, 2);
    EXPECT_EQ(m_game->m_state.display.loopSe, -1);
    EXPECT_EQ(m_game->m_state.display.bgVoice, 4);
    EXPECT_EQ(Bgm(), nullptr);
    EXPECT_EQ(m_game->m_se.m_active, nullptr);
    EXPECT_EQ(m_game->m_bgVoice.m_active, nullptr);
    EXPECT_FALSE(m_game->m_voice.IsPlaying());
    m_game->m_sysData.mute[kSoundMaster] = 0;
    Tick();
    EXPECT_EQ(Bgm(), nullptr);  // nothing starts by itself
}

TEST_F(GameSoundTest, SoundEffectsAndSystemSounds) {
    ASSERT_EQ(m_game->PlayLoopSE(1), 0);
    EXPECT_EQ(m_game->m_state.display.loopSe, 1);
    ASSERT_NE(m_game->m_se.m_active, nullptr);
    EXPECT_TRUE(WaitPlaying(m_game->m_se));
    // PlaySysSE(4) does nothing; 0 plays on the system channel; 5 replaces the SE channel's sound.
    EXPECT_EQ(m_game->PlaySysSE(4), 0);
    EXPECT_EQ(m_game->m_voice2.m_active, nullptr);
    EXPECT_EQ(m_game->PlaySysSE(0), 0);
    ASSERT_NE(m_game->m_voice2.m_active, nullptr);
    EXPECT_EQ(m_game->m_state.display.loopSe, 1);
    EXPECT_EQ(m_game->PlaySysSE(5), 0);
    EXPECT_EQ(m_game->m_state.display.loopSe, -1);
    EXPECT_NE(m_game->m_se.m_active, nullptr);
    EXPECT_EQ(m_game->PlaySysSE(-1), 0);
    EXPECT_EQ(m_game->PlaySysSE(7), 0);
    EXPECT_TRUE(m_boxes.empty());
    m_game->StopSE();
    EXPECT_FALSE(m_game->m_se.IsPlaying());

    EXPECT_EQ(m_game->PlaySE(2), -1);
    EXPECT_EQ(m_boxes.back(), "システムエラー|SEが開けません\nNo: 2"_sj);
    EXPECT_EQ(m_game->PlaySysSE(1), -1);  // SE 133 has no row
    EXPECT_EQ(m_boxes.back(), "システムエラー|SysSEが開けません\nNo: 133"_sj);

    // Navigator 2 says its own line for event 0; event 14 is only character 1's.
    m_boxes.clear();
    m_game->m_sysData.navigator = 2;
    EXPECT_EQ(m_game->PlaySystemVoice(0), 0);
    EXPECT_EQ(m_game->PlaySysSE(6), 0);
    EXPECT_EQ(m_game->PlaySystemVoice(1), 0);   // nobody says event 1
    EXPECT_EQ(m_game->PlaySystemVoice(42), 0);  // no such event
    EXPECT_EQ(m_game->PlaySystemVoice(-1), 0);
    m_game->m_sysData.navigator = 0;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_game->PlaySystemVoice(0), 0);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_NE(m_game->m_voice2.m_active, nullptr);
}

TEST_F(GameSoundTest, CharacterVoicesNeedAnUnmutedSlot) {
    for (int32_t character : {0, 62, -1, 120}) {
        SCOPED_TRACE(character);
        EXPECT_EQ(m_game->PlayVoice(character, 1, false), 0);
        EXPECT_FALSE(m_game->m_voice.IsPlaying());
    }
    m_game->m_sysData.charaVoiceMute[2] = 1;
    EXPECT_EQ(m_game->PlayVoice(3, 1, false), 0);
    EXPECT_FALSE(m_game->m_voice.IsPlaying());
    m_game->m_sysData.charaVoiceMute[2] = 0;
    EXPECT_EQ(m_game->PlayVoice(3, 1, false), 0);
    EXPECT_TRUE(m_game->m_voice.IsPlaying());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_game->PlayVoice(3, 2, false), -1);
    EXPECT_EQ(m_boxes.back(), "システムエラー|音声が開けません\n Char : 3\n No.  : 2"_sj);
}

TEST_F(GameSoundTest, TheBackgroundVoicePausesUnderACharacterVoice) {
    ASSERT_EQ(m_game->PlayBackgroundVoice(4, true), 0);
    EXPECT_EQ(m_game->m_state.display.bgVoice, 4);
    ASSERT_TRUE(WaitPlaying(m_game->m_bgVoice));
    ASSERT_EQ(m_game->PlayVoice(3, 1, false), 0);
    m_game->UpdateBackgroundVoicePause();
    EXPECT_FALSE(m_game->m_bgVoice.IsPlaying());
    Render(24000);  // the voice (0.1 s) plays out
    EXPECT_FALSE(m_game->m_voice.IsPlaying());
    m_game->UpdateBackgroundVoicePause();
    EXPECT_TRUE(WaitPlaying(m_game->m_bgVoice));

    // In the configuration screen it is left alone.
    m_game->m_state.stage = 8;
    m_game->PlayVoice(3, 1, false);
    m_game->UpdateBackgroundVoicePause();
    EXPECT_TRUE(m_game->m_bgVoice.IsPlaying());
    m_game->m_state.stage = 4;
    m_game->StopBackgroundVoice();
    EXPECT_EQ(m_game->m_state.display.bgVoice, -1);
    EXPECT_FALSE(m_game->m_bgVoice.IsPlaying());
    m_game->StopVoice();
    m_game->UpdateBackgroundVoicePause();
    EXPECT_FALSE(m_game->m_bgVoice.IsPlaying());

    EXPECT_EQ(m_game->PlayBackgroundVoice(5, false), -1);
    EXPECT_EQ(m_boxes.back(), "システムエラー|背景音声が開けません\n No.  : 5"_sj);
}
