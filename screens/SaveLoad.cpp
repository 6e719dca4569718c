// The save and load screen, stage 17: 20 pages of 8 slots with comments, dates, thumbnails,
// protection, copy, move and delete.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/HintText.h"
#include "core/InputMask.h"
#include "engine/CStringTable.h"
#include "engine/Cp932Literal.h"
#include "platform/File.h"
#include "platform/Time.h"
#include "screens/ScreenPattern.h"
#include "script/SysFlag.h"

namespace {

// Steps of m_state.step[kStageSaveLoad], which SaveLoadStage dispatches on once per tick. Each
// answer step reads g_queryAnswer after OpenQuery: 1 leads to its action step. A refused save goes
// back to kSlBuild, and every other refusal goes back to kSlInput.
enum SaveLoadStep : int32_t {
    kSlSetup = 0,
    kSlInput = 100,
    kSlBuild = 200,
    kSlSaveAnswer = 300,
    kSlSave = 305,
    kSlCopyAnswer = 310,
    kSlCopy = 315,
    kSlMoveAnswer = 320,
    kSlMove = 325,
    kSlDeleteAnswer = 330,
    kSlDelete = 340,
    kSlLoadAnswer = 400,
    kSlLoad = 410,
    kSlExitRefused = 500,
    kSlConfig = 800,
    kSlTitleAnswer = 850,
    kSlTitle = 860,
    kSlClose = 900,
};

// Values of s.operation. The copy, move and delete buttons have ids 9, 10 and 11, and
// SaveLoadInput maps them here with id - 8.
enum Operation { kOpNone = 0, kOpCopy = 1, kOpMove = 2, kOpDelete = 3 };

constexpr int kPageCount = 20;
constexpr int kRowsPerPage = SaveLoadLocals::kRowsPerPage;
constexpr int kPlayerPages = 17;     // pages 0-16: the player's slots
constexpr int kDeletablePages = 19;  // pages 17-18 (automatic saves) may be deleted too
// Button ids: the 20 page tabs are 13..32, the 8 slot rows are 33..40 and the 8 lock buttons are
// 45..52, so the tabs end just where the rows begin.
constexpr int kFirstRowId = 33;
constexpr int kFirstLockId = 45;
constexpr int kFirstTabId = 13;
// HintKey answers "" for any id outside 1..56.
constexpr int kHintCount = 57;

// Points that the up and down keys step through with NavigatePoints. The first eight sit at x 820
// on the eight slot rows, whose pictures are drawn at y = 98 + 67 * row.
constexpr GamePoint kPoints[] = {
    {820, 100},  {820, 167},  {820, 234}, {820, 301}, {820, 368},  {820, 435},
    {820, 502},  {820, 569},  {937, 688}, {997, 688}, {1057, 688}, {1117, 688},
    {1177, 688}, {1237, 688}, {290, 50},  {426, 50},
};

// Switch kinds of the confirmations.
enum Kind {
    // Used as the index into m_sysData.noConfirm and as the kind passed to OpenQuery.
    kKindSave = 1,
    kKindLoad = 2,
    kKindOverWrite = 5,
    kKindTitle = 6,
    kKindCopy = 9,
    kKindMove = 10,
    kKindDelete = 11
};

// Maps a hovered button id to a hint key. Ids 13..29 are the tabs of player pages 0-16, 30..31 are
// the tabs of pages 17-18, and 32 is the tab of page 19. For example, id 20 is the tab of page 7
// and gives "slPage".
const char* HintKey(int id) {
    if (id <= 0 || id >= kHintCount) return "";
    static const char* const kFixed[13] = {"",
                                           "slExit",
                                           "slGameEnd",
                                           "slTitle",
                                           "slOption",
                                           "slModeChange",
                                           "cfgChangeTxt",
                                           "cfgChangeSnd",
                                           "cfgShortCut",
                                           "slCopy",
                                           "slMove",
                                           "slDelete",
                                           "slTotalTime"};
    if (id < 13) return kFixed[id];
    if (id <= 29) return "slPage";
    if (id <= 31) return "slPageAuto";
    if (id == 32) return "slPageQuick";
    if (id <= 44) return "slSaveSlot";
    return "slProtect";
}

// A stored page outside 0..19, such as -1 or 20, falls back to page 0.
int ClampPage(int32_t page) {
    return page >= 0 && page < kPageCount ? page : 0;
}

}  // namespace

// g_saveLoadMode[0] set means save mode and clear means load mode. When g_saveLoadMode[1] is set,
// the mode-toggle button (id 5) is ignored.
void CTessera::SetSaveLoadMode(bool save, bool locked) {
    g_saveLoadMode[0] = save ? 1 : 0;
    g_saveLoadMode[1] = locked ? 1 : 0;
}

// Records each allocated sprite so FreeSaveLoadSprites can free it. A negative slot from a failed
// allocation is returned but not recorded.
int CTessera::SaveLoadSprite(int layer) {
    const int slot = AllocSprite(layer, 0);
    if (slot >= 0) m_saveLoad.sprites.push_back({slot, layer});
    return slot;
}

// Frees the recorded sprites and also the preview and the two hint lines, which are held apart
// from the list.
void CTessera::FreeSaveLoadSprites() {
    SaveLoadLocals& s = m_saveLoad;
    for (const HeldSprite& h : s.sprites) FreeSprite(h.slot, h.layer);
    s.sprites.clear();
    for (HeldSprite* h : {&s.preview, &s.hints[0], &s.hints[1]}) ReleaseSprite(*h);
}

// Both hint lines are released first, so an id of -1 or a missing table leaves no hint on screen.
void CTessera::ShowSaveLoadHint(int id) {
    SaveLoadLocals& s = m_saveLoad;
    for (HeldSprite& h : s.hints) ReleaseSprite(h);
    if (id == -1 || !s.hintTable) return;
    const std::string text = s.hintTable->Get(HintKey(id));
    const HintLines split = SplitHintLines(text);
    // The first line is drawn at y 663 on layer 1. A second line at y 683 is added only when the
    // text contains '$'.
    s.hints[0] = {ShowHintLine(*this, 402, 663, split.first), 1};
    // A text of one line gets no second sprite here.
    if (text.find('$') != std::string::npos)
        s.hints[1] = {ShowHintLine(*this, 402, 683, split.second), 1};
}

// A picture of SLChip.kg as a sprite of the screen.
void CTessera::SaveLoadPicture(int layer, int x, int y, RECT source) {
    // Every call allocates a new recorded sprite, so all pictures are freed at the next page
    // build.
    SetSprite(layer, SaveLoadSprite(layer), kScreenChipSlot, x, y, &source);
}

// The digits of a number at the x positions, most significant first.
void CTessera::SaveLoadDigits(int value, std::span<const int> xs, int y) {
    // divisor starts at 10^(n-1) for n positions. For 2024 over four x positions, the divisors are
    // 1000, 100, 10 and 1, giving 2, 0, 2, 4. For 7 over two positions the digits are 0 and 7.
    // Each digit d takes the 13-pixel-wide cell at x 445 + 13 * d.
    int divisor = 1;
    for (size_t i = 1; i < xs.size(); ++i) divisor *= 10;
    for (int x : xs) {
        const int d = (value / divisor) % 10;
        divisor = std::max(divisor / 10, 1);
        const RECT source{445 + 13 * d, 109, 458 + 13 * d, 127};
        SaveLoadPicture(0, x, y, source);
    }
}

// Decides whether a row gets a clickable button. In save mode, any slot that is not both used and
// locked qualifies; in load mode, any used slot does. A copy source may be locked, but a move or
// delete source may not. A target in phase 1 must differ from the source. The page is not checked
// here; SaveLoadSlotChosen checks it.
bool CTessera::CanChooseSlot(int index) const {
    const SaveLoadLocals& s = m_saveLoad;
    const int slot = s.page * kRowsPerPage + index;
    const bool used = s.used[index], locked = s.locked[index];
    switch (s.operation) {
        case kOpNone:
            return g_saveLoadMode[0] ? !(used && locked) : used;
        case kOpCopy:
            if (s.phase == 0) return used;
            return slot != s.sourceSlot && !(used && locked);
        case kOpMove:
            if (s.phase == 0) return used && !locked;
            return slot != s.sourceSlot && !(used && locked);
        default:
            return used && !locked;
    }
}

// Rereads the slot information and redraws the whole page from scratch. Only the row, lock and
// operation buttons are changed here; tabs and other buttons come from SetupSaveLoadButtons.
void CTessera::BuildSaveLoadPage() {
    SaveLoadLocals& s = m_saveLoad;
    WaitRenderIdle();
    ReadSaveSlotInfo();
    FreeSaveLoadSprites();
    SetSprite(0, SaveLoadSprite(0), kScreenBaseSlot, 0, 0, nullptr);
    // Layer 0 draws in slot order: the preview's slot is taken right after the base, so that
    // the hovered slot's thumbnail lies behind the list; it stays without a picture until then.
    s.preview = {AllocSprite(0, 0), 0};
    SetSprite(0, s.preview.slot, -1, 0, 0, nullptr);
    SaveLoadPicture(0, 26, 22, g_saveLoadMode[0] ? RECT{445, 0, 578, 40} : RECT{445, 40, 578, 80});
    // Marks the current tab. For page 3, the picture is drawn at x 625 and taken from source x
    // 108..144.
    SaveLoadPicture(0, 514 + 37 * s.page, 26, {36 * s.page, 288, 36 * s.page + 36, 325});
    for (int index = 0; index < kRowsPerPage; ++index) {
        const int y = 98 + 67 * index;
        const int slot = s.page * kRowsPerPage + index;
        // Both buttons are removed first, so a row that no longer qualifies loses its button.
        m_buttons.Remove(kFirstRowId + index);
        m_buttons.Remove(kFirstLockId + index);
        // Rows map to absolute slots as page * 8 + row; for example, page 2 row 5 is slot 21.
        const SaveSlotInfo& info = m_slotInfo[slot];
        s.used[index] = info.present != 0;
        s.locked[index] = s.used[index] && info.locked != 0;
        if (s.used[index]) {
            SaveLoadPicture(0, 809, y, {0, 0, 445, 56});
            // The buffer is one byte longer and zero-filled, so the text is terminated even when
            // the stored comment fills all kSaveCommentSize bytes.
            char comment[kSaveCommentSize + 1] = {};
            memcpy(comment, info.comment, kSaveCommentSize);
            const int text = SaveLoadSprite(0);
            SetTextSprite(0, text, 1, 948, y + 11, comment);
            SetSpriteColor(0, text, 0, 0, 0, 255);
            const int year[] = {1085, 1096, 1107, 1118}, month[] = {1138, 1149},
                      day[] = {1167, 1178}, hour[] = {1194, 1205}, minute[] = {1221, 1232};
            SaveLoadDigits(info.time.year, year, y + 29);
            SaveLoadDigits(info.time.month, month, y + 29);
            SaveLoadDigits(info.time.day, day, y + 29);
            SaveLoadDigits(info.time.hour, hour, y + 29);
            SaveLoadDigits(info.time.minute, minute, y + 29);
            // Values 1..11 each pick one of eleven 61-pixel-wide pictures at y 489; any other
            // value draws none.
            const int n = info.flag50;
            if (n >= 1 && n <= 11)
                SaveLoadPicture(0, 817, y + 8, {53 + 61 * (n - 1), 489, 114 + 61 * (n - 1), 528});
            if (slot == m_sysData.lastSaveSlot)
                SaveLoadPicture(0, 827, y - 9, {445, 127, 487, 143});
        }
        // During the second phase of a copy or move, the source row is overlaid with the picture
        // for that operation.
        if (s.phase == 1 && slot == s.sourceSlot)
            SaveLoadPicture(
                0, 809, y,
                s.operation == kOpCopy ? RECT{0, 224, 445, 280} : RECT{0, 166, 445, 222});
        if (CanChooseSlot(index)) m_buttons.Add(&buttonsets::SaveSlotRow(index));
        // Lock buttons appear only on player pages, matching the page check in the lock handler.
        if (s.used[index] && s.page < kPlayerPages) AddSaveSlotButton(index, s.locked[index]);
    }
    // Resetting shownSeconds and passing true makes UpdatePlayTime allocate fresh digit sprites
    // and draw them.
    s.shownSeconds = -1;
    UpdatePlayTime(true);
    // The active operation's button is removed and drawn as a picture on layer 1. The other
    // operation buttons are added back only if Find does not already return their id.
    for (int k = kOpCopy; k <= kOpDelete; ++k) {
        const int id = 8 + k;  // copy 9, move 10, delete 11
        const ButtonDef* def = buttonsets::FindDef(buttonsets::SaveLoad(), id);
        if (k == s.operation) {
            m_buttons.Remove(id);
            SaveLoadPicture(1, def->screen.left, def->screen.top,
                            {791 + 47 * (k - 1), 144, 838 + 47 * (k - 1), 192});
        } else if (m_buttons.Find(id)->id != id) {
            m_buttons.Add(def);
        }
    }
    // Rendering stays suspended from setup until the first page is fully built.
    WaitRenderIdle();
    m_renderSuspended = false;
}

// The total play time, 99:59:59 at most; the digits change as it runs.
void CTessera::UpdatePlayTime(bool build) {
    SaveLoadLocals& s = m_saveLoad;
    // The elapsed milliseconds are cast to int32 before dividing, so a difference of 2^31 ms or
    // more turns negative and is clamped to 0 on the next line.
    const int64_t session = static_cast<int32_t>(platform::timeGetTime() - m_sessionStart) / 1000;
    const int64_t total = int64_t{m_sysData.playSeconds} + std::max<int64_t>(session, 0);
    // The cap is 359999 seconds, which shows as 99:59:59.
    const int32_t seconds = static_cast<int32_t>(std::min<int64_t>(total, 99 * 3600 + 3599));
    // Outside a build, digits are redrawn only when the second has changed.
    if (!build && seconds == s.shownSeconds) return;
    s.shownSeconds = seconds;
    // For example, 3725 seconds gives 1 hour, 2 minutes and 5 seconds, shown as the digits 0 1 0 2
    // 0 5.
    const int hours = seconds / 3600, minutes = seconds / 60 % 60, secs = seconds % 60;
    const int values[6] = {hours / 10,   hours % 10, minutes / 10,
                           minutes % 10, secs / 10,  secs % 10};
    constexpr int kXs[6] = {202, 217, 270, 285, 321, 336};
    for (int i = 0; i < 6; ++i) {
        // Sprites are allocated only during a build. When hours < 10, the tens-of-hours digit gets
        // slot -1, so it is not shown.
        if (build) s.timeDigits[i] = i == 0 && hours < 10 ? -1 : SaveLoadSprite(0);
        const int d = values[i];
        const RECT source{445 + 15 * d, 80, 460 + 15 * d, 109};
        SetSprite(0, s.timeDigits[i], kScreenChipSlot, kXs[i], 666, &source);
    }
}

// Leaving by any road: the sprites, the page for the next visit and the screen's textures.
void CTessera::ReleaseSaveLoadScreen() {
    WaitRenderIdle();
    FreeSaveLoadSprites();
    // The page is kept for the next visit; setup reads it back through ClampPage.
    m_sysData.saveLoadPage = m_saveLoad.page;
    for (int slot : {kScreenChipSlot, kScreenBaseSlot, kScreenSheet2Slot})
        m_textures[slot].Release();
}

// Replaces the screen's button context with a fresh one for the current mode and page. Page
// changes and mode toggles call this; ordinary rebuilds do not.
void CTessera::RebuildSaveLoadContext() {
    WaitRenderIdle();
    m_buttons.Pop();
    SetupSaveLoadButtons(g_saveLoadMode[0] != 0, m_saveLoad.page);
}

// Asks with the query unless the kind's switch is off; the answer step or the action step.
void CTessera::ConfirmSaveLoad(int question, int kind, int32_t answerStep, int32_t actionStep) {
    int32_t& step = m_state.step[kStageSaveLoad];
    if (m_sysData.noConfirm[kind]) {
        step = actionStep;
        return;
    }
    step = answerStep;
    OpenQuery(question, kind);
}

// Repeats the checks of CanChooseSlot and adds the page rules. Saving, and the target of a copy or
// move, need a player page. Loading and a copy source may use any page. A move source must be on a
// player page. Deleting is allowed on pages below 19.
void CTessera::SaveLoadSlotChosen(int index) {
    SaveLoadLocals& s = m_saveLoad;
    int32_t& step = m_state.step[kStageSaveLoad];
    const int slot = s.page * kRowsPerPage + index;
    const bool used = s.used[index], locked = s.locked[index];
    const bool playerPage = s.page < kPlayerPages;
    s.index = index;
    switch (s.operation) {
        case kOpNone:
            if (g_saveLoadMode[0]) {
                if (!playerPage || (used && locked)) break;
                // Remembered so that kSlSave plays voice 36 for an overwrite and 26 for a new
                // save.
                s.overwrite = used;
                if (used)
                    ConfirmSaveLoad(4, kKindOverWrite, kSlSaveAnswer, kSlSave);
                else
                    ConfirmSaveLoad(2, kKindSave, kSlSaveAnswer, kSlSave);
            } else if (used) {
                ConfirmSaveLoad(3, kKindLoad, kSlLoadAnswer, kSlLoad);
            }
            break;
        case kOpCopy:
        case kOpMove:
            // The first click records the source and rebuilds the page, which draws the source
            // overlay. The second click picks the target.
            if (s.phase == 0) {
                if (!used || (s.operation == kOpMove && (!playerPage || locked))) break;
                PlaySystemVoice(s.operation == kOpCopy ? 20 : 18);
                s.sourceSlot = slot;
                s.phase = 1;
                step = kSlBuild;
                break;
            }
            if (!playerPage || (used && locked) || slot == s.sourceSlot) break;
            PlaySystemVoice(s.operation == kOpCopy ? 21 : 19);
            {
                const int32_t answer = s.operation == kOpCopy ? kSlCopyAnswer : kSlMoveAnswer;
                const int32_t action = s.operation == kOpCopy ? kSlCopy : kSlMove;
                if (used)
                    ConfirmSaveLoad(4, kKindOverWrite, answer, action);
                else
                    ConfirmSaveLoad(5, s.operation == kOpCopy ? kKindCopy : kKindMove, answer,
                                    action);
            }
            break;
        default:  // delete
            if (s.page >= kDeletablePages || !used || locked) break;
            // Handled without ConfirmSaveLoad so that voice 24 plays only when the question is
            // actually asked.
            if (m_sysData.noConfirm[kKindDelete]) {
                step = kSlDelete;
                break;
            }
            PlaySystemVoice(24);
            step = kSlDeleteAnswer;
            OpenQuery(5, kKindDelete);
            break;
    }
}

void CTessera::SaveLoadInput() {
    SaveLoadLocals& s = m_saveLoad;
    int32_t& step = m_state.step[kStageSaveLoad];
    int id = UpdateButtons();
    const int hovered = m_buttons.GetHoveredId();
    if (hovered != s.hoveredId) {
        s.hoveredId = hovered;
        ShowSaveLoadHint(hovered);
    }
    // The left and right keys wrap around the pages: left on page 0 gives tab id 32 (page 19), and
    // right on page 19 gives tab id 13 (page 0).
    if (IsKeyTriggered(kInputLeft)) id = kFirstTabId + (s.page == 0 ? kPageCount - 1 : s.page - 1);
    if (IsKeyTriggered(kInputRight)) id = kFirstTabId + (s.page + 1) % kPageCount;
    // Cancel first abandons a copy, move or delete in progress. Only with no operation active does
    // it act as the close button (id 1).
    if (IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel)) {
        if (s.operation != kOpNone) {
            s.operation = kOpNone;
            s.phase = 0;
            step = kSlBuild;
            return;
        }
        id = 1;
    }
    if (IsKeyTriggered(kInputMessageHide)) id = 5;
    NavigatePoints(*this, s.point, kPoints, IsKeyTriggered(kInputUp), IsKeyTriggered(kInputDown));
    // The boss key pushes the minimize stage and returns before any click is handled this tick.
    if (IsKeyTriggered(kInputBoss)) {
        PushStage(kStageMinimize);
        return;
    }
    // The preview of the slot row under the pointer.
    const int row =
        hovered >= kFirstRowId && hovered < kFirstRowId + kRowsPerPage ? hovered - kFirstRowId : -1;
    // The preview sprite is cleared first, so an empty row or a failed thumbnail load shows
    // nothing. The render wait comes before the texture is released. The current directory is
    // switched to the save folder for the load and then restored.
    if (row != s.hoveredRow) {
        s.hoveredRow = row;
        SetSprite(0, s.preview.slot, -1, 0, 0, nullptr);
        if (row >= 0 && s.used[row]) {
            WaitRenderIdle();
            m_textures[kScreenSheet2Slot].Release();
            const std::string install = platform::GetCurrentDirectory();
            platform::SetCurrentDirectory(m_settings.saveFolder.GetString());
            const int slot = s.page * kRowsPerPage + row;
            const bool loaded = ThumbnailFileFits(slot) &&
                                m_textures[kScreenSheet2Slot].LoadImage(
                                    &m_d3d, ThumbnailFileName(slot).c_str(), "", 0, true);
            platform::SetCurrentDirectory(install);
            if (loaded) SetSprite(0, s.preview.slot, kScreenSheet2Slot, 0, 0, nullptr);
        }
    }
    switch (id) {
        case 1:
            PlaySysSE(1);
            step = kSlClose;
            break;
        // RequestQuit(false) is followed by kSlExitRefused, which returns to input on the next
        // tick.
        case 2:
            RequestQuit(false);
            step = kSlExitRefused;
            break;
        case 3:
            PlaySysSE(0);
            ConfirmSaveLoad(0, kKindTitle, kSlTitleAnswer, kSlTitle);
            break;
        case 4:
            PlaySysSE(0);
            step = kSlConfig;
            break;
        case 5:
            // Ignored while the mode is locked by SetSaveLoadMode.
            if (g_saveLoadMode[1]) break;
            PlaySysSE(0);
            g_saveLoadMode[0] = g_saveLoadMode[0] ? 0 : 1;
            RebuildSaveLoadContext();
            step = kSlBuild;
            break;
        case 9:
        case 10:
        case 11:
            s.operation = id - 8;
            s.phase = 0;
            step = kSlBuild;
            break;
        default:
            if (id >= kFirstTabId && id < kFirstTabId + kPageCount) {
                PlaySysSE(0);
                if (id - kFirstTabId == s.page) break;
                s.page = id - kFirstTabId;
                RebuildSaveLoadContext();
                step = kSlBuild;
            } else if (id >= kFirstRowId && id < kFirstRowId + kRowsPerPage) {
                SaveLoadSlotChosen(id - kFirstRowId);
            } else if (id >= kFirstLockId && id < kFirstLockId + kRowsPerPage) {
                // Locking works only on player pages and only with no operation active. Voice 22
                // plays only when a slot becomes locked. The change is written at once and the
                // page is rebuilt.
                const int index = id - kFirstLockId;
                if (s.page >= kPlayerPages || s.operation != kOpNone) break;
                const int slot = s.page * kRowsPerPage + index;
                if (!s.locked[index]) PlaySystemVoice(22);
                m_slotInfo[slot].locked = s.locked[index] ? 0 : 1;
                WriteSaveSlotLock(slot);
                step = kSlBuild;
            }
            break;
    }
    // Runs every input tick, so the play-time digits advance while the screen is open.
    UpdatePlayTime(false);
}

void CTessera::SaveLoadStage() {
    SaveLoadLocals& s = m_saveLoad;
    int32_t& step = m_state.step[kStageSaveLoad];
    // s.index is the row last stored by SaveLoadSlotChosen, so every action step acts on that
    // row's slot.
    const int slot = s.page * kRowsPerPage + s.index;
    switch (step) {
        case kSlSetup:
            WaitRenderIdle();
            UpdateTaskbarButtons();
            FreeSaveLoadSprites();
            s.hoveredRow = s.hoveredId = -1;
            s.operation = kOpNone;
            s.phase = 0;
            s.point = -1;
            s.page = ClampPage(m_sysData.saveLoadPage);
            LoadChip("SLBase.kg", kScreenBaseSlot, nullptr);
            LoadChip("SLChip.kg", kScreenChipSlot, nullptr);
            // Display flags 0, 1, 2 and 5 are stored here and restored in kSlClose.
            s.display[0] = m_displayFlags[0];
            s.display[1] = m_displayFlags[1];
            s.display[2] = m_displayFlags[2];
            s.display[3] = m_displayFlags[5];
            ShowMessageLayer(false);
            ShowStanding(false);
            ShowPictureInsert(false);
            s.calendarShown = IsCalendarShown();
            m_state.flags[SysFlag::CalendarShown] = 0;
            if (!m_run.replaying) HideCalendar();
            StopBackgroundVoice();
            SetupSaveLoadButtons(g_saveLoadMode[0] != 0, s.page);
            m_buttons.SetEnabled(true);
            // A new hint table is made for each visit and released on every way out.
            s.hintTable = std::make_unique<CStringTable>();
            s.hintTable->Load(ReadHintText());
            m_renderSuspended = true;
            step = kSlBuild;
            break;

        case kSlBuild:
            BuildSaveLoadPage();
            step = kSlInput;
            break;

        case kSlInput:
            SaveLoadInput();
            break;

        case kSlSaveAnswer:
            step = g_queryAnswer == 1 ? kSlSave : kSlBuild;
            break;
        case kSlCopyAnswer:
            step = g_queryAnswer == 1 ? kSlCopy : kSlInput;
            break;
        case kSlMoveAnswer:
            step = g_queryAnswer == 1 ? kSlMove : kSlInput;
            break;
        case kSlDeleteAnswer:
            step = g_queryAnswer == 1 ? kSlDelete : kSlInput;
            break;
        case kSlLoadAnswer:
            step = g_queryAnswer == 1 ? kSlLoad : kSlInput;
            break;
        case kSlTitleAnswer:
            step = g_queryAnswer == 1 ? kSlTitle : kSlInput;
            break;
        case kSlExitRefused:
            step = kSlInput;
            break;

        // The rebuild that follows shows the new comment and date.
        case kSlSave:
            SaveGame(slot, nullptr, nullptr);
            PlaySystemVoice(s.overwrite ? 36 : 26);
            step = kSlBuild;
            break;

        // Copy and move share this code; a move deletes the source after copying it.
        case kSlCopy:
        case kSlMove:
            CopySaveSlot(s.sourceSlot, slot);
            if (step == kSlMove) DeleteSaveSlot(s.sourceSlot);
            s.operation = kOpNone;
            s.phase = 0;
            step = kSlBuild;
            break;

        case kSlDelete:
            DeleteSaveSlot(slot);
            PlaySystemVoice(23);
            s.operation = kOpNone;
            step = kSlBuild;
            break;

        // On failure, the error is shown and the screen returns to input.
        case kSlLoad:
            ResetGameState();
            BeginPlaySession();
            if (!LoadGame(slot, nullptr)) {
                ShowSystemError("セーブデータが読み込めません"_sj);
                m_state.step[kStageSaveLoad] = kSlInput;
                break;
            }
            ReleaseSaveLoadScreen();
            ResumeAdv();
            if (m_state.display.bgCg != -1) LoadCG(m_state.display.bgCg, 0);
            PlaySystemVoice(27);
            // Pops this screen's button context, and also the message context if it is now on top.
            // The step is reset to setup for the next visit.
            m_buttons.Pop();
            if (strcmp(m_buttons.Top().name, kMessageContext) == 0) m_buttons.Pop();
            s.hintTable.reset();
            m_state.step[kStageSaveLoad] = kSlSetup;
            m_state.step[kStageAdv] = 0;
            break;

        case kSlConfig:
            ReleaseSaveLoadScreen();
            m_buttons.Pop();
            step = kSlSetup;
            PlaySystemVoice(3);
            // m_state.stage is set directly; PopStage is not called here.
            m_state.stage = kStageConfig;  // in place of this screen
            m_renderSuspended = true;
            s.hintTable.reset();
            break;

        // The textures are released directly here rather than through ReleaseSaveLoadScreen, so
        // m_sysData.saveLoadPage is not updated on this path.
        case kSlTitle:
            WaitRenderIdle();
            FreeSaveLoadSprites();
            m_buttons.Pop();
            m_buttons.SetEnabled(false);
            for (int t : {kScreenChipSlot, kScreenBaseSlot, kScreenSheet2Slot})
                m_textures[t].Release();
            ResetGameState();
            m_state.stage = kStageTitle;
            m_state.step[kStageTitle] = 0;
            m_state.step[kStageSaveLoad] = kSlSetup;
            s.hintTable.reset();
            break;

        // Restores the four display flags and the calendar state stored at setup, then pops the
        // stage and the button context.
        case kSlClose:
            ReleaseSaveLoadScreen();
            ShowMessageLayer(s.display[0]);
            ShowStanding(s.display[1]);
            ShowPictureInsert(s.display[2]);
            m_displayFlags[5] = s.display[3];
            ShowCalendar(s.calendarShown);
            PopStage();
            m_buttons.Pop();
            step = kSlSetup;
            m_renderSuspended = true;
            s.hintTable.reset();
            break;

        default:
            break;
    }
}
