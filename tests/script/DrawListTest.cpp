/*
 * Renders draw lists on the test device and compares the presented frames with goldens or with
 * each other. Sprites made by the fixture run from frame 0 to 10, so drawing frame 5 shows every
 * animated property halfway. Other tests put DrawItems straight into m_drawList1 and call
 * RenderFrame. Some build button items through AddButtonDrawItem, timed against m_builtFrame, or
 * draw text items whose inline picture names are looked up in the spchara registry.
 */
#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "engine/Cp932Literal.h"

using frame_test::Frame;

namespace {

constexpr RECT kUpperLeft = {0, 0, 640, 360};

class DrawListTest : public frame_test::FrameTest {
protected:
    // Textures 1 (a picture), 2 (a mask) and 3 (a 64 by 64 solid colour) are shared by all the
    // tests below.
    DrawListTest() {
        CreateBackground();
        LoadTexture(1, graphics_test::MakePicture(96, 64), 96, 64);
        LoadTexture(2, graphics_test::MakeMask(96, 64), 96, 64);
        std::vector<uint32_t> blue(64 * 64, 0xFF2040E0u);
        LoadTexture(3, blue, 64, 64);
    }

    // A picture sprite in `layer` moving over frames 0-10 in the flagged properties.
    SpriteSlot& Sprite(int layer, int texture, int x, int y) {
        // AllocSprite returns the slot the sprite goes in; the returned reference stays tied to
        // that slot of the layer.
        int slot = Game().AllocSprite(layer, 0);
        Game().SetSprite(layer, slot, texture, x, y, nullptr);
        SpriteSlot& s = *Game().GetSprite(layer, slot);
        s.startFrame = 0;
        s.endFrame = 10;
        return s;
    }
};

}  // namespace

TEST_F(DrawListTest, SpritesMidInterpolationGolden) {
    SpriteSlot& move = Sprite(0, 1, 20, 20);
    // At frame 5 each flagged property is halfway from the value SetSprite gave toward its To
    // value, so x runs from 20 toward 220.
    move.animFlags = kSpriteAnimX | kSpriteAnimY | kSpriteAnimAlpha;
    move.xTo = 220;
    move.yTo = 120;
    move.alphaTo = 55;
    SpriteSlot& grow = Sprite(0, 1, 360, 20);
    grow.animFlags = kSpriteAnimWidth | kSpriteAnimHeight | kSpriteAnimColor;
    grow.widthTo = 288;
    grow.heightTo = 192;
    grow.tintTo = 255;
    grow.redTo = 255;
    SpriteSlot& turn = Sprite(1, 1, 160, 260);
    turn.animFlags = kSpriteAnimAngle;
    turn.angleTo = 64;  // a quarter turn, half of it at frame 5
    turn.pivotXTo = 96;
    turn.pivotYTo = 64;
    SpriteSlot& window = Sprite(1, 3, 400, 240);
    // The source rectangle animates toward sourceTo. The clip cuts the drawing to 40 by 60 pixels
    // at the sprite's own position.
    window.animFlags = kSpriteAnimSource | kSpriteClip;
    window.sourceTo = {32, 32, 64, 64};
    window.clip = {400, 240, 440, 300};
    ExpectGolden("sprites_interpolated", Crop(DrawFrame(5), kUpperLeft));
}

TEST_F(DrawListTest, CrossFadeGolden) {
    for (int i = 0; i < 3; ++i) {
        // Three cross-fades from texture 1 to texture 3, set 200 pixels apart, each fading alpha
        // to 0 from a later start.
        SpriteSlot& fade = Sprite(0, 1, 40 + 200 * i, 40);
        fade.animFlags = kSpriteCrossFade | kSpriteAnimAlpha;
        fade.texture2 = 3;
        fade.alphaTo = 0;
        fade.startFrame = static_cast<uint32_t>(i) * 3;  // frame 5 is 5/10, 2/10 and 0 in
        fade.sourceTo = {0, 0, 64, 64};
    }
    SpriteSlot& masked = Sprite(1, 1, 40, 200);
    // texture2 names the mask texture of a masked sprite.
    masked.animFlags = kSpriteMasked;
    masked.texture2 = 2;
    ExpectGolden("cross_fade", Crop(DrawFrame(5), kUpperLeft));
}

TEST_F(DrawListTest, PictureItemsAtZeroOrNegativeSize) {
    DrawItem item;
    RECT source = {0, 0, 96, 64};
    // The item draws texture 1's full 96 by 64 source at (100, 100) with alpha 255.
    Game().MakePictureItem(&item, 1, 100, 100, &source, 255);
    // Taken before the item is added, so this is the frame without it.
    Frame plain = DrawFrame(0);
    Game().m_drawList1.push_back(item);
    // RenderFrame draws the list as it stands, so the presented frame must differ from the plain
    // one.
    Game().RenderFrame(0);
    Frame once;
    Game().m_d3d.m_device->GetPresentedFrame(&once.pixels, &once.width, &once.height);
    EXPECT_NE(plain, once);

    // Negative sizes draw at the absolute size, not mirrored; a zero extent draws nothing.
    struct Case {
        int width, height;
        RECT source;
        bool same;
    } cases[] = {
        {-96, -64, source, true}, {0, 64, source, false}, {96, 64, {10, 0, 10, 64}, false}};
    for (const Case& c : cases) {
        DrawItem changed = item;
        changed.width = c.width;
        changed.height = c.height;
        changed.source = c.source;
        // Replaces the whole list so only the changed item is drawn.
        Game().m_drawList1 = {changed};
        Game().RenderFrame(0);
        Frame f;
        Game().m_d3d.m_device->GetPresentedFrame(&f.pixels, &f.width, &f.height);
        EXPECT_EQ(f == once, c.same) << c.width;
        if (!c.same) {
            // A case that does not match the normal drawing must draw nothing at all, not a
            // different picture.
            EXPECT_EQ(f, plain) << c.width;
        }
    }
}

namespace {

// Looks 0 to 2 use textures 1, 3 and 2 with the full 96 by 64 source. The leaving test below
// treats 3 as the hover look and 1 as the normal one.
ButtonItem MakeButton(int32_t state, int left, int top, const char* label) {
    ButtonItem b;
    b.id = 1;
    b.state = state;
    const int32_t textures[3] = {1, 3, 2};
    for (int look = 0; look < 3; ++look) {
        b.texture[look] = textures[look];
        b.source[look] = {0, 0, 96, 64};
        b.dest[look] = {left, top, left + 96, top + 64};
    }
    // The pressed look is moved 4 pixels right and 4 pixels down.
    b.dest[kLookPressed] = {left + 4, top + 4, left + 100, top + 68};
    b.text = label;
    return b;
}

}  // namespace

TEST_F(DrawListTest, ButtonStatesGolden) {
    CreateFonts(false);
    // The fade of a leaving button is measured against m_builtFrame, so each changeEnd below is
    // read relative to 100.
    Game().m_builtFrame = 100;
    Game().m_buttonFadeOn = true;
    Game().m_drawList1.clear();
    Game().AddButtonDrawItem(MakeButton(kButtonNormal, 20, 20, "通常"_sj));
    Game().AddButtonDrawItem(MakeButton(kButtonHover, 140, 20, "選択"_sj));
    Game().AddButtonDrawItem(MakeButton(kButtonPressed, 260, 20, "押下"_sj));
    ButtonItem leaving = MakeButton(kButtonLeaving, 380, 20, "フェード"_sj);
    leaving.changeEnd = 115;  // half-way: the hover look at alpha 128 over the normal one
    Game().AddButtonDrawItem(leaving);
    ButtonItem clipped = MakeButton(kButtonNormal, 20, 120, "");
    clipped.excluded = true;
    // The exclusion covers the left 48 pixels of the clipped button over its full 64-pixel height.
    clipped.exclusion = {20, 120, 68, 184};
    Game().AddButtonDrawItem(clipped);
    ButtonItem hoverOnly = MakeButton(kButtonNormal, 140, 120, "");
    hoverOnly.texture[kLookNormal] = 0;  // shows nothing until hovered
    Game().AddButtonDrawItem(hoverOnly);
    // Six buttons give 11 items, since labels and the half-way fade add items beyond one picture
    // per button.
    ASSERT_EQ(Game().m_drawList1.size(), 11u);
    Game().RenderFrame(100);
    Frame f;
    Game().m_d3d.m_device->GetPresentedFrame(&f.pixels, &f.width, &f.height);
    ExpectGolden("buttons", Crop(f, {0, 0, 520, 200}));
}

TEST_F(DrawListTest, LeavingButtonFadesOnlyWithFadesOn) {
    struct Case {
        bool fadeOn;
        uint32_t changeEnd;
        std::vector<int> textures;  // pictures added, labels as -1
        int hoverAlpha;
    } cases[] = {{true, 130, {3, -1}, 256},         // just left: all hover
                 {true, 115, {1, -1, 3, -1}, 128},  // half-way
                 {true, 100, {1, -1}, 0},           // done
                 {false, 130, {1, -1}, 0}};         // fast effects: no fade
    for (const Case& c : cases) {
        Game().m_builtFrame = 100;
        Game().m_buttonFadeOn = c.fadeOn;
        Game().m_drawList1.clear();
        ButtonItem b = MakeButton(kButtonLeaving, 0, 0, "x");
        b.changeEnd = c.changeEnd;
        Game().AddButtonDrawItem(b);
        std::vector<int> textures;
        for (const DrawItem& item : Game().m_drawList1) {
            // Labels are recorded as -1 so the order of pictures and text items can be compared as
            // one list.
            textures.push_back(item.kind == kSpriteText ? -1 : item.texture);
            if (item.kind == kSpritePicture && item.texture == 3) {
                EXPECT_EQ(item.alpha, c.hoverAlpha);
            }
        }
        EXPECT_EQ(textures, c.textures) << c.changeEnd;
    }
}

// "&k;" in the text is drawn as a full-width space, with the picture named k from the spchara
// registry placed there and tinted with the item's colour. The expected frame draws those two
// parts by hand.
TEST_F(DrawListTest, InlinePicturesInTextItems) {
    CreateFonts(false);
    CSPChara& registry = Game().m_spChara;
    // The registry reads its pictures from this archive, which holds one 20 by 20 picture.
    registry.m_archiveName = graphics_test::WriteArchive(
        m_dir, "spchara.fpk",
        {{"K.kg", graphics_test::EncodeKgPicture(graphics_test::MakePicture(20, 20), 20, 20)}});
    registry.Load(&Game().m_d3d);

    // Both frames go through the same begin, clear, present and read-back steps, so only the body
    // differs.
    auto render = [&](auto body) {
        EXPECT_TRUE(Game().m_d3d.BeginScene());
        Game().m_d3d.Clear();
        body();
        Game().m_d3d.EndScene();
        Game().m_d3d.Present();
        Frame f;
        Game().m_d3d.m_device->GetPresentedFrame(&f.pixels, &f.width, &f.height);
        return f;
    };
    auto textItem = [&](const char* text) {
        DrawItem item;
        item.valid = 1;
        item.kind = kSpriteText;
        item.texture = 2;  // 28 pixels
        item.x = 100;
        item.y = 50;
        item.red = 255;
        item.green = 200;
        item.blue = 100;
        item.alpha = 255;
        item.text = text;
        return item;
    };
    FontHolder& font = Game().m_fonts[2];
    CDD9Texture* picture = registry.Find("k");

    Game().m_drawList1 = {textItem("ab&k;cd")};
    Frame drawn = render([&] { Game().DrawDrawList(1); });
    Frame expected = render([&] {
        font.DrawText("ab　cd"_sj, -1, 100, 50);
        picture->SetTint(255);
        picture->SetTintColor(255, 200, 100);
        // The picture fills a 28-pixel square at x 128 on the item's row, 28 pixels past the
        // item's x.
        RECT to = {128, 50, 156, 78};
        picture->Draw(&to, nullptr, true);
    });
    graphics_test::ExpectSameFrame(drawn, expected);

    // Without the closing ";" the rest is not drawn; lists other than 0 and 1 draw nothing.
    Game().m_drawList1 = {textItem("ab&kcd")};
    drawn = render([&] {
        Game().DrawDrawList(1);
        Game().DrawDrawList(2);
    });
    // The expected frame has only the text before the "&" and no picture.
    expected = render([&] { font.DrawText("ab　"_sj, -1, 100, 50); });
    graphics_test::ExpectSameFrame(drawn, expected);
}
