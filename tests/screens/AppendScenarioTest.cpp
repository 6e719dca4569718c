#include <gtest/gtest.h>

#include "StoryFixture.h"
#include "core/AddonTestUtil.h"
#include "engine/Cp932Literal.h"
#include "screens/SpecialScene.h"

namespace {

// The appended act W, scene 500, one message per chapter.
const char8_t kAppended[] =
    u8R"(
act W
scene 500 0
  SC_MESSAGE speaker=0
  > いち
scene 500 10
  SC_MESSAGE speaker=0
  > に
scene 500 20
  SC_MESSAGE speaker=0
  > さん
)";

class AppendScenarioTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        // The hit map: the scenario buttons' own rectangles, and scenario 0 also at the right.
        std::vector<uint8_t> map(8 + kWidth * kHeight);
        map[0] = kWidth & 0xff;
        map[1] = kWidth >> 8;
        map[4] = kHeight & 0xff;
        map[5] = kHeight >> 8;
        auto region = [&](int id, int left, int top, int right, int bottom) {
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) map[8 + y * kWidth + x] = id;
        };
        region(2, 35, 60, 238, 600);
        region(3, 299, 60, 502, 600);
        region(4, 563, 60, 766, 600);
        region(1, 675, 545, 789, 590);  // over the corner of scenario 2's rectangle
        region(2, 900, 100, 1000, 200);
        Archive("data.fpk", {{"as.hmp", map}});
        Archive("chip.fpk", {{"ASBase.bmp", Png(32, 18, 0xff204060)},
                             {"ASChip.kg", Kg(64, 64, 0xffffffff)},
                             {"ASChip2.kg", Kg(64, 64, 0xffffffff)}});
        SST::Reset();
    }
    void TearDown() override {
        SST::Reset();
        StoryTest::TearDown();
    }
    // Item 0 of the downloadable items carries the appended act and names its files.
    void InstallAddon() {
        std::vector<ScenarioFile> files;
        std::string error;
        const std::string_view source(reinterpret_cast<const char*>(kAppended),
                                      sizeof kAppended - 1);
        ASSERT_TRUE(AssembleScenario(source, "appended", files, error)) << error;
        std::string list = "!DATA\r\n";
        Entries entries{{"content.def", Text(DlcDef(0))}};
        for (const ScenarioFile& f : files) {
            list += f.name + "\r\n";
            entries.emplace_back(f.name, f.data);
        }
        entries.emplace_back("replace.txt", Text(list));
        Archive("patch0.chs", entries);
        CTessera& g = *m_game;
        ScanPatchArchives(g.m_settings.addonFound);
        g.m_replaceMap.LoadAllReplaceLists();
        SetActiveReplaceMap(&g.m_replaceMap);
    }
    void Open() {
        CTessera& g = *m_game;
        g.m_state.stage = kStageTitle;
        g.m_buttons.Push("Omake");
        g.PushStage(kStageAppendScenario);
        Tick();
        ASSERT_EQ(Step(kStageAppendScenario), 100);
    }

    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;
};

TEST_F(AppendScenarioTest, WithoutTheAddonNothingStartsAndOnlyTheRightButtonOrBackLeaves) {
    CTessera& g = *m_game;
    Open();
    EXPECT_EQ(TopContext(), "AppendScenario");
    EXPECT_EQ(ButtonIds(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(g.m_buttons.Top().usesHitMap);
    ClickButton(3);  // act W is not there
    EXPECT_EQ(g.m_state.stage, kStageAppendScenario);
    EXPECT_EQ(Step(kStageAppendScenario), 100);
    EXPECT_FALSE(m_messageBoxes.empty());

    Press(kInputCancel);
    EXPECT_EQ(g.m_state.stage, kStageAppendScenario);
    Press(kInputRightButton);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(TopContext(), "Omake");
    EXPECT_EQ(Step(kStageAppendScenario), 0);

    Open();
    ClickButton(1);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
}

TEST_F(AppendScenarioTest, EachScenarioStartsAtItsChapterOfTheAddonAct) {
    CTessera& g = *m_game;
    InstallAddon();
    SST::Parse("appendchapterparitem=10\n");
    struct Case {
        int x, y;
        const char* line;
    };
    // Scenario 0 through its second hit-map region, 1 and 2 on their pictures.
    const Case cases[] = {{950, 150, "いち"_sj}, {400, 300, "に"_sj}, {600, 300, "さん"_sj}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Open();
        Click(c.x, c.y);
        ASSERT_EQ(g.m_state.stage, kStageAdv);
        EXPECT_EQ(g.m_state.stageStack.back(), kStageAppendScenario);
        EXPECT_EQ(TopContext(), "DUMMY");
        EXPECT_EQ(g.m_run.extraPlay, 0);  // an ordinary play: saving is allowed
        ASSERT_TRUE(NextPage());
        EXPECT_EQ(Line(0), c.line);

        // A play that pops back to the menu: the menu comes back with its own context over the
        // opener's, the sound and the message window gone.
        g.m_run.restartAtEnd = 0;
        Press(kInputPage);
        ASSERT_TRUE(RunTo(kStageAppendScenario, 100));
        EXPECT_EQ(g.m_buttons.GetContextCount(), 3);
        EXPECT_EQ(TopContext(), "AppendScenario");
        EXPECT_TRUE(g.m_buttons.Top().usesHitMap);
        EXPECT_EQ(g.m_state.display.loopSe, -1);
        EXPECT_FALSE(g.m_displayFlags[1]);
        EXPECT_FALSE(g.m_displayFlags[2]);
        ClickButton(1);
        Tick();
        ASSERT_EQ(g.m_state.stage, kStageTitle);
        g.m_buttons.PopToRoot();
    }
}

// The play a scenario starts is an ordinary play: its end starts the game over.
TEST_F(AppendScenarioTest, TheEndOfAScenarioStartsTheGameOver) {
    CTessera& g = *m_game;
    InstallAddon();
    Open();
    ClickButton(2);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "いち"_sj);
    Press(kInputPage);
    ASSERT_TRUE(RunTo(kStageStart, -1, 20));
    EXPECT_TRUE(g.m_state.stageStack.empty());
    EXPECT_EQ(g.m_buttons.GetContextCount(), 1);
    EXPECT_TRUE(m_messageBoxes.empty());
}

}  // namespace
