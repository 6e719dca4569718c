// A game object for the screens: a software device, an offline sound device with every sound
// muted, the screens' chip pictures in chip.fpk, and a stage driven tick by tick with the
// game-key bits and the pointer set directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/ButtonSets.h"
#include "core/InputMask.h"
#include "core/ResourceFixture.h"
#include "platform/MessageBox.h"
#include "tools/lib/ScenarioAssembler.h"

class ScreenTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        CTessera& g = *m_game;
        g.SetDefaultConfig();
        g.m_sysData.mute[kSoundMaster] = 1;
        g.m_state.display.bgm = 0;
        platform::SetMessageBoxHookForTest(
            [this](std::string_view text, std::string_view caption, UINT) {
                m_messageBoxes.push_back(std::string(caption) + "|" + std::string(text));
                return m_messageBoxAnswer;
            });
    }
    void TearDown() override {
        platform::SetMessageBoxHookForTest({});
        ResourceTest::TearDown();
    }

    // The chip sheets and base pictures of the screens.
    void WriteChips() {
        Archive("chip.fpk", {{"querychip.kg", Kg(400, 400, 0xff808080)},
                             {"querybase.kg", Kg(64, 64, 0x80000000)},
                             {"beta.kg", Kg(8, 8, 0xff000000)},
                             {"titlechip.kg", Kg(64, 64, 0xffffffff)},
                             {"titlechip3.kg", Kg(64, 64, 0xffffffff)},
                             {"title.bmp", Png(32, 18, 0xff204060)}});
    }

    // data.fpk with the scenario (UTF-8 source).
    void WriteScenario(std::u8string_view utf8) {
        std::vector<ScenarioFile> files;
        std::string error;
        std::string_view source(reinterpret_cast<const char*>(utf8.data()), utf8.size());
        ASSERT_TRUE(AssembleScenario(source, "story", files, error)) << error;
        Entries entries;
        for (const ScenarioFile& f : files) entries.emplace_back(f.name, f.data);
        Archive("data.fpk", entries);
    }

    // One game tick with these game keys held (the previous tick's keys become the previous).
    void Tick(uint32_t input = 0) {
        CTessera& g = *m_game;
        g.m_inputPrev = g.m_inputNow;
        g.m_inputNow = input;
        g.DispatchStage();
        ++g.m_frameCount;
    }
    // A click of the left button at a game point: pressed in one tick, released in the next.
    void Click(int x, int y) {
        m_game->m_mouseX = x;
        m_game->m_mouseY = y;
        Tick(kInputLeftButton);
        Tick(0);
    }
    // Presses a key for one tick and lets it go in the next.
    void Press(uint32_t key) {
        Tick(key);
        Tick(0);
    }
    void ClickButton(int id) {
        ButtonItem* b = m_game->m_buttons.Find(id);
        ASSERT_EQ(b->id, id) << "no button " << id;
        Click(b->screen.left + 2, b->screen.top + 2);
    }
    bool HasButton(int id) { return m_game->m_buttons.Find(id)->id == id; }
    std::vector<int> ButtonIds() {
        std::vector<int> ids;
        for (const ButtonItem& b : m_game->m_buttons.Top().buttons) ids.push_back(b.id);
        return ids;
    }
    std::string TopContext() { return m_game->m_buttons.Top().name; }
    int32_t& Step(int stage) { return m_game->m_state.step[stage]; }

    std::vector<std::string> m_messageBoxes;
    int m_messageBoxAnswer = platform::IDOK;
};
