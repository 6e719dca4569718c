// The scene select of the extras, stage 32: up to eight tabs of up to 60 stories each; a story
// whose scene has been seen starts play at its chapter, one not yet seen shows a locked picture.
// Where the tabs, stories and seen flags lie comes from the special-scene table.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/HintText.h"
#include "core/InputMask.h"
#include "engine/CStringTable.h"
#include "screens/ScreenPattern.h"
#include "screens/SpecialScene.h"

namespace {

// Steps run from setup through build to input. A tab change goes back to build, and a started play
// goes back to setup so the screen is rebuilt when play returns. Leave pops the stage. Closed
// follows the destroyed window, and no case acts on it.
enum StorySelectStep : int32_t {
    kSsSetup = 0,
    kSsBuild = 50,
    kSsInput = 100,
    kSsExitRefused = 400,
    kSsLeave = 900,
    kSsClosed = 999,
};

// Name of the button context pushed for this screen. Each build pushes it once and the next tab
// change or leave pops it.
constexpr char kStorySelectContext[] = "STORYSELECT";

// Special-scene variables of the story select.
constexpr int kSsAct = 30;
// Scene of a tab is this base plus the tab times the next variable. For example, base 10, step 1
// and tab 3 give scene 13.
constexpr int kSsSceneBase = 31;
constexpr int kSsScenePerChar = 32;
// Chapter of an entry is this base plus the entry times the next variable. For example, base 0,
// step 10 and entry 4 give chapter 40.
constexpr int kSsChapterBase = 33;
constexpr int kSsChapterPerItem = 34;
// Seen-flag index is base plus tab times the per-character value plus entry times the per-item
// value; see FlagIndex.
constexpr int kSsFlagBase = 35;
constexpr int kSsFlagPerChar = 36;
constexpr int kSsFlagPerItem = 37;

// Eight tabs with ids 3-10; sixty entries with ids 24-83, laid out as four columns of fifteen.
constexpr int kTabCount = 8;
constexpr int kEntryCount = 60;
constexpr int kEntriesPerColumn = 15;
constexpr int kFirstSheetEntries = 45;  // columns 0-2 on the first sheet, column 3 on the second
constexpr int kFirstTabId = 3;
constexpr int kFirstEntryId = 24;
constexpr int kBgmStorySelect = 2;
constexpr int32_t kVoiceEventStorySelect = 41;

// Sprite places: the base, the current tab, the locked pictures of entries 0-59, the help lines.
constexpr int kBaseSprite = 0;
// Sprite 1 is the selected tab's picture, which stands where that tab's button would be. Sprites
// 2-61 are the locked pictures of entries 0-59. Sprites 63 and 64 are the two hint lines.
constexpr int kTabSprite = 1;
constexpr int kFirstLockedSprite = 2;
constexpr int kFirstHintSprite = 63;
constexpr int kSpriteCount = StorySelectLocals::kSpriteCount;

// A 47 × 48 tool button at y 656. Its normal look comes from row 192 of the chip sheet at sheetX,
// its hover look from row 240, and its third look repeats the normal one.
constexpr ButtonDef Tool(int32_t id, int32_t left, int32_t sheetX) {
    return ButtonDef{id,
                     {left, 656, left + 47, 704},
                     0,
                     {kScreenChipSlot, kScreenChipSlot, kScreenChipSlot},
                     {{sheetX, 192, sheetX + 47, 240},
                      {sheetX, 240, sheetX + 47, 288},
                      {sheetX, 192, sheetX + 47, 240}},
                     {}};
}
// Tab t covers screen x 410 + 108t to 512 + 108t, so tabs are 102 wide with 6-pixel gaps. Its
// looks come from chip column 102t, normal at rows 0-48 and hover at 48-96. For t = 2 that is
// screen 626-728 and sheet 204-306.
constexpr ButtonDef Tab(int32_t t) {
    return ButtonDef{kFirstTabId + t,
                     {410 + 108 * t, 17, 512 + 108 * t, 65},
                     0,
                     {kScreenChipSlot, kScreenChipSlot, kScreenChipSlot},
                     {{102 * t, 0, 102 + 102 * t, 48},
                      {102 * t, 48, 102 + 102 * t, 96},
                      {102 * t, 0, 102 + 102 * t, 48}},
                     {}};
}
// Quit (id 2) and back (id 1) come first; their ids are below kFirstTabId, so
// SetupStorySelectButtons never skips them.
constexpr ButtonDef kStorySelectDefs[] = {Tool(2, 1146, 204),
                                          Tool(1, 1206, 251),
                                          Tab(0),
                                          Tab(1),
                                          Tab(2),
                                          Tab(3),
                                          Tab(4),
                                          Tab(5),
                                          Tab(6),
                                          Tab(7)};

// The button of entry i of the grid: columns 0-2 on the first sheet, column 3 on the second.
ButtonDef EntryDef(int i) {
    // Column and row of entry i. For example, i = 47 gives column 3 and row 2, so it uses the
    // second sheet at sx 0, sy 136, and covers screen 945-1257 by 163-197.
    const int32_t c = i / kEntriesPerColumn, r = i % kEntriesPerColumn;
    const bool second = c == 3;
    const int32_t slot = second ? kScreenSheet3Slot : kScreenSheet2Slot;
    // On the first sheet, columns 0-2 sit at x 0, 312 and 624. Each row holds a 34-high normal
    // look with its hover look directly below, in a 68-pixel band.
    const int32_t sx = second ? 0 : 312 * c, sy = 68 * r;
    const ButtonRect normal{sx, sy, sx + 312, sy + 34};
    const ButtonRect hover{sx, sy + 34, sx + 312, sy + 68};
    // Columns are 315 apart for 312-wide buttons, and rows are 36 apart for 34-high ones.
    return ButtonDef{kFirstEntryId + i,
                     {315 * c, 91 + 36 * r, 312 + 315 * c, 125 + 36 * r},
                     0,
                     {slot, slot, slot},
                     {normal, hover, normal},
                     {}};
}

// The tabs, the entries column by column, quit and back.
struct StoryPoints {
    // 8 + 60 + 2 = 70 keyboard points, in the order of the comment above. Each point lies inside
    // its button's screen rectangle; tab t's point, for example, is the middle of 410 + 108t to
    // 512 + 108t.
    GamePoint points[kTabCount + kEntryCount + 2];
    // The constexpr constructor fills the table at compile time; n ends at 70.
    constexpr StoryPoints() : points() {
        int n = 0;
        for (int t = 0; t < kTabCount; ++t) points[n++] = {461 + 108 * t, 41};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < kEntriesPerColumn; ++r) points[n++] = {140 + 315 * c, 104 + 36 * r};
        points[n++] = {1177, 688};
        points[n++] = {1237, 688};
    }
};
constexpr StoryPoints kStoryPoints;

// A special-scene sum that stays a valid index or gives -1.
int32_t FlagIndex(int tab, int entry) {
    // The sum is made in 64 bits so large table values cannot overflow. For example, base 100,
    // per-character 60, per-item 1, tab 2 and entry 5 give 225. Any index outside the seen table
    // gives -1, and the entry then stays locked.
    const int64_t index = int64_t{SST::GetValue(kSsFlagBase)} +
                          int64_t{tab} * SST::GetValue(kSsFlagPerChar) +
                          int64_t{entry} * SST::GetValue(kSsFlagPerItem);
    return index >= 0 && index < kSceneSeenCount ? static_cast<int32_t>(index) : -1;
}

// Only the top is clamped: a sum above INT32_MAX becomes INT32_MAX before it is passed to LoadAct.
int32_t ClampedSum(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Builds the hint table key for a button. Tab ids give "ssTab" with the id minus 2, so tab 0 is
// "ssTab1". An entry gives its tab plus 1 and its entry plus 1, two digits each, so tab 0 entry 0
// is "ssItem0101". Any other id gives an empty key.
std::string HintKey(int id, int tab) {
    if (id == 1) return "ssExit";
    if (id == 2) return "ssGameEnd";
    if (id >= 3 && id <= 22) return "ssTab" + std::to_string(id - 2);
    if (id == 23) return "ssDisable";
    if (id >= kFirstEntryId && id < kFirstEntryId + kEntryCount) {
        char key[32];
        std::snprintf(key, sizeof key, "ssItem%02d%02d", tab + 1, id - 23);
        return key;
    }
    return "";
}

}  // namespace

// Pushes a fresh context without popping. Callers pop it before rebuilding or leaving. The current
// tab is left out because its picture is drawn as a sprite. Tabs at or beyond the kSsCount
// variable are also left out, so a count of 3 keeps only tabs 0-2.
void CTessera::SetupStorySelectButtons(int tab) {
    m_buttons.Push(kStorySelectContext);
    const int32_t stories = SST::GetValue(SST::kSsCount);
    for (const ButtonDef& def : kStorySelectDefs) {
        const bool isTab = def.id >= kFirstTabId;
        if (isTab && (def.id == tab + kFirstTabId || def.id - kFirstTabId >= stories)) continue;
        m_buttons.Add(&def);
    }
}

// Releases every held sprite of the screen, hint lines included.
void CTessera::FreeStorySelectSprites() {
    for (HeldSprite& s : m_storySelect.sprites) ReleaseSprite(s);
}

// Drops both hint lines first, so id -1 (nothing hovered) leaves them empty. Without a loaded hint
// table the text is empty.
void CTessera::ShowStorySelectHint(int id) {
    for (int i = kFirstHintSprite; i < kSpriteCount; ++i) ReleaseSprite(m_storySelect.sprites[i]);
    if (id == -1) return;
    const std::string text =
        g_sceneSelectHints ? g_sceneSelectHints->Get(HintKey(id, m_storySelect.tab).c_str()) : "";
    const HintLines split = SplitHintLines(text);
    HeldSprite* lines = &m_storySelect.sprites[kFirstHintSprite];
    lines[0] = {ShowHintLine(*this, 402, 663, split.first), 1};
    lines[1] = {ShowHintLine(*this, 402, 683, split.second), 1};
}

// Waits for rendering to go idle before freeing sprites that may still be drawn.
void CTessera::BuildStorySelectTab() {
    StorySelectLocals& s = m_storySelect;
    WaitRenderIdle();
    FreeStorySelectSprites();
    const int t = s.tab;
    // SsCount gives -1 for a tab outside its list; n is then negative and the tab shows no
    // entries.
    const int32_t listed = SST::SsCount(t);
    // The grid has 60 places; a longer count shows the first 60.
    const int n = listed > kEntryCount ? kEntryCount : listed;
    // Sheet names carry the tab and a sheet number: tab 2 gives "SSChip21.kg", plus "SSChip22.kg"
    // only when more than 45 entries need column 3.
    char name[32];
    std::snprintf(name, sizeof name, "SSChip%d%d.kg", t, 1);
    LoadChip(name, kScreenSheet2Slot, nullptr);
    if (n > kFirstSheetEntries) {
        std::snprintf(name, sizeof name, "SSChip%d%d.kg", t, 2);
        LoadChip(name, kScreenSheet3Slot, nullptr);
    }
    HeldSprite& base = s.sprites[kBaseSprite];
    base = {AllocSprite(0, 0), 0};
    SetSprite(0, base.slot, kScreenBaseSlot, 0, 0, nullptr);
    // The selected tab is drawn from chip row 96-144 at its button's place, standing in for the
    // button SetupStorySelectButtons leaves out.
    HeldSprite& tab = s.sprites[kTabSprite];
    tab = {AllocSprite(0, 0), 0};
    const RECT tabSource{102 * t, 96, 102 + 102 * t, 144};
    SetSprite(0, tab.slot, kScreenChipSlot, 410 + 108 * t, 17, &tabSource);
    SetupStorySelectButtons(t);
    // A seen entry gets a button. Any other entry, including one whose flag index is -1, gets only
    // the locked picture on layer 1 at the entry's top-left corner, so it cannot be clicked.
    for (int i = 0; i < n; ++i) {
        const int32_t flag = FlagIndex(t, i);
        if (flag >= 0 && m_sceneSeen[flag].Get() == 1) {
            const ButtonDef def = EntryDef(i);
            m_buttons.Add(&def);
            continue;
        }
        const ButtonDef def = EntryDef(i);
        HeldSprite& locked = s.sprites[kFirstLockedSprite + i];
        locked = {AllocSprite(1, 0), 1};
        const RECT lockedSource{0, 384, 312, 418};
        SetSprite(1, locked.slot, kScreenChipSlot, def.screen.left, def.screen.top, &lockedSource);
    }
    // The hint sprites were just freed; -1 makes the next input tick show the hovered button's
    // hint again.
    s.hintId = -1;
    m_renderSuspended = false;
}

// An unlocked entry: play starts at its chapter, as an ordinary play that starts the game over
// at its end. False when the act or scene could not be loaded.
bool CTessera::StartStorySelectEntry(int entry) {
    // Scene and chapter follow the table sums documented at kSsSceneBase and kSsChapterBase. The
    // act variable holds a letter, and subtracting 'A' turns 'C' into act 2.
    const int t = m_storySelect.tab;
    const int32_t scene = ClampedSum(int64_t{SST::GetValue(kSsSceneBase)} +
                                     int64_t{t} * SST::GetValue(kSsScenePerChar));
    const int32_t chapter = ClampedSum(int64_t{SST::GetValue(kSsChapterBase)} +
                                       int64_t{entry} * SST::GetValue(kSsChapterPerItem));
    BeginPlaySession();
    // On a failed load the screen stays as it is and the caller remains in input.
    if (!m_script.LoadAct(SST::GetValue(kSsAct) - 'A', scene, chapter)) return false;
    // Play runs as an ordinary play that starts over at its end, not as an extra play.
    m_run.restartAtEnd = 1;
    m_run.extraPlay = 0;
    FreeStorySelectSprites();
    WaitRenderIdle();
    ResumeAdv();
    // The empty context hides this screen's buttons during play. playStarted tells setup to pop
    // back down to contextsBelow afterwards.
    m_buttons.Push(kDummyContext);
    m_storySelect.playStarted = true;
    return true;
}

void CTessera::StorySelectStage() {
    int32_t& step = m_state.step[kStageStorySelect];
    StorySelectLocals& s = m_storySelect;
    switch (step) {
        case kSsSetup: {
            WaitRenderIdle();
            // Back from a play, the context count saved on first entry is restored; on first entry
            // it is recorded.
            if (s.playStarted) {
                // Back from a play: its contexts and the empty one over this screen's go.
                PopContextsTo(m_buttons, s.contextsBelow);
                s.playStarted = false;
            } else {
                s.contextsBelow = m_buttons.GetContextCount();
            }
            LoadChip("SSBase.kg", kScreenBaseSlot, nullptr);
            LoadChip("SSChip.kg", kScreenChipSlot, nullptr);
            for (HeldSprite& h : s.sprites) h = HeldSprite();
            if (m_state.display.bgm != kBgmStorySelect) PlayBGM(kBgmStorySelect);
            m_renderSuspended = true;
            // The hint table is rebuilt on each setup; when the hint text is empty it stays null
            // and every hint is blank.
            g_sceneSelectHints.reset();
            const CQnString hints = ReadHintText();
            if (!hints.IsEmpty()) {
                g_sceneSelectHints = std::make_unique<CStringTable>();
                g_sceneSelectHints->Load(hints);
            }
            // Every entry, including a return from play, starts on tab 0 with no keyboard point.
            s.tab = 0;
            s.point = -1;
            PlaySystemVoice(kVoiceEventStorySelect);
            step = kSsBuild;
            break;
        }

        case kSsBuild:
            BuildStorySelectTab();
            step = kSsInput;
            break;

        // The hover check runs before input handling, so the hint follows the pointer even on a
        // tick that changes tab.
        case kSsInput: {
            int id = UpdateButtons();
            const int hovered = m_buttons.GetHoveredId();
            if (hovered != s.hintId) {
                s.hintId = hovered;
                ShowStorySelectHint(hovered);
            }
            // A released right button or a held cancel key acts as the back button.
            if (IsKeyReleased(kInputRightButton) || IsKeyDown(kInputCancel)) id = 1;
            NavigatePoints(*this, s.point, kStoryPoints.points, IsKeyTriggered(kInputUp),
                           IsKeyTriggered(kInputDown));
            if (id == 1) {
                step = kSsLeave;
            } else if (id == 2) {
                RequestQuit(false);
                step = kSsExitRefused;
            } else if (id >= kFirstTabId && id <= 22) {
                m_renderSuspended = true;
                m_buttons.Pop();
                s.tab = id - kFirstTabId;
                step = kSsBuild;
            } else if (id >= kFirstEntryId && id < kFirstEntryId + kEntryCount) {
                // Success sends the step to setup, so when the play stage is popped this screen
                // rebuilds itself.
                if (StartStorySelectEntry(id - kFirstEntryId)) step = kSsSetup;
            }
            break;
        }

        // A g_queryAnswer other than 1 returns to input. An answer of 1 releases the textures and
        // sprites and destroys the main window.
        case kSsExitRefused:
            if (g_queryAnswer != 1) {
                step = kSsInput;
                break;
            }
            WaitRenderIdle();
            m_textures[kScreenChipSlot].Release();
            m_textures[kScreenBaseSlot].Release();
            FreeStorySelectSprites();
            m_mainWnd.Destroy();
            step = kSsClosed;
            break;

        // Step goes back to setup before PopStage, so the next visit starts fresh with
        // contextsBelow recorded again.
        case kSsLeave:
            WaitRenderIdle();
            m_renderSuspended = true;
            m_buttons.Pop();
            for (int slot : {kScreenChipSlot, kScreenSheet2Slot, kScreenBaseSlot})
                m_textures[slot].Release();
            FreeStorySelectSprites();
            step = kSsSetup;
            PopStage();
            break;

        default:
            break;
    }
}
