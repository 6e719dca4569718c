#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "Strings.h"
#include "engine/Cp932Literal.h"

using frame_test::Frame;

namespace {

constexpr RECT kWindowArea = {0, 480, 1280, 720};

// The window picture sheet: a soft pattern, so that every part drawn from it shows where it
// came from.
std::vector<uint32_t> MakeSheet(int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t r = static_cast<uint32_t>(x * 255 / (w - 1));
            uint32_t g = static_cast<uint32_t>(y * 255 / (h - 1));
            uint32_t b = ((x / 16 + y / 16) % 2) ? 180u : 90u;
            p[static_cast<size_t>(y) * w + x] = 0xE0000000u | r << 16 | g << 8 | b;
        }
    }
    return p;
}

class MessageWindowTest : public frame_test::FrameTest {
protected:
    MessageWindowTest() {
        CreateBackground();
        LoadTexture(5, MakeSheet(1024, 1024), 1024, 1024);
        LoadTexture(44, graphics_test::MakePicture(199, 234), 199, 234);
        CSPChara& registry = Game().m_spChara;
        registry.m_archiveName = graphics_test::WriteArchive(
            m_dir, "spchara.fpk",
            {{"heart.kg",
              graphics_test::EncodeKgPicture(graphics_test::MakePicture(24, 24), 24, 24)}});
        registry.Load(&Game().m_d3d);

        CTessera& g = Game();
        g.m_sysData.windowOpacity = 85;
        g.m_sysData.fontEdge = 1;
        g.m_sysData.fontShadow = 1;
        g.m_sysData.showCount = 1;
        g.m_state.display.fcg = -1;
        g.ResetMessageWindowLayout();
        g.ClearMessage();
        MessageState& m = g.m_message;
        m.shown = 1;
        m.textColor = 0xFFFFFF;
        m.shadowColor = 0x0B0B38;
        m.edgeColor = 0x0B0B38;
        m.typedOut = 1;
        m.hoveredButton = -1;
        m.waitIconFrame = 99;  // no page-end icon unless a test asks for one
    }

    void SetPage(std::vector<const char*> lines) {
        Game().m_message.rubyTags.clear();
        for (int i = 0; i < kPageLines; ++i) {
            Game().SetMessageLine(i, i < static_cast<int>(lines.size()) ? lines[i] : "");
        }
    }

    // The window's area of a frame drawn with the page.
    Frame Window() { return Crop(DrawFrame(1), kWindowArea); }

    std::vector<std::string> m_boxes;
    ErrorBoxHandler m_previousBox =
        SetErrorBoxHandler([this](const char* text, const char*) { m_boxes.push_back(text); });
    ~MessageWindowTest() override { SetErrorBoxHandler(m_previousBox); }
};

}  // namespace

// A spoken page with ruby, an inline picture, large and small text, the face, the counter and
// the page-end icon, in either font renderer.
TEST_F(MessageWindowTest, PageGolden) {
    for (bool d3dx : {false, true}) {
        CreateFonts(d3dx);
        CTessera& g = Game();
        g.SetSpeakerName("春香"_sj);
        SetPage({"[r:はる]春[/]の[r:ひ]日[/]、&heart;が咲いた。"_sj,
                 "$L大きな$M文字と$S小さな文字 mixed text"_sj, "最後の行$C$Lです"_sj});
        g.m_message.waitIconFrame = 14;
        g.m_state.display.fcg = 1;
        g.m_state.display.fcgParam = 3;
        g.m_run.autoMode = 1;
        ExpectGolden(d3dx ? "message_d3dx" : "message_glyphs", Window());
    }
}

TEST_F(MessageWindowTest, TypingCountsCharactersAndPictures) {
    CreateFonts(false);
    Game().m_message.frameShown = 0;
    SetPage({"&heart;あい"_sj});
    Frame all = Window();
    Game().m_message.typedOut = 0;
    Game().m_message.charsShown = 3;
    graphics_test::ExpectSameFrame(Window(), all);
    Game().m_message.charsShown = 2;
    Frame two = Window();
    EXPECT_NE(two, all);
    SetPage({"&heart;あ"_sj});
    Game().m_message.typedOut = 1;
    graphics_test::ExpectSameFrame(Window(), two);
}

TEST_F(MessageWindowTest, SmallerTextIsAlignedInALargeLine) {
    CreateFonts(false);
    Game().m_sysData.fontShadow = 0;
    Game().m_message.frameShown = 0;
    struct Case {
        const char* line;
        int offset;
    } cases[] = {{"$Uい$L"_sj, 0}, {"$Cい$L"_sj, 14}, {"$Dい$L"_sj, 28}, {"い"_sj, 0}};
    for (const Case& c : cases) {
        SetPage({c.line});
        Frame drawn = Window();
        Game().m_message.shown = 0;
        DrawFrame(1);  // the background alone, then the character by hand
        Game().m_message.shown = 1;
        FontHolder& font = Game().m_fonts[2];
        ASSERT_TRUE(Game().m_d3d.BeginScene());
        font.SetColor(0xFFFFFF);
        font.SetAlpha(255);
        font.SetOutlineColor(0x0B0B38);
        font.SetOutline(true, 3);
        font.DrawText("い"_sj, -1, 247, 554 + 17 + c.offset);
        Game().m_d3d.EndScene();
        Game().m_d3d.Present();
        Frame expected;
        Game().m_d3d.m_device->GetPresentedFrame(&expected.pixels, &expected.width,
                                                 &expected.height);
        graphics_test::ExpectSameFrame(drawn, Crop(expected, kWindowArea));
    }
}

TEST_F(MessageWindowTest, UnknownMarkupIsReportedOncePerPage) {
    CreateFonts(false);
    SetPage({"前$Xあと"_sj});
    // While the typing has not come past the code, it is not read.
    Game().m_message.typedOut = 0;
    Game().m_message.charsShown = 1;
    ++Game().m_frameCount;
    Game().BeginFrameRender();
    Game().WaitRenderIdle();
    ++Game().m_frameCount;
    Game().BeginFrameRender();
    Game().WaitRenderIdle();
    EXPECT_TRUE(m_boxes.empty());
    Game().m_message.typedOut = 1;
    Game().m_message.typeStart = 40;
    for (int tick = 0; tick < 5; ++tick) {
        ++Game().m_frameCount;
        Game().BeginFrameRender();
        Game().WaitRenderIdle();
    }
    EXPECT_EQ(m_boxes, Strings("未定義の制御文字を発見しました"_sj));
    Game().m_message.typeStart = 90;  // the next page
    for (int tick = 0; tick < 3; ++tick) {
        ++Game().m_frameCount;
        Game().BeginFrameRender();
        Game().WaitRenderIdle();
    }
    EXPECT_EQ(m_boxes.size(), 2u);
    // The rest of the line was drawn all the same.
    Frame withError = Window();
    SetPage({"前あと"_sj});
    graphics_test::ExpectSameFrame(Window(), withError);
}

// A window opacity stored far beyond its range comes out of loading as full and is drawn so,
// where the window's alpha, computed from it, would overflow.
TEST_F(MessageWindowTest, AStoredOpacityBeyondItsRangeDrawsAsFull) {
    CreateFonts(false);
    SetPage({"テキスト"_sj});
    CTessera& g = Game();
    g.m_sysData.windowOpacity = 100;
    const Frame full = Window();

    // Loading returns to the install folder: the folder the tests run in.
    g.m_settings.saveFolder = m_dir.Path().string().c_str();
    g.m_settings.installFolder = std::filesystem::current_path().string().c_str();
    g.m_settings.ddfTitle = "VARENTIOEX";
    g.m_settings.ddfMode = "RETAIN";
    SystemDataImage image;
    image.header = g.m_sysData;
    image.header.size = SystemDataHeader::kSize;
    strcpy(image.header.title, "VARENTIOEX");
    strcpy(image.header.mode, "RETAIN");
    image.header.windowOpacity = INT32_MAX;
    const std::vector<uint8_t> file = EncodeSystemData(image, 7);
    std::ofstream(ArchivePath("system.dat"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    ASSERT_TRUE(g.LoadSystemData());
    graphics_test::ExpectSameFrame(Window(), full);
}

TEST_F(MessageWindowTest, OpacityCounterAndHiddenFrame) {
    CreateFonts(false);
    SetPage({"テキスト"_sj});
    // Window opacity 100 gives 256, drawn as 255; counter values outside 1-10 draw nothing.
    Game().m_sysData.windowOpacity = 100;
    Game().m_state.display.fcgParam = 0;
    Frame noCounter = Window();
    Game().m_state.display.fcgParam = 11;
    graphics_test::ExpectSameFrame(Window(), noCounter);
    Game().m_state.display.fcgParam = 10;
    EXPECT_NE(Window(), noCounter);
    Game().m_sysData.windowOpacity = 150;
    Game().m_state.display.fcgParam = 0;
    graphics_test::ExpectSameFrame(Window(), noCounter);

    // Without the frame only the text (and page-end icon, face, counter) is drawn.
    Game().m_message.frameShown = 0;
    Frame textOnly = Window();
    SetPage({});
    Frame background = Window();
    EXPECT_NE(textOnly, background);
    Game().m_message.shown = 0;
    graphics_test::ExpectSameFrame(Window(), background);
}

// The hovered bar button's name plate comes from the sheet's row of the button's id: two ids
// show the same plate exactly when their rows are the same. The status button (10), the
// calendar slide (11, 12) and the save button (13) share row 0, so data made for that table
// names all of them there.
TEST_F(MessageWindowTest, TheHoveredButtonsNameComesFromTheRowOfItsId) {
    CreateFonts(false);
    SetPage({});
    constexpr int kRow[21] = {-1, 4, 2, 3, 10, 7,  9,  6,  8,  5, 0,
                              0,  0, 0, 1, 11, 14, 15, 16, 12, 13};
    std::vector<Frame> plates(21);
    for (int id = 1; id <= 20; ++id) {
        Game().m_message.hoveredButton = id;
        plates[id] = Crop(DrawFrame(1), RECT{341, 696, 541, 718});
    }
    for (int a = 1; a <= 20; ++a)
        for (int b = a + 1; b <= 20; ++b)
            EXPECT_EQ(plates[a] == plates[b], kRow[a] == kRow[b]) << a << " and " << b;
}
