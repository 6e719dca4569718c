/*
 * Tests the character picture viewer in two parts. The first is its definition-file parser and
 * message-length check, called directly. The second is the screen itself, ticked through
 * ScreenTest against archives written in SetUp. Conf builds the definition text with CRLF lines
 * and CP932 strings, and every picture has a distinct width, so a texture's width shows which file
 * was loaded. Each screen test first calls Open, which pushes the "Omake" button context and the
 * viewer stage and requires step 100 before the test clicks buttons or moves the pointer. TearDown
 * clears the dialog hook so a lambda capturing a finished test's locals is never called again.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DialogStandIn.h"
#include "ScopedEnv.h"
#include "ScreenFixture.h"
#include "Strings.h"
#include "engine/Cp932Literal.h"
#include "platform/MessageEditDialog.h"
#include "platform/input/InputState.h"
#include "screens/KGViewConf.h"
#include "script/SpriteSlot.h"

namespace {

// Character 0: size 0 with clothes sets of 2 and 3 expressions, sizes 1-3 with one clothes set of
// one expression each. Picture Pn.KG is 40 + n pixels wide in the tests of the screen.
std::string Conf() {
    // Sizes 1-3 of character 0 each hold one set with one picture: n = 6, 7, 8 gives P6.KG to
    // P8.KG, 46 to 48 pixels wide.
    std::string sizes;
    for (int n = 6; n <= 8; ++n)
        sizes +=
            "    {\r\n      {\r\n        P" + std::to_string(n) + ".KG\r\n      }\r\n    }\r\n";
    // The leading comment line must be skipped, and the tab after P1.KG starts a trailing comment
    // that is dropped from the file name.
    return "// the viewer's pictures\r\n"
           "CHAR\r\n{\r\n  {\r\n    {\r\n"
           "      {\r\n        P1.KG\tsmiling\r\n        P2.KG\r\n      }\r\n"
           "      {\r\n        P3.KG\r\n        P4.KG\r\n        P5.KG\r\n      }\r\n"
           "    }\r\n" +
           sizes +
           "  }\r\n}\r\n"
           "background\r\n{\r\nBG1.BMP\r\nBG2.BMP\r\n}\r\n"
           "face\r\n{\r\n{\r\nF1.KG\r\nF2.KG\r\n}\r\n{\r\n}\r\n{\r\nF3.KG\r\n}\r\n}\r\n"
           "name\r\n{\r\nユイ\r\n}\r\n"_sj;
}

TEST(KGViewConfTest, ReadsTheBlocksAndFillsTheGaps) {
    KGViewConf conf;
    ASSERT_TRUE(conf.Parse(Conf()));
    // Only one character is defined, yet three come back, so missing characters are filled with
    // defaults.
    ASSERT_EQ(conf.characters.size(), 3u);  // two default characters added
    EXPECT_EQ(conf.SizeCount(0), 4);
    EXPECT_EQ(conf.ClothesCount(0, 0), 2);
    EXPECT_EQ(conf.ExpressionCount(0, 0, 1), 3);
    EXPECT_EQ(*conf.Picture(0, 0, 0, 0), "P1.KG");  // the comment after the tab is dropped
    // A filled-in character points at KG010000.KG, the 30-pixel default picture the screen tests
    // rely on.
    EXPECT_EQ(*conf.Picture(1, 0, 0, 0), "KG010000.KG");
    EXPECT_EQ(conf.Picture(0, 0, 2, 0), nullptr);
    EXPECT_EQ(conf.Picture(-1, 0, 0, 0), nullptr);
    EXPECT_EQ(conf.backgrounds, (std::vector<std::string>{"BG1.BMP", "BG2.BMP"}));
    // The face block has three sets with the middle one empty; dropping it makes index 1 the F3
    // set.
    ASSERT_EQ(conf.faces.size(), 2u);  // the empty set is dropped
    EXPECT_EQ(conf.faces[1], std::vector<std::string>{"F3.KG"});
    EXPECT_EQ(conf.names, Strings("ユイ"_sj, "名無し太郎"_sj));

    // Parsing again into the same object replaces the earlier results rather than adding to them,
    // so each list falls back to its single default.
    ASSERT_TRUE(conf.Parse("// nothing but a comment\r\n"));
    EXPECT_EQ(conf.characters.size(), 3u);
    EXPECT_EQ(conf.backgrounds, std::vector<std::string>{"BG010000.BMP"});
    EXPECT_EQ(conf.faces, std::vector<std::vector<std::string>>{{"FG010000.KG"}});
    EXPECT_EQ(conf.names, Strings("名無し太郎"_sj));
}

TEST(KGViewConfTest, LinesOutOfPlaceMakeTheFileInvalid) {
    const char* const cases[] = {
        "picture.kg\r\n",                                 // data at the top level
        "{\r\n",                                          // a brace at the top level
        "background\r\n{\r\n{\r\nBG1.BMP\r\n}\r\n}\r\n",  // data at depth 2
        "char\r\n{\r\n{\r\nKG.KG\r\n}\r\n}\r\n",          // an expression at depth 2
        "name\r\n{\r\nA\r\n",                             // left open
        "name\r\n{\r\nface\r\n}\r\n",                     // a block name inside a block
        "background\r\n{\r\n}\r\n}\r\n",                  // closed once too often
    };
    // Every case must fail, and a failed parse leaves the object with no characters and no names.
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        KGViewConf conf;
        EXPECT_FALSE(conf.Parse(text));
        EXPECT_TRUE(conf.characters.empty() && conf.names.empty());
    }
}

TEST(KGViewConfTest, MessageFitsThreeLinesOf56Bytes) {
    const std::string line56(56, 'a');
    EXPECT_TRUE(IsKGViewMessageValid(""));
    // Three lines of exactly 56 bytes pass; 57 bytes on one line, or a fourth line, fails.
    EXPECT_TRUE(IsKGViewMessageValid(line56 + "\r\n" + line56 + "\r\n" + line56));
    EXPECT_FALSE(IsKGViewMessageValid(line56 + "a"));
    EXPECT_FALSE(IsKGViewMessageValid("a\r\nb\r\nc\r\nd"));
}

class KGViewTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The hint text's '$' is where a hint is split into two displayed lines.
        Archive("data.fpk",
                {{"kgv.conf", Text(Conf())},
                 {"hint.txt", Text("kgvExit=ゲームを終了$します\r\nkgvSize=大きさ\r\n"_sj)}});
        Entries kg{{"KG010000.KG", Kg(30, 60, 0xffffffff)}};
        // Pn.KG is 40 + n wide, so P1 gives 41 and P5 gives 45; the width identifies the picture.
        for (int n = 1; n <= 8; ++n)
            kg.emplace_back("P" + std::to_string(n) + ".KG", Kg(40 + n, 100, 0xffffffff));
        Archive("kg.fpk", kg);
        Archive("cg.fpk", {{"BG1.BMP", Png(32, 18, 0xff204060)}, {"BG2.BMP", Png(16, 9, 0xff)}});
        Archive("fcg.fpk", {{"F1.KG", Kg(11, 8, 0xffffffff)},
                            {"F2.KG", Kg(12, 8, 0xffffffff)},
                            {"F3.KG", Kg(13, 8, 0xffffffff)}});
        Archive("chip.fpk", {{"kgbase.kg", Kg(64, 64, 0x80ffffff)},
                             {"kgchip.kg", Kg(64, 64, 0xffffffff)},
                             {"kgwatermark.kg", Kg(64, 64, 0x80ffffff)}});
        m_game->m_state.stage = kStageTitle;
        m_game->m_state.step[kStageTitle] = 750;
        m_game->m_sysData.windowOpacity = 50;
    }
    void TearDown() override {
        platform::SetMessageEditDialogHookForTest({});
        ScreenTest::TearDown();
    }
    void Open() {
        m_game->m_buttons.Push("Omake");
        m_game->PushStage(kStageKGView);
        Tick();
        ASSERT_EQ(Step(kStageKGView), 100);
    }
    // Textures 21-23 hold the pictures of character slots 0-2.
    int CharaWidth(int k) { return m_game->m_textures[21 + k].m_width; }
    // The layer-0 sprite of a character picture (texture 21-23) that is shown.
    const SpriteSlot* Chara(int k) {
        for (const SpriteSlot& s : m_game->m_layer0)
            if (s.used && s.texture == 21 + k) return &s;
        return nullptr;
    }
    // Collects the non-empty text sprites of layer 1, where hints and the message window's lines
    // appear.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const SpriteSlot& s : m_game->m_layer1)
            if (s.used && s.kind == kSpriteText && !s.text.IsEmpty())
                texts.push_back(s.text.GetString());
        return texts;
    }
};

TEST_F(KGViewTest, OpensWithItsButtonsAndDefaultCharacters) {
    CTessera& g = *m_game;
    Open();
    EXPECT_EQ(TopContext(), "KGView");
    EXPECT_EQ(ButtonIds().size(), 31u);
    EXPECT_EQ(CharaWidth(0), 41);  // P1.KG
    // Slots 1 and 2 show the filled-in characters, so they load the 30-pixel KG010000.KG.
    EXPECT_EQ(CharaWidth(1), 30);  // the default character
    EXPECT_EQ(CharaWidth(2), 30);
    // Texture 44 holds the face; F1.KG is 11 wide.
    EXPECT_EQ(g.m_textures[44].m_width, 11);
    EXPECT_EQ(g.m_state.display.bgm, 1);
    ASSERT_NE(Chara(1), nullptr);
    EXPECT_EQ(Chara(1)->alphaFrom, 0);  // slots not in use are not seen

    // Hints follow the pointer, in two lines at the '$'.
    g.m_mouseX = 600;
    g.m_mouseY = 20;
    // With the pointer at (600, 20), the kgvExit hint is shown, split at its '$'.
    Tick();
    EXPECT_EQ(Texts(), Strings("ゲームを終了"_sj, "します"_sj));
}

TEST_F(KGViewTest, SteppingClampsEachLevelAndTheLowerOnes) {
    CTessera& g = *m_game;
    Open();
    ClickButton(16);  // +1 expression: the slot is not in use yet
    EXPECT_EQ(CharaWidth(0), 41);
    ClickButton(33);  // slot 0 in use
    ClickButton(15);  // clothes 1
    // Clothes set 1 starts at its first expression, P3.KG (40 + 3 = 43 wide); expression +10
    // clamps to its third, P5.KG (45).
    EXPECT_EQ(CharaWidth(0), 43);
    ClickButton(28);  // expression +10: the last one
    EXPECT_EQ(CharaWidth(0), 45);
    ClickButton(13);  // size 1: clothes and expression clamped to its single set
    EXPECT_EQ(CharaWidth(0), 46);
    ClickButton(25);  // size +10: the last size
    EXPECT_EQ(CharaWidth(0), 48);
    ClickButton(19);  // -10 from 3 gives 0; clothes and expression stay 0
    EXPECT_EQ(CharaWidth(0), 41);
    ClickButton(29);  // background: the last one
    EXPECT_STREQ(g.m_surfaces[0].m_fileName, "BG2.BMP");
    ClickButton(18);
    // Two steps from F1.KG stop at F2.KG, 12 wide.
    ClickButton(18);  // face: past the end stays on the last
    EXPECT_EQ(g.m_textures[44].m_width, 12);

    // Another slot becomes current and in use, on top; the others are darkened.
    ClickButton(34);
    ASSERT_NE(Chara(1), nullptr);
    EXPECT_EQ(Chara(1)->alphaFrom, 255);
    // The current slot keeps tint 0, while the other slot in use gets tint 128.
    EXPECT_EQ(Chara(1)->tintFrom, 0);
    EXPECT_EQ(Chara(0)->tintFrom, 128);
    ClickButton(34);  // the current slot again: out of use
    EXPECT_EQ(Chara(1)->alphaFrom, 0);
}

TEST_F(KGViewTest, DragKeepsTheCharacterOnTheBottomEdge) {
    CTessera& g = *m_game;
    Open();
    ClickButton(33);
    g.m_mouseX = 640;
    g.m_mouseY = 600;
    Tick();
    Tick(kInputLeftButton);
    ASSERT_EQ(Step(kStageKGView), 300);
    g.m_mouseX = 700;
    // The expected positions keep the terms they are derived from: the pointer's 60-pixel move and
    // half of P1.KG's 41-pixel width.
    g.m_mouseY = 100;  // far up: the bottom stays at the screen's bottom
    Tick(kInputLeftButton);
    EXPECT_EQ(Chara(0)->xFrom, 640 + 60 - 41 / 2);
    EXPECT_EQ(Chara(0)->yFrom, 720 - 100);
    g.m_mouseX = 5000;
    g.m_mouseY = 5000;
    Tick(kInputLeftButton);
    EXPECT_EQ(Chara(0)->xFrom, 1280 + 41 / 2 - 41 / 2);
    EXPECT_EQ(Chara(0)->yFrom, 720 + 100 - 100);
    // Releasing the button ends the drag and returns the screen to step 100.
    Tick();
    EXPECT_EQ(Step(kStageKGView), 100);
}

TEST_F(KGViewTest, MessageDialogRefusesLongTextAndShowsTheWindow) {
    CTessera& g = *m_game;
    Open();
    // The hook answers in turn: a four-line text, which is refused, then a two-line text that
    // fits.
    std::vector<std::string> answers = Strings("1\n2\n3\n4", "とても\r\n短い"_sj);
    size_t shown = 0;
    platform::SetMessageEditDialogHookForTest([&](platform::MessageEditFields& f) {
        EXPECT_EQ(f.names, Strings("ユイ"_sj, "名無し太郎"_sj));
        f.text = answers[shown++];
        // Speaker 1 is the default name, and its face set 1 begins with F3.KG, 13 wide.
        f.selected = 1;
        return true;
    });
    ClickButton(31);
    EXPECT_EQ(shown, 2u);  // shown again after the refusal
    ASSERT_EQ(m_messageBoxes.size(), 1u);
    EXPECT_EQ(m_messageBoxes[0], "入力エラー|文字数がオーバーしています"_sj);
    EXPECT_EQ(g.m_textures[44].m_width, 13);  // the new speaker's first face
    ClickButton(32);                          // the window on
    const std::vector<std::string> texts = Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "名無し太郎"_sj), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "とても"_sj), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "短い"_sj), texts.end());

    // A hook returning false acts as a cancelled dialog.
    platform::SetMessageEditDialogHookForTest([](platform::MessageEditFields&) { return false; });
    ClickButton(31);  // cancelled: nothing changes
    EXPECT_EQ(g.m_textures[44].m_width, 13);
}

TEST_F(KGViewTest, PhotoIsWrittenWithTheWatermarkAndThePanelComesBack) {
    CTessera& g = *m_game;
    ScopedEnv home("HOME", m_root + "/home");
    // HOME is redirected so the photo lands under the test root, in Documents.
    ScopedEnv path("PATH", m_root);  // no dialog program: the proposed name is taken
    std::filesystem::create_directories(m_root + "/home");
    Open();
    ClickButton(5);
    // For one tick (step 400), the buttons are disabled, the watermark (texture 19) is shown and
    // the panel (texture 14) is hidden.
    EXPECT_EQ(Step(kStageKGView), 400);
    EXPECT_FALSE(g.m_buttons.IsEnabled());
    int watermarks = 0;
    for (const SpriteSlot& s : g.m_layer1) watermarks += s.used && s.texture == 19;
    EXPECT_EQ(watermarks, 1);
    for (const SpriteSlot& s : g.m_layer1) EXPECT_FALSE(s.used && s.texture == 14);  // no panel
    Tick();
    EXPECT_EQ(Step(kStageKGView), 100);
    EXPECT_TRUE(g.m_buttons.IsEnabled());
    std::vector<std::string> photos;
    for (const auto& e : std::filesystem::directory_iterator(m_root + "/home/Documents"))
        photos.push_back(e.path().filename().string());
    ASSERT_EQ(photos.size(), 1u);
    // rfind at position 0 checks that the file name starts with the proposed prefix.
    EXPECT_EQ(photos[0].rfind("VARENTIO2_(", 0), 0u);
    EXPECT_GT(std::filesystem::file_size(m_root + "/home/Documents/" + photos[0]), 0u);
    for (const SpriteSlot& s : g.m_layer1) EXPECT_FALSE(s.used && s.texture == 19);
}

// The player's locale is C: the dialog program is asked all the same, and the photo goes where
// the player chose.
TEST_F(KGViewTest, PhotoGoesToTheChosenFileUnderTheCLocale) {
    ScopedEnv home("HOME", m_root + "/home");
    // Unsetting LC_ALL and LC_CTYPE leaves LANG=C as the locale in force.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv ctype("LC_CTYPE", nullptr);
    ScopedEnv lang("LANG", "C");
    const DialogStandIn dialogs(m_root + "/dialog");
    dialogs.Install("zenity");
    ScopedEnv path("PATH", dialogs.Bin());
    std::filesystem::create_directories(m_root + "/home");
    const std::string chosen = m_root + "/home/chosen.png";
    dialogs.Answer(1, chosen);
    Open();
    ClickButton(5);
    Tick();
    std::ifstream photo(chosen, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(photo)), {});
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");  // a JPEG picture
    EXPECT_TRUE(std::filesystem::is_empty(m_root + "/home/Documents"));
    // The proposed name under Documents is still passed to the dialog through its --filename
    // argument.
    EXPECT_NE(dialogs.TakeArgs().find("--filename=" + m_root + "/home/Documents/VARENTIO2_("),
              std::string::npos);
}

TEST_F(KGViewTest, PanelHidesAndComesBackWithTheRightButton) {
    CTessera& g = *m_game;
    Open();
    Press(kInputRightButton);
    // The right button hides the panel (step 500, buttons disabled), and a second press brings it
    // back.
    EXPECT_EQ(Step(kStageKGView), 500);
    EXPECT_FALSE(g.m_buttons.IsEnabled());
    Press(kInputRightButton);
    EXPECT_EQ(Step(kStageKGView), 100);
    EXPECT_TRUE(g.m_buttons.IsEnabled());
}

TEST_F(KGViewTest, DefaultResetsTheSlotAndShiftResetsEverything) {
    CTessera& g = *m_game;
    Open();
    ClickButton(33);
    ClickButton(13);
    ClickButton(17);  // background 2
    ClickButton(6);
    // Default puts slot 0 back to P1.KG and out of use.
    EXPECT_EQ(CharaWidth(0), 41);
    EXPECT_EQ(Chara(0)->alphaFrom, 0);
    EXPECT_STREQ(g.m_surfaces[0].m_fileName, "BG2.BMP");  // the background stays

    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
    // The shift key goes through the platform input layer as real SDL events.
    platform::input::OnSdlEvent(down);
    ClickButton(6);
    // Left shift is released again after the click, so it is not held in later tests.
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    platform::input::OnSdlEvent(up);
    EXPECT_STREQ(g.m_surfaces[0].m_fileName, "BG1.BMP");
}

TEST_F(KGViewTest, LeavingReleasesItsPicturesAndReturns) {
    CTessera& g = *m_game;
    Open();
    ClickButton(3);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(TopContext(), "Omake");
    // Leaving releases the viewer's textures, so their widths read 0.
    EXPECT_EQ(g.m_textures[21].m_width, 0);
    EXPECT_EQ(g.m_textures[8].m_width, 0);

    // With this confirmation switch set, button 2 goes to the title without asking.
    g.m_sysData.noConfirm[6] = 1;
    g.m_buttons.PopToRoot();
    Open();
    ClickButton(2);  // to the title without the question
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
    EXPECT_EQ(Step(kStageTitle), 0);
    EXPECT_EQ(g.m_state.display.bgm, -1);
}

TEST_F(KGViewTest, WithoutItsDefinitionFileTheViewerGoesBackToTheTitle) {
    CTessera& g = *m_game;
    // A bare line at the top level makes the file invalid.
    Archive("data.fpk", {{"kgv.conf", Text("nonsense\r\n")}});
    m_game->m_buttons.Push("Omake");
    g.PushStage(kStageKGView);
    Tick();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("定義ファイルの読み込みが失敗しました"_sj), std::string::npos);
    // After the error box, the next tick returns to the title.
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageTitle);
}

}  // namespace
