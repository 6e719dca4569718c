// A tour of the demo game for a person to look at: every screen the demo has, reached the way a
// player reaches it (the logo, the title, a message page, the backlog, save and load with the
// query, the four configuration pages, the choice and a quick save asked from it, the ending's date
// change, picture insert and cut-in, every extra, the tutorial with its status screen, map and
// right-click menu, the appended scenarios and the initialise menu). Each screen is kept as one PNG
// under build/tests/tour/ and checked at a few pixels that only that screen shows there.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "DemoPlayFixture.h"
#include "core/ButtonSets.h"
#include "core/InputMask.h"
#include "engine/CFPK.h"
#include "engine/Cp932Literal.h"
#include "platform/Text.h"
#include "platform/image/PngIO.h"

namespace {

namespace fs = std::filesystem;

// A point of the 1280 x 720 picture and the colour the screen shows there (0xRRGGBB).
struct Probe {
    int x, y;
    uint32_t colour;
};

bool Near(uint32_t colour, uint32_t expected, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>(colour >> shift & 0xFF);
        const int b = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

class DemoTourTest : public DemoPlayTest {
protected:
    static constexpr int kTolerance = 12;

    // The screen shown now, kept as <name>.png and checked at the probes.
    void Keep(const std::string& name, std::initializer_list<Probe> probes) {
        const std::vector<uint32_t> frame = PresentedFrame();
        const fs::path dir = VX_TOUR_DIR;
        fs::create_directories(dir);
        EXPECT_TRUE(WritePng((dir / (name + ".png")).string(), frame.data(), 1280, 720, false))
            << name;
        for (const Probe& p : probes) {
            const uint32_t seen = frame[static_cast<size_t>(p.y) * 1280 + p.x] & 0xFFFFFF;
            EXPECT_TRUE(Near(seen, p.colour, kTolerance))
                << name << " at " << p.x << "," << p.y << ": " << std::hex << seen << " not "
                << p.colour;
        }
        m_kept.push_back(name);
    }

    // Until the stage waits at its input step, then a little longer for fades to end.
    void Settle(int32_t stage, int32_t step, int settleTicks = kSettleTicks) {
        ASSERT_TRUE(RunUntil([&] { return Stage() == stage && Step(stage) == step; }))
            << "stage " << Stage() << " step " << Step(Stage()) << ", waiting for " << stage << "/"
            << step;
        Ticks(settleTicks);
    }
    void SettlePage() { Settle(kStageAdv, kAdvStepInput); }
    void NextPage() {
        Click(640, 300);
        Tick();
    }
    void BackToExtras() { Settle(kStageTitle, kExtrasInputStep); }
    void OpenExtra(int id, int32_t stage, int32_t step = kScreenInputStep, int settle = 90) {
        ClickButton(id);
        Settle(stage, step, settle);
    }

    static constexpr int32_t kTitleMainStep = 110;
    static constexpr int32_t kExtrasInputStep = 210;
    static constexpr int32_t kInitInputStep = 310;
    static constexpr int32_t kScreenInputStep = 100;
    static constexpr int32_t kConfigPageInputStep = 150;  // + 100 for each page
    static constexpr int32_t kPopupInputStep = 200;

    std::vector<std::string> m_kept;
};

TEST_F(DemoTourTest, EveryScreenOfTheDemo) {
    FreshInstall();
    StartGame();
    ASSERT_FALSE(HasFailure());
    CTessera& g = *m_game;

    ASSERT_TRUE(RunToStage(kStageLogo, 5));
    // The logo shows 20 ticks in and fades in from the white screen over 40 more.
    Ticks(kSettleTicks + 40);
    // White with the pink ring
    Keep("01-logo", {{100, 100, 0xFFFFFF}, {715, 300, 0xF06080}, {640, 300, 0xFFFFFF}});
    ASSERT_NO_FATAL_FAILURE(Settle(kStageTitle, kTitleMainStep));
    // The pink ring on the pale gradient
    Keep("02-title", {{20, 10, 0xFCE4EC}, {1170, 180, 0xF8BBD0}, {1040, 180, 0xFCE4EC}});

    // A new game: the first page, then a few pages on and the backlog.
    ASSERT_NO_FATAL_FAILURE(ClickButton(1));
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    // The classroom sky and the tinted message window
    Keep("03-message", {{20, 20, 0x82C9F0}, {10, 560, 0xA98456}});
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(NextPage());
        ASSERT_NO_FATAL_FAILURE(SettlePage());
    }
    // ユイ's hair and アオイ's tie above the window
    Keep("04-message-voiced", {{400, 200, 0x8D4E2A}, {800, 500, 0x1565C0}, {10, 560, 0xA98456}});
    ASSERT_NO_FATAL_FAILURE(HoverButton(13));
    Ticks(5);
    // The hovered bar button's name plate
    Keep("05-message-bar-hint", {{350, 706, 0x43478A}, {10, 560, 0xA98456}});
    PressKey(SDL_SCANCODE_UP);
    ASSERT_NO_FATAL_FAILURE(Settle(kStageBacklog, kScreenInputStep));
    // The dark base and the top row's plate
    Keep("06-backlog", {{50, 300, 0x101830}, {600, 45, 0x3D4357}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(SettlePage());

    // Save into the first slot, with its query; the slot's preview; the load screen.
    ASSERT_NO_FATAL_FAILURE(ClickButton(13));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageSaveLoad, kScreenInputStep));
    // The bars, the current page's tab and the list panel
    Keep("07-save",
         {{20, 20, 0x3F51B5}, {20, 700, 0x303F9F}, {520, 30, 0xFE397D}, {1030, 120, 0xEAECF7}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(33));
    ASSERT_TRUE(WaitForQuery());
    // The question box over the dimmed screen
    Keep("08-query", {{640, 220, 0x303862}, {20, 20, 0x1F285A}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(1));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageSaveLoad, kScreenInputStep));
    MoveTo(640, 360);  // off the list, and back onto the row just saved
    Tick();
    ASSERT_NO_FATAL_FAILURE(HoverButton(33));
    Ticks(5);
    // The thumbnail's sky, with the mode title and the slot frame over it
    Keep("09-save-preview", {{20, 400, 0xD0EAF7}, {40, 30, 0x3F51B5}, {1240, 140, 0xEAEDF8}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(5));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageSaveLoad, kScreenInputStep));
    // The bars, the list panel and the saved row's morning mark
    Keep("10-load",
         {{40, 30, 0x3F51B5}, {20, 700, 0x303F9F}, {1030, 300, 0xE7E9F6}, {830, 120, 0xF69E5B}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(SettlePage());

    // The configuration: the text page opens first, then the others by their tabs.
    PressKey(SDL_SCANCODE_F9);
    ASSERT_NO_FATAL_FAILURE(Settle(kStageConfig, kConfigPageInputStep + 100));
    // No text tab, and the sample window
    Keep("11-config-text", {{20, 20, 0x00796B}, {906, 35, 0x00796B}, {250, 560, 0x44595D}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(1));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageConfig, kConfigPageInputStep));
    // No general tab, and the chosen window mode
    Keep("12-config-general", {{770, 35, 0x00796B}, {906, 35, 0xFAFDFD}, {480, 120, 0xF96739}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(3));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageConfig, kConfigPageInputStep + 200));
    // No sound tab, and a character slider's value plate
    Keep("13-config-sound", {{1042, 35, 0x00796B}, {1178, 35, 0xFAFDFD}, {1212, 116, 0xFFFFFF}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(4));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageConfig, kConfigPageInputStep + 300));
    // No key tab
    Keep("14-config-keys", {{1178, 35, 0x00796B}, {1042, 35, 0xFAFDFD}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(SettlePage());

    // The choice, the library branch and the shared ending.
    for (int page = 0; page < 10 && Stage() == kStageAdv; ++page) {
        ASSERT_NO_FATAL_FAILURE(NextPage());
        ASSERT_TRUE(WaitForPage());
    }
    ASSERT_TRUE(RunUntil([&] { return Stage() == kStageSelect && HasButton(20); }));
    Ticks(kSettleTicks);
    // The two dark choice plates
    Keep("15-choice", {{260, 70, 0x474170}, {260, 140, 0x49416E}});
    // A quick save asked from the choice: the question over the choice as it stood, dimmed.
    PressKey(SDL_SCANCODE_F3);
    ASSERT_TRUE(WaitForQuery());
    Keep("15-choice-quick-save", {{260, 70, 0x232038}, {640, 220, 0x303862}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(2));
    ASSERT_TRUE(RunUntil([&] { return Stage() == kStageSelect && HasButton(20); }));
    ASSERT_NO_FATAL_FAILURE(ClickButton(20));
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    // The library and アオイ
    Keep("16-branch", {{20, 20, 0x593E2A}, {45, 100, 0x3A2818}, {800, 500, 0x1565C0}});
    bool dateSeen = false, insertSeen = false, cutInSeen = false;
    for (int page = 0; page < 40 && Stage() != kStageTitle; ++page) {
        ASSERT_TRUE(RunToEndingStop(cutInSeen));
        if (Stage() == kStageDateChange) {
            Ticks(kDateFadeTicks);
            // The calendar's red band, its left edge clear of the decoration, and the decoration
            Keep("17-date-change",
                 {{900, 268, 0xE57373}, {682, 300, 0xE57373}, {300, 200, 0xC8EAED}});
            dateSeen = true;
            Click(640, 300);
            continue;
        }
        if (Stage() != kStageAdv) break;
        if (Step(kStageAdv) == kAdvStepCutIn) {
            Ticks(kCutInTicks);
            // The banners and ユイ's hair
            Keep("19-cut-in", {{140, 53, 0xFFFFFF}, {1000, 200, 0xF18FAF}, {640, 300, 0x8D4E2A}});
            cutInSeen = true;
            continue;
        }
        Ticks(kSettleTicks);
        if (g.m_message.pictureInsertShown && !insertSeen) {
            // The photograph's border and sky over the classroom
            Keep("18-picture-insert",
                 {{405, 115, 0xFAFAFA}, {640, 130, 0xB4E5FB}, {20, 20, 0x82C9F0}});
            insertSeen = true;
        }
        ASSERT_NO_FATAL_FAILURE(NextPage());
    }
    EXPECT_TRUE(dateSeen && insertSeen && cutInSeen);

    // The title again, with the extras open.
    ASSERT_NO_FATAL_FAILURE(Settle(kStageTitle, kTitleMainStep));
    ASSERT_NO_FATAL_FAILURE(ClickButton(5));
    ASSERT_NO_FATAL_FAILURE(BackToExtras());
    // The extras buttons above the row
    Keep("20-extras", {{20, 10, 0xFCE4EC}, {46, 560, 0x9575CD}});
    ASSERT_NO_FATAL_FAILURE(OpenExtra(1, kStageCGMode));
    // The gallery's bars and ユイ's tab chosen; her portrait ends above the bottom bar
    Keep("21-cg-gallery",
         {{20, 20, 0xAB47BC}, {20, 700, 0x8E24AA}, {100, 120, 0xFC2C74}, {160, 700, 0x8E24AA}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(BackToExtras());
    ASSERT_NO_FATAL_FAILURE(OpenExtra(2, kStageReminiscence));
    // The reminiscence's bar and ユイ's tab chosen; her portrait ends above the bottom bar
    Keep("22-reminiscence", {{20, 20, 0x5C6BC0}, {100, 120, 0xFC2C74}, {160, 700, 0x3949AB}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(2));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageReminiscence, kScreenInputStep, 90));
    // The library scene under アオイ's tab
    Keep("23-reminiscence-aoi", {{20, 20, 0x5C6BC0}, {500, 130, 0x543A28}, {40, 165, 0xFD3379}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(BackToExtras());
    ASSERT_NO_FATAL_FAILURE(OpenExtra(3, kStageSong));
    // The track list and the player panel
    Keep("24-music", {{20, 20, 0x12124A}, {45, 95, 0xC989D4}, {900, 200, 0x392097}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(BackToExtras());
    ASSERT_NO_FATAL_FAILURE(OpenExtra(4, kStageKGView));
    // The panel's frame
    Keep("25-character-viewer", {{1, 200, 0x9575CD}, {20, 480, 0xE3F2F9}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(3));
    ASSERT_NO_FATAL_FAILURE(BackToExtras());
    ASSERT_NO_FATAL_FAILURE(OpenExtra(5, kStageVoiceMessage));
    // ユイ's face and dress; the back plate on the quit plate's line, nothing above it
    Keep("26-voice-messages", {{20, 20, 0xFFF8E0},
                               {640, 240, 0xFFE0C8},
                               {600, 400, 0xF38BAF},
                               {1197, 680, 0xFFB74D},
                               {1255, 650, 0xFFE3B7}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(BackToExtras());
    ASSERT_NO_FATAL_FAILURE(OpenExtra(6, kStageEndList));
    // The locked bar and the library picture
    Keep("27-ending-list", {{210, 195, 0x90979A}, {900, 300, 0x4F3726}, {20, 20, 0x263238}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(BackToExtras());
    ASSERT_NO_FATAL_FAILURE(OpenExtra(11, kStageAppendScenario));
    // The panels' frames and the back button below the third
    Keep("28-append", {{37, 300, 0x8D6E63}, {564, 300, 0x8D6E63}, {676, 570, 0x7986CB}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(BackToExtras());

    // The tutorial: its list, the status screen, the map with its menu, an arrival.
    ASSERT_NO_FATAL_FAILURE(OpenExtra(7, kStageTutorial));
    // The locked chapters and the button corner
    Keep("29-tutorial", {{640, 240, 0xFFB74D}, {1169, 679, 0xE9661E}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(12));
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    // The status button on the bar
    Keep("30-tutorial-status-button", {{1122, 700, 0x4A148C}, {20, 20, 0x82C9F0}});
    ASSERT_NO_FATAL_FAILURE(HoverButton(10));
    Ticks(5);
    // Its name plate, the row it shares with the save button
    Keep("30-tutorial-status-button-hint", {{350, 706, 0x43478A}, {20, 20, 0x82C9F0}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(10));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageStatus, kScreenInputStep, 60));
    // The tab band, the chosen tab, the back button and an eye of ユウ's portrait
    Keep("31-status",
         {{20, 60, 0x90CAF9}, {310, 60, 0xFD2F76}, {1230, 680, 0x0D47A1}, {161, 211, 0x4E342E}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    ASSERT_NO_FATAL_FAILURE(NextPage());
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    ASSERT_NO_FATAL_FAILURE(NextPage());
    ASSERT_NO_FATAL_FAILURE(Settle(kStageTutorial, kScreenInputStep));
    ASSERT_NO_FATAL_FAILURE(ClickButton(13));
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    ASSERT_NO_FATAL_FAILURE(NextPage());
    ASSERT_NO_FATAL_FAILURE(Settle(kStageMap, kScreenInputStep));
    // The roads and the station
    Keep("32-map", {{20, 20, 0xC7E6C8}, {500, 200, 0xA1887F}, {640, 60, 0xCFD8DC}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(Settle(kStagePopup, kPopupInputStep));
    // The menu buttons over the map, their right edges whole on the screen
    Keep("33-right-click-menu",
         {{20, 20, 0xC7E6C8}, {1120, 300, 0x9575CD}, {1200, 292, 0x9575CD}, {1278, 312, 0x9575CD}});
    RightClick();
    ASSERT_NO_FATAL_FAILURE(Settle(kStageMap, kScreenInputStep));
    ASSERT_NO_FATAL_FAILURE(ClickButton(5));
    ASSERT_TRUE(WaitForQuery());
    ASSERT_NO_FATAL_FAILURE(ClickButton(1));
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    // The park
    Keep("34-tutorial-arrival", {{112, 230, 0x43A047}, {20, 20, 0x92D4F4}, {640, 487, 0x8D6E63}});
    ASSERT_NO_FATAL_FAILURE(NextPage());
    ASSERT_NO_FATAL_FAILURE(Settle(kStageTutorial, kScreenInputStep));
    ASSERT_NO_FATAL_FAILURE(ClickButton(14));
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    // The library behind the summary
    Keep("35-tutorial-summary", {{20, 20, 0x593E2A}, {45, 100, 0x3A2818}, {10, 560, 0x815B33}});
    ASSERT_NO_FATAL_FAILURE(NextPage());
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    ASSERT_NO_FATAL_FAILURE(NextPage());
    ASSERT_NO_FATAL_FAILURE(Settle(kStageTutorial, kScreenInputStep));
    RightClick();
    ASSERT_NO_FATAL_FAILURE(BackToExtras());

    // The story select, and the shared ending started from it.
    ASSERT_NO_FATAL_FAILURE(OpenExtra(9, kStageStorySelect));
    // The chosen tab and the locked entry
    Keep("36-story-select", {{20, 20, 0x7D8CCF}, {440, 30, 0xFD2F76}, {5, 110, 0x878787}});
    ASSERT_NO_FATAL_FAILURE(ClickButton(4));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageStorySelect, kScreenInputStep));
    ASSERT_NO_FATAL_FAILURE(ClickButton(24));
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    // The dusk sky, the street lamp and ユイ
    Keep("37-story-select-play", {{20, 20, 0x41437A}, {1016, 246, 0xFFF2C0}, {600, 300, 0x5D4037}});

    // Back to the title through the configuration, and the initialise menu.
    PressKey(SDL_SCANCODE_F9);
    ASSERT_NO_FATAL_FAILURE(Settle(kStageConfig, kConfigPageInputStep + 100));
    ASSERT_NO_FATAL_FAILURE(ClickButton(9));
    ASSERT_TRUE(WaitForQuery());
    ASSERT_NO_FATAL_FAILURE(ClickButton(1));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageTitle, kTitleMainStep));
    ASSERT_NO_FATAL_FAILURE(ClickButton(6));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageTitle, kInitInputStep));
    // The delete button and the back button at rest, pale as every plate at rest, inside the
    // screen
    Keep("38-initialise", {{20, 10, 0xFCE4EC}, {890, 640, 0xE57373}, {1185, 640, 0xDED4EF}});
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

// The lowest pixel row (exclusive) of the page's text as the window draws it, line under line;
// the top of the text for a page without any.
int TextBottom(const MessageState& m) {
    int top = m.windowRect[1] + m.textOrigin[1];
    int bottom = top;
    for (int i = 0; i < kPageLines; ++i) {
        const int height = m.sizeHeight[std::clamp(m.lineSize[i], 0, 3)];
        if (m.lines[i].GetLength() > 0) bottom = top + height;
        top += height + kMessageLineGap;
    }
    return bottom;
}

// Every page of the demo's acts, built as the game builds it, keeps its text above the message
// bar: a line drawn lower is covered by the bar's row.
TEST_F(DemoTourTest, EveryPageKeepsItsTextAboveTheMessageBar) {
    FreshInstall();
    StartGame();
    ASSERT_FALSE(HasFailure());
    CTessera& g = *m_game;
    // The top of the bar's row: the highest of the bar's own ten buttons.
    int32_t barTop = 720;
    for (const ButtonDef& def : buttonsets::MessageBar().first(10))
        barTop = std::min(barTop, def.screen.top);
    int pages = 0;
    for (char act = 'A'; act <= 'Z'; ++act) {
        const std::string table = std::string("ACT_") + act + ".DAT";
        CFPK fpk;
        ASSERT_TRUE(fpk.Create((m_gameDir + "/data.fpk").c_str()));
        if (!fpk.Open(table.c_str())) continue;
        std::vector<uint8_t> bytes(static_cast<size_t>(fpk.GetFileSize()));
        ASSERT_EQ(fpk.Read(bytes.data(), fpk.GetFileSize()), fpk.GetFileSize()) << table;
        std::vector<SceneRecord> records;
        ASSERT_TRUE(CScript::ParseSceneTable(bytes, records)) << table;
        for (const SceneRecord& r : records) {
            ASSERT_TRUE(g.m_script.LoadAct(r.act, r.scene, r.jump)) << table << " " << r.scene;
            while (const ScriptCommand* c = g.m_script.NextCommand()) {
                if (c->kind != SC_MESSAGE) continue;
                g.SetMessagePage(*c);
                ++pages;
                EXPECT_LE(TextBottom(g.m_message), barTop)
                    << act << " " << r.scene << "_" << r.jump << ": "
                    << platform::Cp932ToUtf8(g.m_message.lines[0].GetString());
            }
        }
    }
    EXPECT_GT(pages, 0);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

// Each branch started from the reminiscence and from the ending list shows its heroine standing
// from its first page, as the story shows her there.
TEST_F(DemoTourTest, TheBranchesReplayedShowTheirHeroineFromTheFirstPage) {
    FreshInstall();
    StartGame();
    ASSERT_FALSE(HasFailure());
    CTessera& g = *m_game;
    // Played through both branches: the extras open, the reminiscences and the endings seen.
    g.m_persistentFlags[6] = 1;
    for (int mark : {100, 101, 50, 51}) g.m_sceneSeen[mark] = 1;
    ASSERT_NO_FATAL_FAILURE(Settle(kStageTitle, kTitleMainStep));
    ASSERT_NO_FATAL_FAILURE(ClickButton(5));
    ASSERT_NO_FATAL_FAILURE(BackToExtras());
    constexpr auto& kRoof = "屋上のフェンス越しに、街が茜色に染まっていく。"_sj;
    constexpr auto& kLibrary = "図書室の扉を開けると、古い紙の匂いがした。"_sj;
    const struct {
        int extra;
        int32_t stage;
        std::vector<int> buttons;  // a character tab, then the scene
        const char* firstLine;
        int32_t standing;  // row of bmp.tbl
        Probe heroine;
        const char* name;
    } replays[] = {
        // ユイ's hair over the roof's sky
        {2, kStageReminiscence, {21}, kRoof, 4, {400, 200, 0x8D4E2A}, "39-reminiscence-roof"},
        {6, kStageEndList, {22}, kRoof, 4, {400, 200, 0x8D4E2A}, "40-ending-list-roof"},
        // アオイ's tie in the library
        {2,
         kStageReminiscence,
         {2, 21},
         kLibrary,
         5,
         {800, 500, 0x1565C0},
         "41-reminiscence-library"},
        {6, kStageEndList, {23}, kLibrary, 5, {800, 500, 0x1565C0}, "42-ending-list-library"},
    };
    for (const auto& r : replays) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(OpenExtra(r.extra, r.stage));
        for (size_t i = 0; i + 1 < r.buttons.size(); ++i) {
            ASSERT_NO_FATAL_FAILURE(ClickButton(r.buttons[i]));
            ASSERT_NO_FATAL_FAILURE(Settle(r.stage, kScreenInputStep, 90));
        }
        ASSERT_NO_FATAL_FAILURE(ClickButton(r.buttons.back()));
        ASSERT_NO_FATAL_FAILURE(SettlePage());
        EXPECT_EQ(Line(0), r.firstLine);
        const int32_t* kg = g.m_state.display.kgNo;
        EXPECT_NE(std::find(kg, kg + GameState::kPositions, r.standing),
                  kg + GameState::kPositions);
        Keep(r.name, {r.heroine});
        for (int page = 0; page < 10 && Stage() == kStageAdv; ++page) {
            ASSERT_NO_FATAL_FAILURE(NextPage());
            ASSERT_TRUE(WaitForPage());
        }
        ASSERT_NO_FATAL_FAILURE(Settle(r.stage, kScreenInputStep));
        RightClick();
        ASSERT_NO_FATAL_FAILURE(BackToExtras());
    }
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

// The configuration's second CG table switched on in the demo: the page goes on with its
// background, and the next start uses the table too, without a box.
TEST_F(DemoTourTest, TheSecondCgTableSwitchedOnServesThePlayAndTheNextStart) {
    FreshInstall();
    StartGame();
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(Settle(kStageTitle, kTitleMainStep));
    ASSERT_NO_FATAL_FAILURE(ClickButton(1));
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    PressKey(SDL_SCANCODE_F9);
    ASSERT_NO_FATAL_FAILURE(Settle(kStageConfig, kConfigPageInputStep + 100));
    ASSERT_NO_FATAL_FAILURE(ClickButton(1));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageConfig, kConfigPageInputStep));
    ASSERT_NO_FATAL_FAILURE(ClickButton(28));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageConfig, kConfigPageInputStep));
    EXPECT_EQ(m_game->m_sysData.useBmp2, 1);
    RightClick();
    ASSERT_NO_FATAL_FAILURE(SettlePage());
    // The classroom sky and the tinted message window
    Keep("43-second-cg-table", {{20, 20, 0x82C9F0}, {10, 560, 0xA98456}});
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

    EXPECT_EQ(m_game->Exit(), 0);
    m_game.reset();
    ASSERT_NO_FATAL_FAILURE(StartGame());
    EXPECT_EQ(m_game->m_sysData.useBmp2, 1);
    EXPECT_STREQ(m_game->m_cgTable[0].name.GetString(), "BG000000.BMP");
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

}  // namespace
