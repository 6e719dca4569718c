#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "Strings.h"
#include "core/DemoPlayFixture.h"
#include "engine/Cp932Literal.h"
#include "script/Calendar.h"
#include "script/SysFlag.h"

namespace {

constexpr int kOpener = 27;  // a stage number without a handler: it only waits

const char8_t kScenario[] =
    u8R"(
act A
scene 2 0
  SC_MESSAGE speaker=0
  > ここ
)";

class SaveLoadTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        WriteScenario(kScenario);
        Archive("chip.fpk", {{"SLBase.kg", Kg(64, 64, 0xff808080)},
                             {"SLChip.kg", Kg(64, 64, 0xffffffff)},
                             {"querychip.kg", Kg(64, 64, 0xff808080)},
                             {"querybase.kg", Kg(64, 64, 0xff808080)}});
        CTessera& g = *m_game;
        ASSERT_TRUE(g.m_script.LoadAct(0, 2, 0));
        g.m_sysData.quickSaveRing = -1;
        g.m_sysData.lastSaveSlot = -1;
        for (int kind = 1; kind < 15; ++kind) g.m_sysData.noConfirm[kind] = 1;
    }
    void Open(bool save, bool locked = false, int page = 0) {
        CTessera& g = *m_game;
        g.m_sysData.saveLoadPage = page;
        g.m_state.stage = kOpener;
        g.SetSaveLoadMode(save, locked);
        g.PushStage(kStageSaveLoad);
        Tick();
        Tick();
        ASSERT_EQ(Step(kStageSaveLoad), 100);
    }
    void Run() {  // an action and the rebuilt page
        Tick();
        Tick();
    }
    bool Used(int slot) {
        EXPECT_TRUE(m_game->ReadSaveSlotInfo());
        return m_game->m_slotInfo[slot].present != 0;
    }
    // Slot 2 saved from the screen, with the captured frame as its thumbnail.
    void SaveSlot2WithThumbnail() {
        ASSERT_TRUE(m_game->CaptureThumbnail());
        Open(true);
        ClickButton(35);
        Run();
        ASSERT_TRUE(Used(2));
    }
    // The pointer off the list for a tick, then onto the row of button `id`.
    void HoverRow(int id) {
        CTessera& g = *m_game;
        g.m_mouseX = g.m_mouseY = 0;
        Tick();
        const ButtonItem* row = g.m_buttons.Find(id);
        ASSERT_NE(row, nullptr);
        g.m_mouseX = row->screen.left + 2;
        g.m_mouseY = row->screen.top + 2;
        Tick();
    }
};

TEST_F(SaveLoadTest, SaveThenLoad) {
    CTessera& g = *m_game;
    g.m_sysData.noConfirm[1] = 0;  // the save is asked
    Open(true);
    EXPECT_EQ(TopContext(), "SAVELOAD");
    EXPECT_FALSE(HasButton(13));  // the current page's tab
    EXPECT_TRUE(HasButton(14));
    EXPECT_TRUE(HasButton(5));
    ClickButton(35);  // slot 2
    EXPECT_EQ(g.m_state.stage, kStageQuery);
    EXPECT_EQ(g_queryFlagIndex, 1);
    g_queryAnswer = 1;
    g.PopStage();
    Tick();  // the answer
    Run();
    EXPECT_TRUE(Used(2));
    EXPECT_EQ(g.m_sysData.lastSaveSlot, 2);
    EXPECT_TRUE(HasButton(47));  // its protect toggle

    Press(kInputCancel);  // close
    Tick();
    EXPECT_EQ(g.m_state.stage, kOpener);
    EXPECT_EQ(TopContext(), "ROOT CONTEXT");

    // The calendar display is taken away while the screen is open and given back on closing.
    g.m_sysData.showDate = 1;
    g.m_state.flags[SysFlag::CalendarKind] = 1;
    g.ShowCalendar(true);
    ASSERT_NE(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    Open(true);
    EXPECT_FALSE(g.IsCalendarShown());
    EXPECT_EQ(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);
    Press(kInputCancel);
    Tick();
    EXPECT_TRUE(g.IsCalendarShown());
    EXPECT_NE(m_game->m_calendarHud.sprite[CalendarHud::kPlate], -1);

    Open(false, true);
    EXPECT_FALSE(HasButton(5));   // locked in load mode
    EXPECT_FALSE(HasButton(33));  // empty slots cannot be loaded
    g.m_state.flags[100] = 0;
    ClickButton(35);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(Step(kStageSaveLoad), 0);
}

TEST_F(SaveLoadTest, ProtectCopyMoveDelete) {
    CTessera& g = *m_game;
    ASSERT_TRUE(g.SaveGame(0, "zero", nullptr));
    ASSERT_TRUE(g.SaveGame(1, "one", nullptr));
    Open(true);
    ClickButton(45);  // protect slot 0
    Run();
    EXPECT_TRUE(g.m_slotInfo[0].locked);
    EXPECT_FALSE(HasButton(33));  // a protected slot takes no save

    ClickButton(9);  // copy slot 0 to slot 5
    Tick();
    EXPECT_FALSE(HasButton(9));
    ClickButton(33);
    Tick();
    EXPECT_FALSE(HasButton(33));  // the source is no target
    ClickButton(38);
    Run();
    EXPECT_TRUE(Used(5));

    ClickButton(10);  // move: a protected slot cannot be moved
    Tick();
    EXPECT_FALSE(HasButton(33));
    ClickButton(34);  // slot 1 to slot 6
    Tick();
    ClickButton(39);
    Run();
    EXPECT_FALSE(Used(1));
    EXPECT_TRUE(Used(6));

    ClickButton(11);  // delete slot 6; the protected slot 0 offers no button
    Tick();
    EXPECT_FALSE(HasButton(33));
    ClickButton(39);
    Run();
    EXPECT_FALSE(Used(6));
    EXPECT_TRUE(Used(0));

    ClickButton(9);  // a pending copy is cancelled by the cancel key
    Tick();
    Press(kInputCancel);
    Tick();
    EXPECT_TRUE(HasButton(9));
    EXPECT_EQ(g.m_state.stage, kStageSaveLoad);
}

// Loading a state without a background (register -1) asks for no picture.
TEST_F(SaveLoadTest, LoadWithoutBackgroundAsksForNoPicture) {
    CTessera& g = *m_game;
    g.ResetGameState();  // every other register empty too
    g.m_state.display.bgCg = -1;
    g.m_state.display.fcg = -1;
    ASSERT_TRUE(g.SaveGame(0, "off", nullptr));
    Open(false);
    m_boxes.clear();
    ClickButton(33);
    Tick();
    ASSERT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_EQ(g.m_state.display.bgCg, -1);
    EXPECT_EQ(m_boxes, std::vector<std::string>{});
}

// A save from the screen takes the caption at the start of the scene record as its comment and
// the captured frame as its thumbnail.
TEST_F(SaveLoadTest, SaveTakesTheSceneCaptionAndTheCapturedFrame) {
    CTessera& g = *m_game;
    std::vector<ScenarioFile> files;
    std::string error;
    ASSERT_TRUE(AssembleScenario(reinterpret_cast<const char*>(kScenario), "story", files, error));
    Entries entries;
    const std::string caption = "Chapter 1: a morning that begins a long long story";
    for (ScenarioFile& f : files) {
        if (f.name == "ACT_A.DAT") std::copy(caption.begin(), caption.end(), f.data.begin() + 4);
        entries.emplace_back(f.name, f.data);
    }
    Archive("data.fpk", entries);
    g.m_script = CScript();
    ASSERT_TRUE(g.m_script.LoadAct(0, 2, 0));
    ASSERT_TRUE(g.CaptureThumbnail());

    Open(true);
    ClickButton(35);  // slot 2
    Run();
    ASSERT_TRUE(Used(2));
    EXPECT_EQ(std::string(g.m_slotInfo[2].comment), caption.substr(0, 39));
    const std::vector<uint8_t> thumb = ReadBytes(SavePath("thumb002.thm"));
    ASSERT_GE(thumb.size(), 2u);
    EXPECT_EQ(thumb[0], 0xFF);
    EXPECT_EQ(thumb[1], 0xD8);

    // Without a captured frame no thumbnail is left, not even one of an earlier save.
    g.m_textures[45].Release();
    ClickButton(35);
    Run();
    EXPECT_FALSE(std::filesystem::exists(SavePath("thumb002.thm")));
}

// The hovered slot's thumbnail is a preview behind the list: layer 0 draws in slot order, and
// the preview's slot lies after the screen's base picture and before every picture and text of
// the page, also once the page was built again.
TEST_F(SaveLoadTest, HoveredSlotPreviewLiesBehindTheList) {
    CTessera& g = *m_game;
    SaveSlot2WithThumbnail();
    for (int pass = 0; pass < 2; ++pass) {
        HoverRow(35);
        int base = -1, preview = -1;
        std::vector<int> page;
        for (int slot = 0; slot < static_cast<int>(std::size(g.m_layer0)); ++slot) {
            const SpriteSlot& sprite = g.m_layer0[slot];
            if (!sprite.used) continue;
            if (sprite.kind == kSpritePicture && sprite.texture == 13)
                base = slot;
            else if (sprite.kind == kSpritePicture && sprite.texture == 14)
                preview = slot;
            else
                page.push_back(slot);
        }
        ASSERT_NE(preview, -1) << "pass " << pass;
        EXPECT_LT(base, preview);
        ASSERT_FALSE(page.empty());
        EXPECT_GT(page.front(), preview) << "pass " << pass;
        // Off the list the preview goes; another page and back builds the page again.
        g.m_mouseX = g.m_mouseY = 0;
        Tick();
        EXPECT_TRUE(!g.m_layer0[preview].used || g.m_layer0[preview].texture == -1);
        Press(kInputRight);
        Run();
        Press(kInputLeft);
        Run();
    }
}

// A thumbnail file far larger than any thumbnail is never read: the row shows no preview, even
// when the file starts with a picture.
TEST_F(SaveLoadTest, AThumbnailLargerThanAnyThumbnailShowsNoPreview) {
    CTessera& g = *m_game;
    SaveSlot2WithThumbnail();
    auto previewShown = [&] {
        HoverRow(35);
        for (const SpriteSlot& sprite : g.m_layer0)
            if (sprite.used && sprite.kind == kSpritePicture && sprite.texture == 14) return true;
        return false;
    };
    ASSERT_TRUE(previewShown());
    std::filesystem::resize_file(SavePath("thumb002.thm"), std::uintmax_t{64} << 20);
    EXPECT_FALSE(previewShown());
}

// The first save over a damaged gamesave.sav has its thumbnail written by the time it tells of
// the kept file: a kill while that box is open leaves the new save whole.
TEST_F(SaveLoadTest, ASaveOverADamagedFileWritesItsThumbnailBeforeItsBox) {
    WriteBytes(SavePath("gamesave.sav"), std::vector<uint8_t>(12));
    std::vector<std::string> boxes;  // each text with whether the thumbnail was there
    SetErrorBoxHandler([&](const char* text, const char*) {
        const bool thumbnail = std::filesystem::exists(SavePath("thumb002.thm"));
        boxes.push_back(std::string(text) + (thumbnail ? " +thumbnail" : ""));
    });
    SaveSlot2WithThumbnail();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(
        boxes.back(),
        "セーブデータ(gamesave.sav)が異常です\n異常なファイルはセーブフォルダに「gamesave.sav."
        "damaged1」として残し、新しいファイルにセーブしました +thumbnail"_sj);
}

TEST_F(SaveLoadTest, PagesWrapAndBadPagesStartAtZero) {
    CTessera& g = *m_game;
    Open(true, false, 57);  // a stored page outside 0-19
    EXPECT_FALSE(HasButton(13));
    Press(kInputLeft);
    Tick();
    EXPECT_FALSE(HasButton(32));  // page 19
    EXPECT_TRUE(HasButton(13));
    ASSERT_TRUE(g.SaveGame(152, "quick", nullptr));
    Press(kInputRight);
    Tick();
    Press(kInputLeft);
    Tick();
    // Page 19: quick saves cannot be deleted, protected or saved into.
    EXPECT_FALSE(HasButton(45));
    ClickButton(33);
    Tick();
    EXPECT_EQ(Step(kStageSaveLoad), 100);
    Press(kInputCancel);
    Tick();
    EXPECT_EQ(g.m_sysData.saveLoadPage, 19);  // the next visit opens here
}

// Return points: the restored state's viewport (flag 30 naming flags 100-103) is applied once play
// resumes, after the background has been shown again.
TEST_F(SaveLoadTest, ReturnAppliesTheViewportOfTheRestoredState) {
    CTessera& g = *m_game;
    g.ResetGameState();
    g.SPTSetFlagValue(SysFlag::ReturnFile, 0x2a);
    g.SPTSetFlagValue(SysFlag::ViewportFlag, 100);
    const int32_t rect[4] = {100, 50, 740, 410};
    for (int i = 0; i < 4; ++i) g.SPTSetFlagValue(100 + i, rect[i]);
    ASSERT_TRUE(g.SaveReturnPoint());  // depth 0
    EXPECT_TRUE(std::filesystem::exists(SavePath("rs0000002a.dat")));

    g.SPTSetFlagValue(SysFlag::ViewportFlag, 0);
    g.ResetViewport();
    g.IncrementReturnDepth();
    ASSERT_TRUE(g.ReturnToBranchPoint());
    EXPECT_EQ(g.SPTGetFlagValue(SysFlag::ReturnDepth), 0);
    EXPECT_EQ(g.m_state.stage, kStageAdv);
    EXPECT_TRUE(g.m_viewportSet);
    EXPECT_EQ(g.m_viewport.left, 100);
    EXPECT_EQ(g.m_viewport.bottom, 410);

    // From depth 0 the slot above (-1) is looked for like any other and is not in the file.
    m_boxes.clear();
    EXPECT_FALSE(g.ReturnToBranchPoint());
    EXPECT_EQ(m_boxes,
              Strings("システムエラー|セーブデータ(gamesave.sav)が異常です"_sj,
                      "システムエラー|リターン処理が失敗しましたのでタイトルに戻ります"_sj));
    EXPECT_EQ(g.m_state.stage, kStageTitle);
}

// The demo's save screen as a player sees it: a copy, move or delete chosen shows its button
// lit until it is done or cancelled.
class SaveLoadDemoTest : public DemoPlayTest {
protected:
    static constexpr int32_t kTitleMenuStep = 110;
    static constexpr int32_t kInputStep = 100;

    void Settle(int32_t stage, int32_t step) {
        ASSERT_TRUE(RunUntil([&] { return Stage() == stage && Step(stage) == step; }))
            << "stage " << Stage() << " step " << Step(Stage()) << ", waiting for " << stage << "/"
            << step;
    }
    // The pointer off every button, and the hover looks faded out.
    void Rest() {
        MoveTo(640, 400);
        Ticks(40);
    }
    // The pixels of the frame shown now inside the button's rectangle.
    std::vector<uint32_t> Shown(const ButtonRect& r) {
        const std::vector<uint32_t> frame = PresentedFrame();
        std::vector<uint32_t> part;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) part.push_back(frame[y * 1280 + x] & 0xFFFFFF);
        return part;
    }
};

TEST_F(SaveLoadDemoTest, APendingOperationShowsItsButtonLit) {
    FreshInstall();
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(Settle(kStageTitle, kTitleMenuStep));
    ASSERT_NO_FATAL_FAILURE(ClickButton(1));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageAdv, kAdvStepInput));
    ASSERT_NO_FATAL_FAILURE(ClickButton(13));
    ASSERT_NO_FATAL_FAILURE(Settle(kStageSaveLoad, kInputStep));

    const struct {
        int id;
        const char* name;
    } operations[] = {{9, "copy"}, {10, "move"}, {11, "delete"}};
    const ButtonRect places[3] = {
        buttonsets::FindDef(buttonsets::SaveLoad(), 9)->screen,
        buttonsets::FindDef(buttonsets::SaveLoad(), 10)->screen,
        buttonsets::FindDef(buttonsets::SaveLoad(), 11)->screen,
    };
    Rest();
    std::vector<uint32_t> atRest[3];
    for (int k = 0; k < 3; ++k) atRest[k] = Shown(places[k]);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(operations[k].name);
        ASSERT_NO_FATAL_FAILURE(HoverButton(operations[k].id));
        const std::vector<uint32_t> hovered = Shown(places[k]);
        ASSERT_NO_FATAL_FAILURE(ClickButton(operations[k].id));
        ASSERT_NO_FATAL_FAILURE(Settle(kStageSaveLoad, kInputStep));
        ASSERT_FALSE(HasButton(operations[k].id));
        Rest();
        EXPECT_NE(Shown(places[k]), atRest[k]) << "lit as at rest";
        EXPECT_NE(Shown(places[k]), hovered) << "lit as under the pointer";
        for (int other = 0; other < 3; ++other) {
            if (other != k) {
                EXPECT_EQ(Shown(places[other]), atRest[other]) << other;
            }
        }
        // Cancelled, the button is back at rest.
        RightClick();
        ASSERT_NO_FATAL_FAILURE(Settle(kStageSaveLoad, kInputStep));
        Rest();
        EXPECT_TRUE(HasButton(operations[k].id));
        EXPECT_EQ(Shown(places[k]), atRest[k]);
    }
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

}  // namespace
