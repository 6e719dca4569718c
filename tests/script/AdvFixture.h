// A game object playing scenarios headless: the scenario source is assembled and packed into
// data.fpk in a scratch folder, the ADV stage is ticked by hand with input bits set directly,
// and every error box is recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ScopedEnv.h"
#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "engine/Cp932Literal.h"
#include "engine/FpkTestUtil.h"
#include "script/AdvStep.h"
#include "script/GameKeys.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/ScenarioAssembler.h"

// Scenario sources are UTF-8; narrow literals of the tests are CP932.
inline std::string_view Utf8(std::u8string_view s) {
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

class AdvFixture : public ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        m_oldHandler = SetErrorBoxHandler([this](const char* text, const char* caption) {
            m_boxes.push_back(text);
            EXPECT_STREQ(caption, "システムエラー"_sj);
        });
        // System-data writes update the user's copy of Tessera.ini: kept in the scratch folder.
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (m_dir / "config").string());
        m_game = std::make_unique<CTessera>();
        m_game->m_settings.installFolder = m_dir.c_str();
        m_game->m_settings.saveFolder = m_dir.c_str();
        m_game->SetDefaultConfig();
        m_game->m_sysData.quickSaveRing = -1;
        // Sound calls only record what would play: no tables or archives are needed.
        m_game->m_sysData.mute[kSoundMaster] = 1;
    }
    void TearDown() override {
        m_game.reset();
        m_config.reset();
        SetErrorBoxHandler(m_oldHandler);
        ScratchFolderTest::TearDown();
    }

    void WriteData(std::string_view source) {
        std::vector<ScenarioFile> files;
        std::string error;
        ASSERT_TRUE(AssembleScenario(source, "story", files, error)) << error;
        tools::FpkWriter writer;
        for (const ScenarioFile& f : files) writer.Add(f.name, f.data);
        ASSERT_TRUE(writer.WriteTo("data.fpk"));
    }

    // A new play from the title: the title stays below the ADV stage on the stack.
    void Start(std::string_view source, int act = 0, int scene = 1, int jump = 0) {
        WriteData(source);
        CTessera& g = *m_game;
        g.ResetGameState();
        g.SetStage(kStageTitle);
        g.m_script = CScript();  // the files of an earlier start are not reused
        ASSERT_TRUE(g.m_script.LoadAct(act, scene, jump));
        g.BeginPlaySession();
        g.PushStage(kStageAdv);
        g.m_state.step[kStageAdv] = kAdvStepStart;
    }

    // One tick with these input bits held.
    void Tick(uint32_t input = 0) {
        CTessera& g = *m_game;
        g.m_inputPrev = g.m_inputNow;
        g.m_inputNow = input;
        ++g.m_frameCount;
        if (g.m_state.stage == kStageAdv) g.AdvStage();
    }
    // Press and release.
    void Press(uint32_t input) {
        Tick(input);
        Tick(0);
    }
    // Ticks without input until the ADV stage reaches the step (or leaves); false after
    // `limit` ticks.
    bool RunTo(int32_t step, int limit = 1000) {
        for (int i = 0; i < limit; ++i) {
            if (Step() == step || m_game->m_state.stage != kStageAdv) return Step() == step;
            Tick();
        }
        return false;
    }
    // Runs to the next page waiting for the player.
    bool NextPage() { return RunTo(kAdvStepInput); }
    int32_t Step() const { return m_game->m_state.step[kStageAdv]; }
    std::string Line(int i) const { return m_game->m_message.lines[i].GetString(); }
    std::string Speaker() const { return m_game->m_message.speaker.GetString(); }
    int32_t Flag(int i) const { return m_game->m_state.flags[i]; }
    std::string LastBox() const { return m_boxes.empty() ? "" : m_boxes.back(); }

    std::unique_ptr<ScopedEnv> m_config;
    std::unique_ptr<CTessera> m_game;
    ErrorBoxHandler m_oldHandler;
    std::vector<std::string> m_boxes;
};
