#include <gtest/gtest.h>

#include "StoryFixture.h"
#include "Strings.h"
#include "engine/Cp932Literal.h"
#include "screens/SpecialScene.h"

namespace {

// Tab 0 is scene 100 of act A, tab 1 scene 110; entries are ten jumps apart.
const char8_t kScenario[] =
    u8R"(
act A
scene 100 0
  SC_MESSAGE speaker=0
  > はじめ
scene 100 10
  SC_MESSAGE speaker=0
  > つぎ
scene 110 0
  SC_MESSAGE speaker=0
  > べつ
)";

class StorySelectTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        std::vector<ScenarioFile> files;
        std::string error;
        const std::string_view source(reinterpret_cast<const char*>(kScenario),
                                      sizeof kScenario - 1);
        ASSERT_TRUE(AssembleScenario(source, "story", files, error)) << error;
        constexpr auto& kHints =
            "ssExit=戻ります$タイトルへ\r\nssItem0102=二つ目\r\n"_sj;  // named: see Strings.h
        Entries data{{"hint.txt", Text(kHints)}};
        for (const ScenarioFile& f : files) data.emplace_back(f.name, f.data);
        Archive("data.fpk", data);
        Archive("chip.fpk", {{"SSBase.kg", Kg(64, 64, 0xff808080)},
                             {"SSChip.kg", Kg(64, 64, 0xffffffff)},
                             {"SSChip01.kg", Kg(64, 64, 0xffffffff)},
                             {"SSChip02.kg", Kg(64, 64, 0xffffffff)},
                             {"SSChip11.kg", Kg(64, 64, 0xffffffff)},
                             {"SSChip12.kg", Kg(64, 64, 0xffffffff)}});
        SST::Reset();
        m_game->m_state.display.bgm = -1;
    }
    void TearDown() override {
        SST::Reset();
        StoryTest::TearDown();
    }
    // The screen pushed over the extras menu, built and waiting for input.
    void Open(const std::string& table) {
        SST::Reset();
        SST::Parse(table);
        CTessera& g = *m_game;
        g.m_state.stage = kStageTitle;
        g.m_buttons.Push("Omake");
        g.PushStage(kStageStorySelect);
        Tick();
        Tick();
        ASSERT_EQ(Step(kStageStorySelect), 100);
    }
    void Seen(int flag, int value = 1) { m_game->m_sceneSeen[flag] = value; }
    // The entry ids among the buttons.
    std::vector<int> EntryIds() {
        std::vector<int> ids;
        for (int id : ButtonIds())
            if (id >= 24) ids.push_back(id);
        return ids;
    }
    std::vector<int> ToolIds() {
        std::vector<int> ids;
        for (int id : ButtonIds())
            if (id < 24) ids.push_back(id);
        return ids;
    }
    // Layer-1 sprites in use with a picture of slot 8 at that place.
    int LockedAt(int x, int y) {
        int count = 0;
        for (const SpriteSlot& s : m_game->m_layer1)
            if (s.used && s.texture == 8 && s.xFrom == x && s.yFrom == y) ++count;
        return count;
    }
};

TEST_F(StorySelectTest, TabsFollowTheStoryCountAndEntriesTheirSeenFlags) {
    CTessera& g = *m_game;
    // Tab 0: 50 entries, flags 300 + i; tab 1: 3 entries, flags 360 + i.
    Seen(300);
    Seen(301, 2);  // only 1 counts as seen
    Seen(345);     // entry 45: the first of column 3, on the second sheet
    Seen(361);
    Open("sscount=50,3\n");
    EXPECT_EQ(TopContext(), "STORYSELECT");
    EXPECT_EQ(ToolIds(), (std::vector<int>{2, 1, 4}));  // no tab 0 (current), no tabs 2-7
    EXPECT_EQ(EntryIds(), (std::vector<int>{24, 69}));
    const ButtonItem* column3 = g.m_buttons.Find(69);
    EXPECT_EQ(column3->screen.left, 945);
    EXPECT_EQ(column3->screen.top, 91);
    EXPECT_EQ(column3->texture[0], 15);
    EXPECT_GT(g.m_textures[15].m_width, 0);
    EXPECT_EQ(LockedAt(0, 127), 1);  // entry 1 locked
    EXPECT_EQ(LockedAt(0, 91), 0);
    EXPECT_EQ(g.m_state.display.bgm, 2);

    g.m_textures[15].Release();
    ClickButton(4);
    Tick();
    ASSERT_EQ(Step(kStageStorySelect), 100);
    EXPECT_EQ(ToolIds(), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(EntryIds(), (std::vector<int>{25}));
    EXPECT_EQ(g.m_textures[15].m_width, 0);  // three entries need no second sheet
    EXPECT_EQ(g.m_buttons.GetContextCount(), 3);

    // Back: the title's extras menu is on top again.
    Press(kInputCancel);
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(TopContext(), "Omake");
    EXPECT_EQ(Step(kStageStorySelect), 0);
}

TEST_F(StorySelectTest, BadTablesStayInsideTheGridAndTheFlagBank) {
    CTessera& g = *m_game;
    struct Case {
        const char* table;
        std::vector<int> tools;
        size_t entries;
    };
    for (int f = 0; f < kSceneSeenCount; ++f) Seen(f);
    const Case cases[] = {
        {"sscount=x\n", {2, 1}, 0},  // no stories: no tabs, no entries
        {"sscount=200,1,1,1,1,1,1,1,1,1,1\n", {2, 1, 4, 5, 6, 7, 8, 9, 10}, 60},
        {"sscount=60\nssflagbase=990\n", {2, 1}, 10},  // flags past 999 are not seen
        {"sscount=60\nssflagparitem=2000000000\n", {2, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Open(c.table);
        EXPECT_EQ(ToolIds(), c.tools);
        EXPECT_EQ(EntryIds().size(), c.entries);
        Press(kInputCancel);
        ASSERT_EQ(g.m_state.stage, kStageTitle);
        g.m_buttons.PopToRoot();
    }
}

TEST_F(StorySelectTest, HelpLineFollowsThePointer) {
    CTessera& g = *m_game;
    Seen(301);
    Open("ssact=A\nsscount=2\n");
    auto lines = [&] {
        std::vector<std::string> texts;
        for (const SpriteSlot& s : g.m_layer1)
            if (s.used && !s.text.IsEmpty()) texts.push_back(s.text.GetString());
        return texts;
    };
    g.m_mouseX = 1210;
    g.m_mouseY = 660;
    Tick();
    EXPECT_EQ(lines(), Strings("戻ります"_sj, "タイトルへ"_sj));
    g.m_mouseX = 10;
    g.m_mouseY = 130;
    Tick();
    EXPECT_EQ(lines(), Strings("二つ目"_sj));
    g.m_mouseX = 640;
    g.m_mouseY = 5;
    Tick();
    EXPECT_TRUE(lines().empty());
}

TEST_F(StorySelectTest, AStoryStartsAsANormalPlayAndTheScreenIsBuiltAgainAfterIt) {
    CTessera& g = *m_game;
    Seen(300);
    Seen(301);
    Seen(360);
    Open("ssact=A\nsscount=2,1\n");
    g.m_run.extraPlay = 1;
    ClickButton(25);  // entry 1 of tab 0: scene 100, jump 10
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(g.m_state.stageStack.back(), kStageStorySelect);
    EXPECT_EQ(TopContext(), "DUMMY");
    EXPECT_EQ(Step(kStageStorySelect), 0);
    EXPECT_EQ(g.m_run.restartAtEnd, 1);
    EXPECT_EQ(g.m_run.extraPlay, 0);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "つぎ"_sj);
    EXPECT_EQ(g.m_script.CurrentScene()->jump, 10);

    // Should play ever come back here (a play that does not start over at its end), the
    // screen is built again over the extras menu alone.
    g.m_run.restartAtEnd = 0;
    Press(kInputPage);
    ASSERT_TRUE(RunTo(kStageStorySelect, 100));
    EXPECT_EQ(g.m_buttons.GetContextCount(), 3);
    EXPECT_EQ(TopContext(), "STORYSELECT");

    // At the end of the story the game starts over.
    ClickButton(24);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(Line(0), "はじめ"_sj);
    Press(kInputPage);
    EXPECT_TRUE(RunTo(kStageStart));
    EXPECT_TRUE(g.m_state.stageStack.empty());
}

TEST_F(StorySelectTest, AMissingSceneKeepsTheScreen) {
    CTessera& g = *m_game;
    Seen(300);
    Open("ssact=B\nsscount=1\n");
    ClickButton(24);
    EXPECT_EQ(g.m_state.stage, kStageStorySelect);
    EXPECT_EQ(Step(kStageStorySelect), 100);
    EXPECT_FALSE(m_messageBoxes.empty());
}

TEST_F(StorySelectTest, QuitAsksAndARefusalComesBack) {
    CTessera& g = *m_game;
    Open("");
    ClickButton(2);
    EXPECT_EQ(g.m_state.stage, kStageExit);
    g_queryAnswer = 0;
    g.PopStage();  // the exit was refused
    g_quitRequested = false;
    Tick();
    EXPECT_EQ(Step(kStageStorySelect), 100);
    EXPECT_EQ(g.m_state.stage, kStageStorySelect);
}

}  // namespace
