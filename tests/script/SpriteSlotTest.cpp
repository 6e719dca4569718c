/*
 * Tests sprite slot management and per-frame evaluation on a bare CTessera without a script. Slots
 * live in layers 0 and 1 and are taken with AllocSprite, filled with SetSprite or SetTextSprite,
 * read with GetSprite and returned with FreeSprite; AddSpriteDrawItem turns a slot into draw items
 * for the frame in m_builtFrame, interpolating between from- and to-values over the slot's frame
 * range. The fixture's Evaluate helper sets that frame and collects what lands in draw list 1.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/CTessera.h"
#include "script/KeyframeTrack.h"

namespace {

class SpriteSlotTest : public ::testing::Test {
protected:
    // A fresh CTessera per test, so slot use in one test does not reach another.
    SpriteSlotTest() : m_game(std::make_unique<CTessera>()) {}

    // The items the slot gives for a frame in a fresh list 1.
    DrawList Evaluate(const SpriteSlot& sprite, int frame) {
        // The frame is set before AddSpriteDrawItem evaluates the slot, and list 1 is cleared so
        // that only this slot's items come back, returned by value.
        m_game->m_builtFrame = frame;
        m_game->m_drawList1.clear();
        m_game->AddSpriteDrawItem(&sprite, 1);
        return m_game->m_drawList1;
    }

    std::unique_ptr<CTessera> m_game;
};

}  // namespace

TEST_F(SpriteSlotTest, AllocationStaysInsideTheLayer) {
    CTessera& g = *m_game;
    // Only layers 0 and 1 exist, and a start of 400 lies past slots 0 to 399; a negative start is
    // taken as 0.
    EXPECT_EQ(g.AllocSprite(2, 0), -1);
    EXPECT_EQ(g.AllocSprite(-1, 0), -1);
    EXPECT_EQ(g.AllocSprite(0, 400), -1);
    EXPECT_EQ(g.AllocSprite(0, -5), 0);
    // From 395 the layer offers 395-399 and never wraps round to the free slots below.
    for (int slot = 395; slot < 400; ++slot) EXPECT_EQ(g.AllocSprite(1, 395), slot);
    EXPECT_EQ(g.AllocSprite(1, 395), -1);
    // Slot 0 of layer 1 is still free, since the run from 395 never went below it.
    EXPECT_EQ(g.AllocSprite(1, 0), 0);

    // Slot 0 of layer 0 went to the -5 call, so this fills 1 to 399 in order.
    for (int i = 1; i < 400; ++i) EXPECT_EQ(g.AllocSprite(0, 0), i);
    int full = g.AllocSprite(0, 0);
    EXPECT_EQ(full, -1);
    // A slot from a full layer is refused everywhere instead of indexing the layer.
    EXPECT_EQ(g.SetSprite(0, full, 1, 0, 0, nullptr), -1);
    EXPECT_EQ(g.SetTextSprite(0, full, 2, 0, 0, "x"), -1);
    EXPECT_FALSE(g.SetSpriteColor(0, full, 1, 2, 3, 4));
    EXPECT_EQ(g.GetSprite(0, full), nullptr);
    EXPECT_EQ(g.GetSprite(1, 400), nullptr);
    // FreeSprite takes the slot first and the layer second, unlike AllocSprite and GetSprite;
    // freeing -1 must do no harm.
    g.FreeSprite(full, 0);

    g.FreeSprite(7, 0);
    // A freed slot's layer reads -1, and the lowest free slot is handed out next.
    EXPECT_EQ(g.GetSprite(0, 7)->layer, -1);
    EXPECT_EQ(g.AllocSprite(0, 0), 7);
    EXPECT_EQ(g.GetSprite(0, 7)->layer, 0);
}

TEST_F(SpriteSlotTest, AllocationResetsOnlyUseTextLayerKindAndBlend) {
    CTessera& g = *m_game;
    int slot = g.AllocSprite(0, 0);
    g.SetTextSprite(0, slot, 2, 10, 20, "text");
    SpriteSlot* sprite = g.GetSprite(0, slot);
    sprite->blend = 1;
    sprite->alphaTo = 77;
    g.FreeSprite(slot, 0);
    EXPECT_EQ(sprite->text, CQnString("text"));  // freeing leaves the text
    // Only the next allocation clears text, kind and blend; positions and alpha targets survive
    // it.
    ASSERT_EQ(g.AllocSprite(0, 0), slot);
    EXPECT_TRUE(sprite->text.IsEmpty());
    EXPECT_EQ(sprite->kind, kSpritePicture);
    EXPECT_EQ(sprite->blend, 0);
    EXPECT_EQ(sprite->xFrom, 10);
    EXPECT_EQ(sprite->alphaTo, 77);
    EXPECT_FALSE(g.SetSpriteColor(1, 3, 1, 2, 3, 4));  // not in use
}

TEST_F(SpriteSlotTest, AcquireFreesTheHeldSlotFirstInTheGameItServes) {
    CTessera& g = *m_game;
    int slot = -1, layer = -1;
    // Slot -1 means nothing is held, so the first call takes slot 0 of layer 1 and writes the
    // layer back.
    EXPECT_EQ(AcquireSprite(g, slot, layer, 1), 0);
    EXPECT_EQ(layer, 1);
    EXPECT_EQ(g.GetSprite(1, 0)->used, 1);
    EXPECT_EQ(AcquireSprite(g, slot, layer, 1), 0);  // freed, then taken again
    EXPECT_EQ(g.GetSprite(1, 0)->used, 1);
    // Freeing before taking is why slot 1 stays unused.
    EXPECT_EQ(g.GetSprite(1, 1)->used, 0);
}

TEST_F(SpriteSlotTest, SetSpriteTakesTheWholePictureOrTheGivenSource) {
    CTessera& g = *m_game;
    g.m_textures[3].m_width = 256;
    g.m_textures[3].m_height = 128;
    g.m_textures[4].m_width = 256;
    g.m_textures[4].m_height = 256;
    // Texture 4 has a logical size smaller than its 256 by 256 storage; a null source uses the
    // logical size.
    g.m_textures[4].m_logicalWidth = 200;
    g.m_textures[4].m_logicalHeight = 150;
    RECT part = {10, 20, 50, 30};
    struct Case {
        int texture;
        const RECT* source;
        RECT expected;
    } cases[] = {{3, nullptr, {0, 0, 256, 128}},
                 {4, nullptr, {0, 0, 200, 150}},
                 {-1, nullptr, {0, 0, 1, 1}},
                 {3, &part, part}};
    // A null source spans the whole picture, texture -1 gives 1 by 1, and a given rectangle is
    // copied; width and height follow from the rectangle.
    for (const Case& c : cases) {
        ASSERT_EQ(g.SetSprite(5, 9, c.texture, 7, 8, c.source), 9);  // layer 5 means layer 1
        const SpriteSlot& s = g.m_layer1[9];
        EXPECT_EQ(s.sourceFrom.right, c.expected.right);
        EXPECT_EQ(s.sourceFrom.left, c.expected.left);
        EXPECT_EQ(s.widthFrom, c.expected.right - c.expected.left);
        EXPECT_EQ(s.heightFrom, c.expected.bottom - c.expected.top);
        // SetSprite also starts the slot opaque with a full 1280 by 720 clip.
        EXPECT_EQ(s.alphaFrom, 255);
        EXPECT_EQ(s.clip.right, 1280);
        EXPECT_EQ(s.clip.bottom, 720);
    }
}

TEST_F(SpriteSlotTest, InterpolationOverTheFrameRange) {
    SpriteSlot s;
    s.used = 1;
    s.texture = 1;
    // Y is left out of the flags, so yTo is ignored and y stays 5; alpha runs from 40 to 40.
    s.animFlags = kSpriteAnimX | kSpriteAnimAlpha | kSpriteAnimSource | kSpriteClip;
    s.startFrame = 100;
    s.endFrame = 110;
    s.xFrom = 0;
    s.xTo = -25;  // truncated toward zero
    s.yFrom = 5;
    s.yTo = 500;  // not flagged
    s.alphaFrom = 40;
    s.alphaTo = 40;
    s.sourceFrom = {0, 0, 10, 10};
    s.sourceTo = {10, 20, 30, 40};
    s.clip = {1, 2, 3, 4};
    struct Case {
        int frame;
        int x;
        int sourceLeft;
    } cases[] = {{0, 0, 0},     {100, 0, 0},    {103, -7, 3},
                 {109, -22, 9}, {110, -25, 10}, {500, -25, 10}};
    // x goes from 0 to -25 over frames 100 to 110: frame 103 gives -7.5, truncated to -7, and 109
    // gives -22, while source left goes 3 and 9; earlier frames keep the from-values, later ones
    // the to-values.
    for (const Case& c : cases) {
        DrawList items = Evaluate(s, c.frame);
        ASSERT_EQ(items.size(), 1u) << c.frame;
        EXPECT_EQ(items[0].x, c.x) << c.frame;
        EXPECT_EQ(items[0].y, 5);
        EXPECT_EQ(items[0].alpha, 40);
        EXPECT_EQ(items[0].source.left, c.sourceLeft) << c.frame;
        // kSpriteClip switches clipping on for the item.
        EXPECT_EQ(items[0].clipOn, 1);
    }
    // Without flags the from-values are taken as they are, without clip; a list other than 0
    // or 1 evaluates the slot and appends nothing.
    s.animFlags = 0;
    EXPECT_EQ(Evaluate(s, 105)[0].x, 0);
    EXPECT_EQ(Evaluate(s, 105)[0].clipOn, 0);
    // List 2 still returns true; the one item counted is the one the last Evaluate left in list 1.
    EXPECT_TRUE(m_game->AddSpriteDrawItem(&s, 2));
    EXPECT_EQ(m_game->m_drawList0.size() + m_game->m_drawList1.size(), 1u);
    // A zero-length range stays at the from-values.
    s.animFlags = kSpriteAnimX;
    s.endFrame = s.startFrame;
    EXPECT_EQ(Evaluate(s, 200)[0].x, 0);
    // Nothing for a picture without texture or a free slot.
    s.texture = -1;
    EXPECT_FALSE(m_game->AddSpriteDrawItem(&s, 1));
    s.texture = 1;
    s.used = 0;
    EXPECT_FALSE(m_game->AddSpriteDrawItem(&s, 1));
    EXPECT_FALSE(m_game->AddSpriteDrawItem(nullptr, 1));
}

TEST_F(SpriteSlotTest, CrossFadeAndMaskedPairs) {
    SpriteSlot s;
    s.used = 1;
    s.texture = 6;
    s.texture2 = 7;
    s.animFlags = kSpriteCrossFade | kSpriteAnimAlpha;
    s.startFrame = 10;
    s.endFrame = 20;
    s.alphaFrom = 255;
    s.alphaTo = 0;
    s.sourceFrom = {0, 0, 4, 4};
    s.sourceTo = {4, 4, 8, 8};
    // At the start of the fade only the first texture is drawn.
    DrawList start = Evaluate(s, 10);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].texture, 6);
    DrawList middle = Evaluate(s, 15);
    ASSERT_EQ(middle.size(), 2u);
    EXPECT_EQ(middle[0].texture, 6);
    // Halfway both textures are drawn with alpha 128, the second one from sourceTo.
    EXPECT_EQ(middle[0].alpha, 128);
    EXPECT_EQ(middle[1].texture, 7);
    EXPECT_EQ(middle[1].alpha, 128);
    EXPECT_EQ(middle[1].source.left, 4);
    DrawList end = Evaluate(s, 25);
    // Past the end only the second texture is drawn.
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].texture, 7);
    EXPECT_EQ(end[0].alpha, 256);

    s.animFlags = kSpriteMasked;
    s.texture2 = 0x10013;
    // A masked slot gives one item whose texture value depends on texture2 as well as texture.
    EXPECT_EQ(Evaluate(s, 0)[0].texture, 0x130006);
}
