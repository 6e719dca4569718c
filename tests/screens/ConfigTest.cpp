#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "StoryFixture.h"
#include "core/DemoPlayFixture.h"
#include "engine/Cp932Literal.h"
#include "platform/File.h"
#include "screens/ConfigState.h"

namespace {

const char8_t kScenario[] =
    u8R"(
act A
scene 2 0
  SC_MESSAGE speaker=0
  > ここ
)";

// Help texts and the two samples (double-byte text, six and two characters).
constexpr auto& kHints =
    "cfgBack=Back$to the game$really\r\n"
    "cfgDefault=Defaults\r\n"
    "cfgSample=あいうえおか\r\n"
    "cfgSample2=きく\r\n"_sj;

class ConfigTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        Archive("chip.fpk", {{"CfgChip.kg", Kg(64, 64, 0xffffffff)},
                             {"CFGGen.kg", Kg(32, 18, 0xff808080)},
                             {"CFGTxt.kg", Kg(32, 18, 0xff808080)},
                             {"CFGSnd.kg", Kg(32, 18, 0xff808080)},
                             {"CFGSht.kg", Kg(32, 18, 0xff808080)},
                             {"querychip.kg", Kg(64, 64, 0xff808080)},
                             {"querybase.kg", Kg(64, 64, 0x80000000)},
                             {"beta.kg", Kg(8, 8, 0xff000000)},
                             {"titlechip.kg", Kg(64, 64, 0xffffffff)},
                             {"titlechip3.kg", Kg(64, 64, 0xffffffff)},
                             {"title.bmp", Png(32, 18, 0xff204060)}});
    }
    // data.fpk with the scenario and hint.txt.
    void WriteData() {
        std::vector<ScenarioFile> files;
        std::string error;
        std::string_view text(reinterpret_cast<const char*>(kScenario), sizeof kScenario - 1);
        ASSERT_TRUE(AssembleScenario(text, "story", files, error)) << error;
        Entries entries;
        for (const ScenarioFile& f : files) entries.emplace_back(f.name, f.data);
        entries.emplace_back("hint.txt", Text(kHints));
        Archive("data.fpk", entries);
    }
    // Play up to the first page, where the message bar is shown.
    void StartPlay() {
        Play(kScenario, 0, 2, 0);
        WriteData();
        ASSERT_TRUE(NextPage());
    }
    // Ticks until the page's input loop runs.
    bool EnterPage(int page) { return RunTo(kStageConfig, 150 + 100 * page, 20); }
    // Opens the screen from the message bar and waits for its first page (text).
    void OpenFromAdv() {
        StartPlay();
        ClickButton(8);
        ASSERT_EQ(m_game->m_state.stage, kStageConfig);
        ASSERT_TRUE(EnterPage(1));
    }
    void ShowPage(int page) {
        ClickButton(page + 1);
        ASSERT_TRUE(EnterPage(page));
    }
    const SpriteSlot* Sprite(int slot) { return m_game->GetSprite(1, slot); }
    // The top-left corner of a button on the page.
    std::pair<int, int> Corner(int id) {
        ButtonItem* b = m_game->m_buttons.Find(id);
        return {b->screen.left, b->screen.top};
    }
    // Whether a used sprite of layer 1 sits at that corner with the chip sheet's picture.
    bool MarkerAt(int x, int y) {
        for (int i = 0; i < kSpriteSlotCount; ++i) {
            const SpriteSlot* s = Sprite(i);
            if (s->used && s->texture == kScreenChipSlot && s->xFrom == x && s->yFrom == y)
                return true;
        }
        return false;
    }
};

TEST_F(ConfigTest, OpensFromTheTitleWithoutSaveAndReturns) {
    CTessera& g = *m_game;
    WriteData();
    g.m_state.stage = kStageTitle;
    ASSERT_TRUE(RunTo(kStageTitle, 110, 5));
    g.m_state.display.bgVoice = 4;  // plays again, from its start, when the screen closes
    g.m_state.display.loopSe = 7;   // stopped for good
    g_fontChangePending = false;
    BuildConfigFontList("");  // the face in use is the one the screen selects
    ASSERT_NE(SelectedConfigFont(), nullptr);
    strncpy(g.m_sysData.fontFace, SelectedConfigFont(), sizeof g.m_sysData.fontFace - 1);
    ClickButton(4);
    ASSERT_EQ(g.m_state.stage, kStageConfig);
    ASSERT_TRUE(EnterPage(1));
    EXPECT_EQ(TopContext(), kConfigContext);
    EXPECT_EQ(ButtonIds().size(), 8u + 7u);  // no Save, no tab of the text page
    EXPECT_FALSE(HasButton(2));
    EXPECT_FALSE(HasButton(6));
    EXPECT_TRUE(HasButton(7));
    EXPECT_EQ(g.m_state.display.bgVoice, -1);
    EXPECT_TRUE(g.m_buttons.IsEnabled());

    // The keyboard: up first goes to Back, down past the end skips the Save point.
    Press(kInputUp);
    EXPECT_EQ(g_configCursor, 21);
    Press(kInputDown);
    EXPECT_EQ(g_configCursor, 1);
    Press(kInputUp);
    EXPECT_EQ(g_configCursor, 21);

    Press(kInputCancel);
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(Step(kStageConfig), 0);
    EXPECT_EQ(g.m_state.display.bgVoice, 4);
    EXPECT_EQ(g.m_state.display.loopSe, -1);
    EXPECT_FALSE(g_fontChangePending);  // no font setting changed
    EXPECT_TRUE(std::filesystem::exists(m_root + "/save/system.dat"));
    ASSERT_TRUE(RunTo(kStageTitle, 110, 5));
    EXPECT_EQ(TopContext(), "Title");

    // Load hands over to the save and load screen in load mode, in place of this screen.
    ClickButton(4);
    ASSERT_TRUE(EnterPage(1));
    ClickButton(7);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageSaveLoad);
    EXPECT_EQ(g_saveLoadMode[0], 0);
    EXPECT_EQ(g.m_state.stageStack, std::vector<int32_t>{kStageTitle});
}

TEST_F(ConfigTest, OpensFromTheMessageBarAndGoesBackToThePage) {
    CTessera& g = *m_game;
    OpenFromAdv();
    EXPECT_TRUE(HasButton(6));
    EXPECT_TRUE(HasButton(7));
    Press(kInputDown);
    EXPECT_EQ(g_configCursor, 0);  // nothing is skipped
    ClickButton(8);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(TopContext(), kMessageContext);

    // Save: the save and load screen takes the place of this screen in save mode.
    ClickButton(8);
    ASSERT_TRUE(EnterPage(1));
    ClickButton(6);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageSaveLoad);
    EXPECT_EQ(g_saveLoadMode[0], 1);
    EXPECT_EQ(g.m_state.stageStack.back(), kStageAdv);
    g.PopStage();  // the save and load screen closes
    ASSERT_TRUE(NextPage());
}

TEST_F(ConfigTest, TheChoiceOpensTheGeneralPageAndIsShownAgain) {
    CTessera& g = *m_game;
    StartPlay();
    g.m_run.choiceAct = 0;
    g.m_run.choiceScene = 2;
    g.m_run.choiceTargets[0] = g.m_run.choiceTargets[1] = 0;
    g.m_choiceOptionCount = 2;
    g.m_choiceTexts[0] = g.m_choiceTexts[1] = "choice";
    g.m_state.stage = kStageSelect;
    Step(kStageSelect) = 0;
    ASSERT_TRUE(RunTo(kStageSelect, 100, 6));
    ClickButton(8);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageConfig);
    ASSERT_TRUE(EnterPage(0));
    Press(kInputCancel);
    ASSERT_TRUE(RunTo(kStageSelect, 100, 6));
    EXPECT_EQ(TopContext(), "SELECT");
    EXPECT_TRUE(HasButton(20));
}

TEST_F(ConfigTest, ExtraPlayLeavesOutSaveAndLoad) {
    CTessera& g = *m_game;
    StartPlay();
    g.m_run.extraPlay = 1;
    g.PushStage(kStageConfig);
    ASSERT_TRUE(EnterPage(1));
    EXPECT_FALSE(HasButton(6));
    EXPECT_FALSE(HasButton(7));
    Press(kInputDown);
    EXPECT_EQ(g_configCursor, 2);
    Press(kInputUp);
    EXPECT_EQ(g_configCursor, 21);
    Press(kInputDown);
    EXPECT_EQ(g_configCursor, 2);
}

TEST_F(ConfigTest, PagesSwitchAndRememberTheirPoint) {
    CTessera& g = *m_game;
    OpenFromAdv();
    Press(kInputUp);
    ShowPage(0);
    EXPECT_FALSE(HasButton(1));
    EXPECT_TRUE(HasButton(2));
    EXPECT_EQ(g_configCursor, -1);
    ShowPage(3);
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 9, 10}));
    ShowPage(1);
    EXPECT_EQ(g_configCursor, 21);
    EXPECT_NE(m_game->m_configSprites.fontName, -1);

    // Pressed twice in one tick: up first, then down.
    Press(kInputUp | kInputDown);
    EXPECT_EQ(g_configCursor, 21);
    // The choice stage opens the general page first.
    ClickButton(8);
    Tick();
    ASSERT_EQ(g.m_state.stage, kStageAdv);
    g.PushStage(kStageConfig);
    Step(kStageConfig) = 10;
    EXPECT_TRUE(EnterPage(0));
}

// Each switch writes its setting and gives its place to the other look.
TEST_F(ConfigTest, SwitchesWriteTheSettingAndSwapTheirButton) {
    CTessera& g = *m_game;
    OpenFromAdv();
    using Field = std::function<int(const SystemDataHeader&)>;
    const struct {
        int page, id, partner, value;
        Field field;
    } cases[] = {
        {0, 16, 17, 0, [](const SystemDataHeader& h) { return h.fastEffects; }},
        {0, 18, 19, 0, [](const SystemDataHeader& h) { return h.fastEffectsInSkip; }},
        {0, 20, 21, 1, [](const SystemDataHeader& h) { return h.keepAutoAfterChoice; }},
        {0, 25, 24, 0, [](const SystemDataHeader& h) { return h.autoSaveAtChoice; }},
        {0, 28, 29, 1, [](const SystemDataHeader& h) { return h.useBmp2; }},
        {0, 31, 30, 0, [](const SystemDataHeader& h) { return h.showCount; }},
        {1, 12, 11, 1, [](const SystemDataHeader& h) { return h.skipUnread; }},
        {1, 14, 13, 0, [](const SystemDataHeader& h) { return h.readColour; }},
        {1, 18, 17, 1, [](const SystemDataHeader& h) { return h.fontEdge; }},
        {1, 19, 20, 1, [](const SystemDataHeader& h) { return h.fontShadow; }},
        {2, 21, 22, 1, [](const SystemDataHeader& h) { return h.voiceCancel; }},
        {2, 23, 24, 1, [](const SystemDataHeader& h) { return h.voiceLoop; }},
    };
    int shown = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.page != shown) ShowPage(shown = c.page);
        ASSERT_TRUE(HasButton(c.id));
        ASSERT_FALSE(HasButton(c.partner));
        const auto [x, y] = Corner(c.id);
        g_fontChangePending = false;
        ClickButton(c.id);
        EXPECT_EQ(c.field(g.m_sysData), c.value);
        EXPECT_FALSE(HasButton(c.id));
        EXPECT_TRUE(HasButton(c.partner));
        EXPECT_TRUE(MarkerAt(x, y)) << "the value's marker on the clicked place";
        EXPECT_EQ(g_fontChangePending, c.page == 1 && c.id >= 15);
        ClickButton(c.partner);
        EXPECT_EQ(c.field(g.m_sysData), 1 - c.value);
    }
    EXPECT_EQ(Step(kStageConfig), 350);
}

TEST_F(ConfigTest, BoxesAndChoiceGroups) {
    CTessera& g = *m_game;
    OpenFromAdv();
    ShowPage(0);
    // A confirmation switch keeps its place in its other look.
    const ButtonRect before = g.m_buttons.Find(35)->source[kLookNormal];
    ClickButton(35);
    EXPECT_EQ(g.m_sysData.noConfirm[1], 1);
    ASSERT_TRUE(HasButton(35));
    EXPECT_NE(g.m_buttons.Find(35)->source[kLookNormal].left, before.left);

    // The right-click function: the chosen entry is a marker; 50 and 57 are never offered.
    EXPECT_FALSE(HasButton(49));
    EXPECT_TRUE(MarkerAt(704 - 15, 476 - 15));
    ClickButton(54);
    EXPECT_EQ(g.m_sysData.rightClickFunction, 5);
    EXPECT_FALSE(HasButton(54));
    EXPECT_TRUE(HasButton(49));
    EXPECT_FALSE(HasButton(50));
    EXPECT_FALSE(HasButton(57));
    EXPECT_TRUE(MarkerAt(1003 - 15, 476 - 15));
    EXPECT_FALSE(MarkerAt(704 - 15, 476 - 15));

    // The screen mode offers the mode not in use. Not available, it changes nothing: the same
    // button again, the marker still on the window.
    ASSERT_EQ(g.m_sysData.screenMode, 0);
    EXPECT_TRUE(HasButton(13));
    EXPECT_FALSE(HasButton(11));
    EXPECT_TRUE(MarkerAt(478 - 55, 115 - 22));
    g.m_settings.modeAvailable[0] = 0;
    ClickButton(13);
    EXPECT_EQ(g.m_sysData.screenMode, 0);
    EXPECT_EQ(g.m_sysData.scaleMode, 0);
    EXPECT_TRUE(HasButton(13));
    EXPECT_FALSE(HasButton(11));
    EXPECT_TRUE(MarkerAt(478 - 55, 115 - 22));

    ShowPage(2);
    ClickButton(11);  // BGM mute
    EXPECT_EQ(g.m_sysData.mute[kSoundBgm], 1);
    ClickButton(38);
    EXPECT_EQ(g.m_sysData.charaVoiceMute[1], 1);
    ClickButton(26);
    EXPECT_EQ(g.m_sysData.navigator, 1);
    EXPECT_FALSE(HasButton(26));
    EXPECT_TRUE(HasButton(25));
    ClickButton(51);
    EXPECT_EQ(g_configLastVoiceTest, 2);

    // Leaving writes the system data with every change.
    Press(kInputCancel);
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    std::ifstream in(m_root + "/save/system.dat", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    SystemDataImage image;
    ASSERT_EQ(DecodeSystemData(bytes, g.m_sysData.title, g.m_sysData.mode, image),
              SystemDataStatus::Ok);
    EXPECT_EQ(image.header.navigator, 1);
    EXPECT_EQ(image.header.rightClickFunction, 5);
    EXPECT_EQ(image.header.noConfirm[1], 1);
    EXPECT_EQ(image.header.mute[kSoundBgm], 1);
}

TEST_F(ConfigTest, SlidersFollowThePointerAndSetTheVolume) {
    CTessera& g = *m_game;
    Archive("bgm.fpk", {{"b1.ogg", Ogg(44100)}});
    g.m_bgmTable[1] = {"b1.ogg", kTableOgg, 0};
    OpenFromAdv();
    auto drag = [&](int x, int y, std::initializer_list<int> moves) {
        g.m_mouseX = x;
        g.m_mouseY = y;
        Tick(kInputLeftButton);
        for (int to : moves) {
            g.m_mouseX = to;
            Tick(kInputLeftButton);
        }
        Tick(0);
    };
    // A wait: the longest at the left end, even with the pointer far beyond it.
    drag(995, 290, {700});
    EXPECT_EQ(g.m_sysData.autoWait[0], 300);
    drag(995, 290, {1500});
    EXPECT_EQ(g.m_sysData.autoWait[0], 0);
    EXPECT_EQ(Step(kStageConfig), 250);
    drag(1000, 120, {993 + 109});  // a speed, halfway
    EXPECT_EQ(g.m_sysData.textSpeed[0], 15);
    EXPECT_EQ(g.ConfigSliderOffset(2), 218 - 15 * 218 / 30);
    // The digits of 0: two blanks and a zero.
    const SpriteSlot* hundreds = Sprite(m_game->m_configSprites.digits[0][0]);
    const SpriteSlot* ones = Sprite(m_game->m_configSprites.digits[0][2]);
    EXPECT_EQ(hundreds->sourceFrom.right - hundreds->sourceFrom.left, 0);
    EXPECT_EQ(ones->sourceFrom.left, 912);

    ShowPage(2);
    g.m_sysData.mute[kSoundMaster] = 0;
    g.m_sysData.mute[kSoundSysSe] = 1;
    ASSERT_EQ(g.PlayBGM(1), 0);
    g.m_mouseX = 307 + 135;
    g.m_mouseY = 260;
    Tick(kInputLeftButton);
    EXPECT_EQ(Step(kStageConfig), 360);
    Tick(kInputLeftButton);
    EXPECT_EQ(g.m_sysData.volume[kSoundBgm], 49);
    EXPECT_EQ(VolumeOf(g.m_bgm.m_active), VolumeToDecibels(49));
    g.m_mouseX = 578;
    Tick(kInputLeftButton);
    Tick(0);
    EXPECT_EQ(g.m_sysData.volume[kSoundBgm], 100);
    EXPECT_EQ(VolumeOf(g.m_bgm.m_active), 0);
    EXPECT_EQ(Step(kStageConfig), 350);
    // Outside every track nothing is dragged.
    drag(700, 700, {});
    EXPECT_EQ(Step(kStageConfig), 350);
}

TEST_F(ConfigTest, KnobsStayOnTheirTracksWhateverSystemDataHolds) {
    CTessera& g = *m_game;
    using Field = int32_t& (*)(SystemDataHeader&);
    const Field wait = [](SystemDataHeader& h) -> int32_t& { return h.autoWait[0]; };
    const Field speed = [](SystemDataHeader& h) -> int32_t& { return h.textSpeed[1]; };
    const Field opacity = [](SystemDataHeader& h) -> int32_t& { return h.windowOpacity; };
    const Field bgm = [](SystemDataHeader& h) -> int32_t& { return h.volume[kSoundBgm]; };
    const Field chara = [](SystemDataHeader& h) -> int32_t& { return h.charaVoiceVolume[3]; };
    struct Case {
        int slider;
        Field field;
        int32_t value;
        int offset;
    } cases[] = {
        {3, speed, 15, 218 - 15 * 218 / 30},
        {3, speed, 2000000000, 0},  // beyond the slowest: the left end
        {3, speed, -7, 218},
        {0, wait, INT32_MAX, 0},
        {0, wait, INT32_MIN, 218},
        {4, opacity, 2000000000, 218},
        {4, opacity, INT32_MIN, 0},
        {5, bgm, 150, 271},
        {14, chara, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        c.field(g.m_sysData) = c.value;
        EXPECT_EQ(g.ConfigSliderOffset(c.slider), c.offset) << c.slider;
    }
}

TEST_F(ConfigTest, DefaultsKeepTheFaceAndTitleResetsTheGame) {
    CTessera& g = *m_game;
    OpenFromAdv();
    ASSERT_FALSE(g_configFonts.empty());
    g.m_sysData.volume[kSoundBgm] = 3;
    g.m_sysData.textSpeed[0] = 9;
    g.m_sysData.noConfirm[8] = 1;
    const std::string face = g_configFonts[static_cast<size_t>(g_configFontIndex)].GetString();
    g_fontFace = "other";
    ClickButton(5);
    Tick();
    EXPECT_EQ(g.m_sysData.volume[kSoundBgm], 10);
    EXPECT_EQ(g.m_sysData.textSpeed[0], 2);
    EXPECT_EQ(std::string(g.m_sysData.fontFace), face);
    EXPECT_TRUE(g_fontChangePending);
    ASSERT_TRUE(EnterPage(1));

    // Asked first: no keeps everything, yes restores.
    g.m_sysData.noConfirm[8] = 0;
    g.m_sysData.textSpeed[0] = 9;
    ClickButton(5);
    Tick();
    Answer(0);
    ASSERT_TRUE(EnterPage(1));
    EXPECT_EQ(g.m_sysData.textSpeed[0], 9);

    ClickButton(9);  // the title, asked
    EXPECT_EQ(g.m_state.stage, kStageQuery);
    EXPECT_EQ(g_queryFlagIndex, 6);
    Answer(1);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_TRUE(g.m_state.stageStack.empty());
    EXPECT_EQ(Step(kStageConfig), 0);
    EXPECT_TRUE(g_configFonts.empty());
}

TEST_F(ConfigTest, FontChoiceWrapsAndIsApplied) {
    CTessera& g = *m_game;
    OpenFromAdv();
    const int count = static_cast<int>(g_configFonts.size());
    if (count < 2) GTEST_SKIP() << "one fixed-pitch Japanese face installed";
    g_configFontIndex = count - 1;
    g_fontFace = "";
    ClickButton(22);
    EXPECT_EQ(g_configFontIndex, 0);
    EXPECT_EQ(std::string(g.m_sysData.fontFace), g_configFonts[0].GetString());
    EXPECT_EQ(Sprite(m_game->m_configSprites.fontName)->xFrom, ConfigFontNameX(g_configFonts[0]));
    ClickButton(21);
    EXPECT_EQ(g_configFontIndex, count - 1);

    // An unknown configured face falls back to the default face, else to the first one.
    BuildConfigFontList("no such face");
    EXPECT_EQ(g_configFontIndex, g_configDefaultFontIndex == -1 ? 0 : g_configDefaultFontIndex);
    CQnString second = g_configFonts[1];
    second.MakeLower();
    BuildConfigFontList(second.GetString());
    EXPECT_EQ(g_configFontIndex, 1);
}

TEST_F(ConfigTest, HelpLinesAndTextSample) {
    CTessera& g = *m_game;
    OpenFromAdv();
    g.ShowConfigHint(8);  // "Back$to the game$really"
    EXPECT_EQ(std::string(Sprite(m_game->m_configSprites.hints[0])->text.GetString()), "Back");
    EXPECT_EQ(std::string(Sprite(m_game->m_configSprites.hints[1])->text.GetString()),
              "to the game$really");
    g.ShowConfigHint(5);
    EXPECT_EQ(std::string(Sprite(m_game->m_configSprites.hints[1])->text.GetString()), "");
    g.ShowConfigHint(-1);
    EXPECT_EQ(m_game->m_configSprites.hints[0], -1);

    // Sample 0 at two frames a character, then three frames of wait.
    g.m_sysData.textSpeed[0] = 2;
    g.m_sysData.autoWait[0] = 3;
    g_configSampleIndex = 0;
    g_configSampleStart = g.m_frameCount;
    g.UpdateConfigSample();
    auto sampleText = [&] {
        return std::string(Sprite(m_game->m_configSprites.sample[2])->text.GetString());
    };
    EXPECT_EQ(sampleText(), "");
    g.m_frameCount += 5;
    g.UpdateConfigSample();
    EXPECT_EQ(sampleText(), "あい"_sj);
    g.m_frameCount += 11;  // 16 > 3 + 6 x 2: the next sample begins, this tick still whole
    g.UpdateConfigSample();
    EXPECT_EQ(sampleText(), "あいうえおか"_sj);
    EXPECT_EQ(g_configSampleIndex, 1);
    // The boss key does nothing else in its tick: the sample, due to change, stays.
    g.m_sysData.autoWait[1] = 0;
    g.m_frameCount += 100;
    Tick(kInputBoss);
    EXPECT_EQ(g.m_state.stage, kStageMinimize);
    EXPECT_EQ(g_configSampleIndex, 1);
    Tick(0);
    ASSERT_EQ(g.m_state.stage, kStageConfig);
    // Speed 0: the whole text at once.
    g.m_sysData.textSpeed[1] = 0;
    g.UpdateConfigSample();
    EXPECT_EQ(sampleText(), "きく"_sj);
    EXPECT_EQ(Sprite(m_game->m_configSprites.sample[1]), nullptr);  // no shadow
}

// The builder's rules, straight: the tab of the page, Save and Load by the situation.
TEST_F(ConfigTest, BuilderLeavesOutWhatTheSituationForbids) {
    CTessera& g = *m_game;
    g.LoadChip("CfgChip.kg", kScreenChipSlot, nullptr);
    const struct {
        bool extraPlay, locked;
        bool save, load;
    } cases[] = {
        {false, false, true, true},
        {false, true, false, true},
        {true, false, false, false},
        {true, true, false, false},
    };
    for (const auto& c : cases) {
        for (int page = 0; page < 4; ++page) {
            SCOPED_TRACE(page);
            g.m_run.extraPlay = c.extraPlay;
            g_saveLoadMode[1] = c.locked;
            g.SetupConfigButtons(page);
            EXPECT_EQ(TopContext(), kConfigContext);
            for (int tab = 1; tab <= 4; ++tab) EXPECT_EQ(HasButton(tab), tab != page + 1);
            EXPECT_EQ(HasButton(6), c.save);
            EXPECT_EQ(HasButton(7), c.load);
            g.m_buttons.Pop();
        }
    }
    g.m_sysData.rightClickFunction = 1;  // the menu is no entry: all seven are buttons
    g.SetupConfigButtons(0);
    for (int id = 49; id <= 57; ++id) EXPECT_EQ(HasButton(id), id != 50 && id != 57) << id;
    g.m_buttons.Pop();
    const int contexts = g.m_buttons.GetContextCount();
    g.SetupConfigButtons(4);
    EXPECT_EQ(g.m_buttons.GetContextCount(), contexts);
    g.FreeConfigSprites();
}

// The screen mode chosen on the demo's general page as a player clicks it: the window and the
// scaled window both ways, and the mode kept for the next start.
class ConfigModeTest : public DemoPlayTest {
protected:
    static constexpr int32_t kTitleMenuStep = 110;
    static constexpr int32_t kGeneralPageStep = 150;
    static constexpr int32_t kTextPageStep = 250;
    // The corners of the window (11) and the scaled window (13) switches.
    static constexpr std::pair<int, int> kWindowPlace{423, 93}, kScaledPlace{541, 93};

    void Settle(int32_t stage, int32_t step) {
        ASSERT_TRUE(RunUntil([&] { return Stage() == stage && Step(stage) == step; }))
            << "stage " << Stage() << " step " << Step(Stage()) << ", waiting for " << stage << "/"
            << step;
    }
    // A click where the button is shown, in the scaled window's letterbox too.
    void ClickShown(int id) {
        const ButtonItem* b = m_game->m_buttons.Find(id);
        ASSERT_EQ(b->id, id) << "no button " << id << " in " << m_game->m_buttons.Top().name;
        ::POINT at;
        m_game->m_d3d.GameToScreen(&at, b->screen.left + 2, b->screen.top + 2);
        Click(at.x, at.y);
    }
    // The title's configuration, on its general page.
    void OpenGeneralPage() {
        ASSERT_NO_FATAL_FAILURE(Settle(kStageTitle, kTitleMenuStep));
        ASSERT_NO_FATAL_FAILURE(ClickShown(4));
        ASSERT_NO_FATAL_FAILURE(Settle(kStageConfig, kTextPageStep));
        ASSERT_NO_FATAL_FAILURE(ClickShown(1));
        ASSERT_NO_FATAL_FAILURE(Settle(kStageConfig, kGeneralPageStep));
    }
    // Leaves the screen with a right click, back to the title's menu.
    void Leave() {
        RightClick();
        ASSERT_NO_FATAL_FAILURE(Settle(kStageTitle, kTitleMenuStep));
    }
    // The mode in use (0 window, 2 scaled window) where the game keeps it and in the device.
    void ExpectMode(int32_t screenMode) {
        const CTessera& g = *m_game;
        EXPECT_EQ(g.m_sysData.screenMode, screenMode);
        EXPECT_EQ(g.m_sysData.scaleMode, screenMode == 2 ? 1 : 0);
        EXPECT_EQ(g.m_settings.window, 1);
        EXPECT_EQ((g.m_d3d.m_scaleFlags & 1) != 0, screenMode == 2);
    }
    // The page's mode group: the other mode is the button, the marker sits on the one in use.
    void ExpectModeGroup(int32_t screenMode) {
        const bool scaled = screenMode == 2;
        EXPECT_EQ(m_game->m_buttons.Top().name, std::string(kConfigContext));
        EXPECT_EQ(HasButton(11), scaled);
        EXPECT_EQ(HasButton(13), !scaled);
        const SpriteSlot* marker = m_game->GetSprite(1, m_game->m_configSprites.markers[0]);
        ASSERT_NE(marker, nullptr);
        EXPECT_TRUE(marker->used);
        EXPECT_EQ(marker->texture, kScreenChipSlot);
        EXPECT_EQ(std::pair(marker->xFrom, marker->yFrom), scaled ? kScaledPlace : kWindowPlace);
    }
    // The screen mode and the scaling as system.dat holds them.
    std::pair<int32_t, int> StoredMode() {
        const CTessera& g = *m_game;
        const std::string path =
            platform::ResolvePath(g.m_settings.saveFolder.GetString()) + "/system.dat";
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        SystemDataImage image;
        EXPECT_EQ(DecodeSystemData(bytes, g.m_sysData.title, g.m_sysData.mode, image),
                  SystemDataStatus::Ok)
            << path;
        return {image.header.screenMode, image.header.scaleMode};
    }
    void Restart() {
        EXPECT_EQ(m_game->Exit(), 0);
        m_game.reset();
        ASSERT_NO_FATAL_FAILURE(StartGame());
    }
    // The pixels shown now in a switch's 110 x 44 place.
    std::vector<uint32_t> ShownAt(std::pair<int, int> place) {
        const std::vector<uint32_t> frame = PresentedFrame();
        std::vector<uint32_t> part;
        for (int y = place.second; y < place.second + 44; ++y)
            for (int x = place.first; x < place.first + 110; ++x)
                part.push_back(frame[y * 1280 + x] & 0xFFFFFF);
        return part;
    }
    // The pointer on a button where it is shown, without a click.
    void HoverShown(int id) {
        const ButtonItem* b = m_game->m_buttons.Find(id);
        ASSERT_EQ(b->id, id) << "no button " << id << " in " << m_game->m_buttons.Top().name;
        ::POINT at;
        m_game->m_d3d.GameToScreen(&at, b->screen.left + 2, b->screen.top + 2);
        MoveTo(at.x, at.y);
        Tick();
    }
    // The pointer off every button, and the hover looks faded out.
    void Rest() {
        ::POINT at;
        m_game->m_d3d.GameToScreen(&at, 640, 700);
        MoveTo(at.x, at.y);
        Ticks(40);
    }
};

TEST_F(ConfigModeTest, TheGeneralPageSwitchesBothWaysWithTheMarkerOnTheModeInUse) {
    FreshInstall();
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(OpenGeneralPage());
    ExpectMode(0);
    ExpectModeGroup(0);

    ASSERT_NO_FATAL_FAILURE(ClickShown(13));
    ExpectMode(2);
    ExpectModeGroup(2);
    EXPECT_EQ(Step(kStageConfig), kGeneralPageStep);

    ASSERT_NO_FATAL_FAILURE(ClickShown(11));
    ExpectMode(0);
    ExpectModeGroup(0);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

// The mode in use shows lit: its marker looks like neither its button at rest nor its button
// under the pointer, as the other mode's button shows it once the modes change places.
TEST_F(ConfigModeTest, TheMarkerShowsTheModeInUseLit) {
    FreshInstall();
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(OpenGeneralPage());
    ASSERT_NO_FATAL_FAILURE(Rest());
    const std::vector<uint32_t> windowMarker = ShownAt(kWindowPlace);
    const std::vector<uint32_t> scaledAtRest = ShownAt(kScaledPlace);
    ASSERT_NO_FATAL_FAILURE(HoverShown(13));
    const std::vector<uint32_t> scaledHovered = ShownAt(kScaledPlace);

    ASSERT_NO_FATAL_FAILURE(ClickShown(13));
    ExpectModeGroup(2);
    ASSERT_NO_FATAL_FAILURE(Rest());
    const std::vector<uint32_t> scaledMarker = ShownAt(kScaledPlace);
    const std::vector<uint32_t> windowAtRest = ShownAt(kWindowPlace);
    ASSERT_NO_FATAL_FAILURE(HoverShown(11));
    const std::vector<uint32_t> windowHovered = ShownAt(kWindowPlace);

    EXPECT_NE(windowMarker, windowAtRest);
    EXPECT_NE(windowMarker, windowHovered);
    EXPECT_NE(scaledMarker, scaledAtRest);
    EXPECT_NE(scaledMarker, scaledHovered);
    // The button looks differ too: the pictures compared are the ones drawn there.
    EXPECT_NE(windowAtRest, windowHovered);
    EXPECT_NE(scaledAtRest, scaledHovered);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

TEST_F(ConfigModeTest, TheNextStartOpensInTheModeChosen) {
    FreshInstall();
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(OpenGeneralPage());
    ASSERT_NO_FATAL_FAILURE(ClickShown(13));
    ASSERT_NO_FATAL_FAILURE(Leave());
    EXPECT_EQ(StoredMode(), std::pair(2, 1)) << "saved when the screen closed";
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectMode(2);

    ASSERT_NO_FATAL_FAILURE(OpenGeneralPage());
    ExpectModeGroup(2);
    ASSERT_NO_FATAL_FAILURE(ClickShown(11));
    ASSERT_NO_FATAL_FAILURE(Leave());
    EXPECT_EQ(StoredMode(), std::pair(0, 0)) << "saved when the screen closed";
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectMode(0);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

}  // namespace
