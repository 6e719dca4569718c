// Play from a scenario through the full stage dispatch: the ADV stage, the map, the backlog and
// the query run as the game runs them, with the screens' pictures in chip.fpk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ScreenFixture.h"
#include "core/ErrorBox.h"
#include "script/AdvStep.h"
#include "tools/lib/ScenarioAssembler.h"

class StoryTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        CTessera& g = *m_game;
        g.m_sysData.choiceWindowShown = 1;
        g.m_sysData.quickSaveRing = -1;
        g.m_sysData.fastEffects = 1;
        Archive("chip.fpk", {{"map.kg", Kg(64, 64, 0xffffffff)},
                             {"map2.kg", Kg(8, 8, 0xffffffff)},
                             {"map3.kg", Kg(8, 8, 0xffffffff)},
                             {"histback.kg", Kg(8, 8, 0xff000000)},
                             {"map.bmp", Png(32, 18, 0xff204060)}});
        m_game->m_mouseX = 600;
        m_game->m_mouseY = 300;
        m_oldHandler = SetErrorBoxHandler([this](const char* text, const char* caption) {
            m_messageBoxes.push_back(std::string(caption) + "|" + text);
        });
    }
    void TearDown() override {
        SetErrorBoxHandler(m_oldHandler);
        ScreenTest::TearDown();
    }
    // Scenario sources are UTF-8.
    void Play(std::u8string_view source, int act, int scene, int jump) {
        std::vector<ScenarioFile> files;
        std::string error;
        std::string_view text(reinterpret_cast<const char*>(source.data()), source.size());
        ASSERT_TRUE(AssembleScenario(text, "story", files, error)) << error;
        Entries entries;
        for (const ScenarioFile& f : files) entries.emplace_back(f.name, f.data);
        Archive("data.fpk", entries);
        CTessera& g = *m_game;
        g.ResetGameState();
        g.SetStage(kStageTitle);
        ASSERT_TRUE(g.m_script.LoadAct(act, scene, jump));
        g.BeginPlaySession();
        g.PushStage(kStageAdv);
        Step(kStageAdv) = kAdvStepStart;
    }
    // Ticks until the stage is current (at the step, when one is given); false after `limit`.
    bool RunTo(int stage, int step = -1, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (m_game->m_state.stage == stage && (step < 0 || Step(stage) == step)) return true;
            Tick();
        }
        return false;
    }
    // The next page waiting for the player.
    bool NextPage() { return RunTo(kStageAdv, kAdvStepInput); }
    // Turns the page shown and waits for the next one.
    bool TurnPage() {
        Press(kInputPage);
        return NextPage();
    }
    // Answers the query that is open.
    void Answer(int answer) {
        ASSERT_EQ(m_game->m_state.stage, kStageQuery);
        g_queryAnswer = answer;
        m_game->PopStage();
    }
    std::string Line(int i) { return m_game->m_message.lines[i].GetString(); }
    int32_t Flag(int i) { return m_game->m_state.flags[i]; }

    ErrorBoxHandler m_oldHandler;
};
