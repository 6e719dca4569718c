/*
 * Tests the voice message screen opened over the title. The fixture packs a single voice file,
 * 9100.ogg, into CV01.FPK and ticks the pushed screen to its waiting step 100. Pointing at a
 * button swaps the character picture on layer 0 and the name plate on layer 1 with a 30-frame
 * slide and fade. Clicking plays a voice or reports one that cannot be opened, and cancel returns
 * to the title with both layers cleared.
 */
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "engine/Cp932Literal.h"

namespace {

class VoiceMessageTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Archive("CV01.FPK", {{"9100.ogg", Ogg(22050 * 5)}});
        m_game->m_state.stage = kStageTitle;
        m_game->PushStage(kStageVoiceMessage);
        Tick();
        Tick();
    }
    void TearDown() override {
        m_game->m_voice.Stop();
        ScreenTest::TearDown();
    }
    void PointAt(int id) {
        const ButtonItem* b = m_game->m_buttons.Find(id);
        // Find is expected to return an item with another id when the button is absent, so this
        // catches a missing button before its rectangle is used.
        ASSERT_EQ(b->id, id);
        m_game->m_mouseX = b->screen.left + 3;
        m_game->m_mouseY = b->screen.top + 3;
    }
    // Collects the occupied slots of one layer in slot order. The tests take [0] as the outgoing
    // sprite and [1] as the incoming one.
    std::vector<const SpriteSlot*> Used(int layer) {
        std::vector<const SpriteSlot*> used;
        for (const SpriteSlot& s : layer == 0 ? m_game->m_layer0 : m_game->m_layer1)
            if (s.used) used.push_back(&s);
        return used;
    }
};

TEST_F(VoiceMessageTest, PointingSlidesTheCharacterInAndOut) {
    CTessera& g = *m_game;
    ASSERT_EQ(Step(kStageVoiceMessage), 100);
    EXPECT_EQ(TopContext(), "VoiceMessage");
    EXPECT_EQ(ButtonIds(), (std::vector<int>{19, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    ASSERT_EQ(Used(0).size(), 1u);
    EXPECT_EQ(Used(0)[0]->xFrom, 359);
    // Plates are rows 53 pixels tall from source top 224. Character 9's plate is therefore at 224
    // + 53 × 9 = 701.
    EXPECT_EQ(Used(1)[0]->sourceFrom.top, 224);

    // Button 12 (character 9): its plate, but no picture.
    PointAt(12);
    const uint32_t f = g.m_frameCount;
    Tick();
    ASSERT_EQ(Used(0).size(), 2u);
    ASSERT_EQ(Used(1).size(), 2u);
    const SpriteSlot* out = Used(0)[0];
    const SpriteSlot* in = Used(0)[1];
    EXPECT_EQ(out->animFlags, 0x21u);
    EXPECT_EQ(out->startFrame, f);
    EXPECT_EQ(out->endFrame, f + 30);
    EXPECT_EQ(out->xFrom, 359);
    EXPECT_EQ(out->xTo, 159);
    EXPECT_EQ(out->alphaFrom, 255);
    EXPECT_EQ(out->alphaTo, 0);
    // A zero-width source rectangle means character 9 draws no picture, though it still fades in.
    EXPECT_EQ(in->sourceFrom.right - in->sourceFrom.left, 0);
    EXPECT_EQ(in->alphaFrom, 0);
    EXPECT_EQ(in->alphaTo, 255);
    EXPECT_EQ(Used(1)[0]->animFlags, 0x20u);
    EXPECT_EQ(Used(1)[1]->sourceFrom.top, 224 + 53 * 9);

    // A new character within the 30 frames starts again from character 9.
    PointAt(4);
    Tick();
    ASSERT_EQ(Used(0).size(), 2u);
    EXPECT_EQ(Used(0)[1]->texture, 14);
    // The picture for button 4 enters from 200 pixels right of its rest position, 398.
    EXPECT_EQ(Used(0)[1]->xFrom, 398 + 200);
    EXPECT_EQ(Used(0)[1]->xTo, 398);
    // The outgoing plate is still character 9's, even though its slide had not finished.
    EXPECT_EQ(Used(1)[0]->sourceFrom.top, 224 + 53 * 9);

    // The back and quit buttons keep the last character.
    PointAt(19);
    Tick();
    // 224 + 53 is the plate row that button 4 brought in, and pointing at button 19 leaves it in
    // place.
    EXPECT_EQ(Used(1)[1]->sourceFrom.top, 224 + 53);
}

TEST_F(VoiceMessageTest, ClickPlaysTheMessageAndBackLeaves) {
    CTessera& g = *m_game;
    // With the master channel unmuted, clicks really open voice files, so failures reach the error
    // boxes.
    g.m_sysData.mute[kSoundMaster] = 0;
    ClickButton(3);
    ASSERT_TRUE(m_boxes.empty());
    EXPECT_TRUE(g.m_voice.IsPlaying());
    // Shown again at rest, without a transition.
    const SpriteSlot* picture = Used(0).back();
    EXPECT_EQ(picture->animFlags, 0u);
    EXPECT_EQ(picture->xFrom, 359);

    // A voice that cannot be opened is reported; the screen goes on.
    ClickButton(5);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back(), "システムエラー|音声が開けません\n Char : 3\n No.  : 9100"_sj);
    const size_t boxes = m_boxes.size();
    EXPECT_EQ(Step(kStageVoiceMessage), 100);
    // A muted character's slot plays nothing.
    g.m_sysData.charaVoiceMute[2] = 1;
    ClickButton(6);
    // No new box appears, so the muted slot opened no file at all.
    EXPECT_EQ(m_boxes.size(), boxes);

    Press(kInputCancel);
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(Step(kStageVoiceMessage), 0);
    EXPECT_EQ(TopContext(), "ROOT CONTEXT");
    EXPECT_TRUE(Used(0).empty());
    EXPECT_TRUE(Used(1).empty());
}

}  // namespace
