// The backlog: the last pages of this play, four at a time and newest at the bottom; a page's
// voice can be heard again, and play can jump back to a page with the state it had.
#include <algorithm>
#include <cstring>

#include "core/CTessera.h"
#include "core/InputMask.h"
#include "engine/Cp932Literal.h"
#include "script/AdvStep.h"
#include "script/Calendar.h"
#include "script/SysFlag.h"

namespace {

// Values of the step word m_state.step[kStageBacklog], which BacklogStage switches on each tick.
// Setup is 0, so writing 0 back makes the next opening start from scratch.
enum BacklogStep : int32_t {
    kBacklogSetUp = 0,
    kBacklogRebuild = 50,
    kBacklogInput = 100,
    kBacklogAnswer = 400,
    kBacklogJump = 410,
    kBacklogJumpFailed = 440,
    kBacklogClose = 900,
};

constexpr char kBacklogContext[] = "BACKLOG";
constexpr int kLayer = 1;
constexpr int kRows = BacklogScreen::kRows;
// Row 0 is the bottom row and shows the entry at the scroll position. Each row above, 171 pixels
// higher, shows the next older entry (row r shows entry scroll + r).
constexpr int32_t kRowTop[kRows] = {551, 380, 209, 38};
constexpr int32_t kCloseId = 1;
constexpr int32_t kOlderId = 2;
constexpr int32_t kNewerId = 3;
constexpr int32_t kVoiceId = 6;
constexpr int32_t kJumpId = 1000;
// The knob's y runs from kKnobBottom (609) at scroll 0 up to 609 - 530 = 79 at the oldest entry.
constexpr int32_t kKnobX = 1155;
constexpr int32_t kKnobBottom = 609;
constexpr int32_t kKnobTravel = 530;
constexpr int32_t kNameFont = 2;
constexpr int32_t kJumpQuestion = 5;
constexpr int32_t kJumpConfirm = 13;
constexpr RECT kKnobNormal{482, 588, 500, 623};
constexpr RECT kKnobGrabbed{482, 623, 500, 658};
constexpr RECT kTextOutline{56, 11, 11, 0};  // red, green, blue

// The hover look lies 37 (or 25 for the arrows) below the normal look; pressed equals normal.
constexpr ButtonDef Button(int32_t id, ButtonRect screen, int32_t sx, int32_t sy) {
    const int32_t w = screen.right - screen.left;
    const int32_t h = screen.bottom - screen.top;
    // With the close button, 37 wide and tall, the normal look is 395,588 to 432,625 and the hover
    // look is 395,625 to 432,662.
    const ButtonRect normal{sx, sy, sx + w, sy + h};
    const ButtonRect hover{sx, sy + h, sx + w, sy + 2 * h};
    return ButtonDef{
        id, screen, 0, {kMesChipSlot, kMesChipSlot, kMesChipSlot}, {normal, hover, normal}, {}};
}

// Pushed once at setup; the per-row voice and jump buttons are added and removed on each rebuild.
constexpr ButtonDef kFixedButtons[] = {
    Button(kCloseId, {1205, 656, 1242, 693}, 395, 588),
    Button(kOlderId, {1151, 53, 1176, 78}, 432, 588),
    Button(kNewerId, {1151, 645, 1176, 670}, 457, 588),
};

// Screen-local values of the backlog.

}  // namespace

// Index 0 is the newest entry, the vector's last. With 5 entries, index 0 gives entries[4] and
// index 4 gives entries[0]; anything else gives null. A hit is remembered in cachedIndex.
const BacklogEntry* BacklogList::GetAt(int index) {
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return nullptr;
    cachedIndex = index;
    return &entries[entries.size() - 1 - static_cast<size_t>(index)];
}

// Drops each '$' together with the character after it: "a$nb" gives "ab". A '$' as the last
// character ends the text there.
CQnString StripMessageCodes(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '$') {
            out += *p;
        } else if (!p[1]) {
            break;
        } else {
            ++p;
        }
    }
    return CQnString(out.c_str());
}

// First frees the previous rows' sprites, removes their buttons by id and clears rowVoice, so a
// rebuild after scrolling never adds a button twice or keeps a stale voice.
void CTessera::BuildBacklogRows() {
    BacklogScreen& s = m_backlogScreen;
    for (int32_t sprite : s.rowSprites) FreeSprite(sprite, kLayer);
    s.rowSprites.clear();
    for (int row = 0; row < kRows; ++row) {
        m_buttons.Remove(kVoiceId + row);
        m_buttons.Remove(kJumpId + row);
        s.rowVoice[row] = 0;
    }
    // When no sprite slot is free, the text is skipped. Only allocated slots go into rowSprites,
    // which CloseBacklog frees.
    auto text = [&](int x, int y, const CQnString& t) {
        const int slot = AllocSprite(kLayer, 0);
        if (slot < 0) return;
        SetTextSprite(kLayer, slot, kNameFont, x, y, t);
        if (SpriteSlot* sprite = GetSprite(kLayer, slot)) {
            sprite->blend = 1;  // outlined in the message window's outline colour
            sprite->sourceFrom = kTextOutline;
        }
        s.rowSprites.push_back(slot);
    };
    for (int row = 0; row < kRows; ++row) {
        const BacklogEntry* entry = m_backlog.GetAt(s.scroll + row);
        // Every later index is out of range as well, so the rows above stay empty.
        if (!entry) break;
        const int32_t top = kRowTop[row];
        text(172, top, entry->speakerName);
        // A voice button only when the page has a voice and its speaker is not the narrator id.
        if (entry->voice != 0 && entry->speaker != m_settings.narratorId) {
            const ButtonDef def = Button(kVoiceId + row, {463, top, 500, top + 37}, 358, 588);
            m_buttons.Add(&def);
            s.rowSpeaker[row] = entry->speaker;
            s.rowVoice[row] = entry->voice;
        }
        // The entry at index 0 gets no jump button.
        if (s.scroll + row != 0) {
            const ButtonDef def = Button(kJumpId + row, {408, top, 445, top + 37}, 321, 588);
            m_buttons.Add(&def);
        }
        // Each non-empty line goes 46 pixels below the row top, 30 pixels per line.
        for (int line = 0; line < kPageLines; ++line)
            if (!entry->lines[line].IsEmpty())
                text(202, top + 46 + 30 * line, StripMessageCodes(entry->lines[line].GetString()));
    }
    // With 11 entries and scroll 5, y = 609 - 5 * 530 / 10 = 344. The max keeps a single entry
    // from dividing by zero.
    if (SpriteSlot* knob = GetSprite(kLayer, s.knob))
        knob->yFrom = kKnobBottom - s.scroll * kKnobTravel / std::max(s.count - 1, 1);
}

// Used both by the plain close and by the jump. It restores the calendar to what setup saved, and
// stops the voice only when looping voices are on and a voice was played from here.
void CTessera::CloseBacklog() {
    BacklogScreen& s = m_backlogScreen;
    m_buttons.Pop();
    FreeSprite(s.background, kLayer);
    FreeSprite(s.knob, kLayer);
    s.background = s.knob = -1;
    for (int32_t sprite : s.rowSprites) FreeSprite(sprite, kLayer);
    s.rowSprites.clear();
    if (m_sysData.voiceLoop && s.voicePlayed) StopVoice();
    ShowCalendar(s.calendarShown != 0);
    if (m_settings.economy) {
        m_textures[kBacklogEconomySlot].Release();
        m_textures[kBacklogBackSlot].Release();
    }
}

void CTessera::BacklogInput() {
    BacklogScreen& s = m_backlogScreen;
    int32_t& step = m_state.step[kStageBacklog];
    UpdateBackgroundVoicePause();
    const int32_t id = UpdateButtons();
    // The backlog key itself closes the screen again.
    const bool close = IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel) ||
                       IsKeyTriggered(kInputBacklog);
    const bool held = IsKeyDown(kInputLeftButton | kInputTouch);
    // Letting go drops the grab and restores the knob's normal look.
    if (!held) {
        s.grabbed = false;
        if (SpriteSlot* knob = GetSprite(kLayer, s.knob)) knob->sourceFrom = kKnobNormal;
    }
    // Pushing the minimize stage does not end this tick's input handling.
    if (IsKeyTriggered(kInputBoss)) PushStage(kStageMinimize);
    const int32_t last = s.count - 1;
    // Clamps to 0..last and only requests a rebuild, which happens on the next tick.
    auto scrollTo = [&](int32_t scroll) {
        s.scroll = std::clamp(scroll, 0, last);
        step = kBacklogRebuild;
    };
    if (close || id == kCloseId) {
        step = kBacklogClose;
        return;
    }
    // The arrows move a page of four. With 6 entries, the older arrow goes from scroll 0 to 4,
    // then to 5 (last).
    if (id == kOlderId) return scrollTo(s.scroll + 4);
    if (id == kNewerId) return scrollTo(s.scroll - 4);
    if (id >= kVoiceId && id < kVoiceId + kRows) {
        const int row = id - kVoiceId;
        // rowVoice 0 means the row has no voice button, so a stale id does nothing.
        if (s.rowVoice[row] != 0) {
            PlayVoice(s.rowSpeaker[row], s.rowVoice[row], m_sysData.voiceLoop != 0);
            s.voicePlayed = true;
        }
        return;
    }
    if (id >= kJumpId && id < kJumpId + kRows) {
        s.jumpRow = id - kJumpId;
        // When the jump question is marked as not to be asked, the jump runs at once. Otherwise
        // the answer is read in kBacklogAnswer.
        if (m_sysData.noConfirm[kJumpConfirm]) {
            step = kBacklogJump;
        } else {
            step = kBacklogAnswer;
            OpenQuery(kJumpQuestion, kJumpConfirm);
        }
        return;
    }
    const bool panUp = m_gestures.IsPan(1);
    const bool panDown = m_gestures.IsPan(2);
    // A pan is reset once read, so one pan moves the list by one entry only.
    if (panUp || panDown) m_gestures.Reset(-1);
    // One entry older, only when not already at the oldest.
    if (IsKeyReleased(kInputWheelForward) || IsKeyTriggered(kInputUp) || panDown) {
        if (s.scroll < last) scrollTo(s.scroll + 1);
        return;
    }
    if (IsKeyReleased(kInputWheelBackward) || IsKeyTriggered(kInputDown) || panUp) {
        // Going newer from the newest entry closes the backlog.
        if (s.scroll == 0)
            step = kBacklogClose;
        else
            scrollTo(s.scroll - 1);
        return;
    }
    // The scroll knob: grabbed on the bar, dragged while the button or touch is held.
    if (IsKeyTriggered(kInputLeftButton | kInputTouch) && m_mouseX >= kKnobX && m_mouseX <= 1172 &&
        m_mouseY >= 77 && m_mouseY <= 646) {
        // The knob grabs only inside the bar, x 1155 to 1172 and y 77 to 646.
        s.grabbed = true;
        if (SpriteSlot* knob = GetSprite(kLayer, s.knob)) knob->sourceFrom = kKnobGrabbed;
    }
    if (held && s.grabbed && last > 0) {
        const int32_t y = std::clamp(m_mouseY, 97, 627);
        // The half step rounds to the nearest entry. With last 10 the step is 53: y 627 gives 26 *
        // 10 / 530 = 0, y 344 gives 3090 / 530 = 5, y 97 gives 10. The last > 0 test keeps the
        // division defined.
        const int32_t scroll = ((kKnobTravel / last) / 2 - y + 627) * last / kKnobTravel;
        if (scroll != s.scroll) scrollTo(scroll);
    }
}

void CTessera::JumpBackToPage() {
    BacklogScreen& s = m_backlogScreen;
    WaitRenderIdle();
    CloseBacklog();
    // Row r shows entry scroll + r.
    const int32_t index = s.jumpRow + s.scroll;
    const BacklogEntry* entry = m_backlog.GetAt(index);
    if (!entry) {
        m_state.step[kStageBacklog] = kBacklogJumpFailed;
        return;
    }
    // Copied out before the game state is reset and rebuilt below. Of the run flags, only the four
    // set after the restore carry over.
    const GameState snapshot = entry->scene;
    StandingImageSlot standing[GameState::kPositions];
    std::copy(std::begin(entry->standing), std::end(entry->standing), standing);
    const RuntimeFlags run = m_run;

    // The stage under the backlog (the ADV or the choice stage) starts afresh when it runs again.
    m_state.step[kStageBacklog] = 0;
    // The first pop removes the backlog. The stage it uncovers and the ADV stage get step 0. The
    // stack left after the second pop is saved into m_stageSnapshot, and RestoreStageSnapshot puts
    // it back after the reset.
    PopStage();
    if (m_state.stage >= 0 && m_state.stage < GameState::kStepCount)
        m_state.step[m_state.stage] = 0;
    // Play goes on at the ADV stage's start, which puts the message bar up again; over the choice
    // the ADV stage's step word still holds the step that handed the choice over.
    m_state.step[kStageAdv] = 0;
    PopStage();
    m_stageSnapshot.stage = m_state.stage;
    std::copy(std::begin(m_state.step), std::end(m_state.step), m_stageSnapshot.step);
    m_stageSnapshot.stageStack = m_state.stageStack;
    // The history is kept aside before the reset and put back trimmed.
    BacklogList kept = m_backlog;

    ResetGameState();
    BeginPlaySession();
    RestoreStageSnapshot();
    CopySceneState(m_state, snapshot);
    for (int slot = 0; slot < GameState::kPositions; ++slot) {
        m_standing[slot] = standing[slot];
        if (standing[slot].decoration.id != -1)
            LoadDecorationTexture(slot, standing[slot].decoration.id);
    }
    m_run.replaying = run.replaying;
    m_run.extraPlay = run.extraPlay;
    m_run.noCgSeenMark = run.noCgSeenMark;
    m_run.restartAtEnd = run.restartAtEnd;

    const int32_t* key = snapshot.reserved;  // act, scene, jump, command after the message
    // On failure the backlog becomes the current stage again with the failed step, so the next
    // tick shows the error and returns to the start stage.
    if (!m_script.LoadAct(key[0], key[1], key[2])) {
        m_state.stage = kStageBacklog;
        m_state.step[kStageBacklog] = kBacklogJumpFailed;
        return;
    }
    // key[3] holds the command position plus one; 0 or less means no seek.
    if (key[3] > 0) m_script.Seek(key[3] - 1);
    ResumeAdv();
    // The jumped-to page and every page after it leave the history.
    const size_t drop = std::min(static_cast<size_t>(index) + 1, kept.entries.size());
    kept.entries.resize(kept.entries.size() - drop);
    m_backlog = std::move(kept);
    // The indexes have changed, so the cached one no longer holds.
    m_backlog.cachedIndex = -1;
    if (std::strcmp(m_buttons.Top().name, kMessageContext) == 0) m_buttons.Pop();
}

void CTessera::BacklogStage() {
    BacklogScreen& s = m_backlogScreen;
    int32_t& step = m_state.step[kStageBacklog];
    switch (step) {
        case kBacklogSetUp: {
            s = BacklogScreen();
            s.count = static_cast<int32_t>(m_backlog.entries.size());
            // With fewer than two entries, the stage pops at once without opening.
            if (s.count < 2) {
                PopStage();
                break;
            }
            // The calendar flag is saved and cleared here; CloseBacklog shows the calendar again
            // from the saved value.
            s.calendarShown = m_state.flags[SysFlag::CalendarShown];
            m_state.flags[SysFlag::CalendarShown] = 0;
            if (!m_run.replaying) HideCalendar();
            LoadChip("histback.kg", kBacklogBackSlot, nullptr);
            s.background = AllocSprite(kLayer, 0);
            SetSprite(kLayer, s.background, kBacklogBackSlot, 0, 0, nullptr);
            s.knob = AllocSprite(kLayer, 0);
            SetSprite(kLayer, s.knob, kMesChipSlot, kKnobX, kKnobBottom, &kKnobNormal);
            m_buttons.Push(kBacklogContext);
            for (const ButtonDef& def : kFixedButtons) m_buttons.Add(&def);
            m_buttons.SetEnabled(true);
            m_gestures.Reset(-1);
            step = kBacklogRebuild;
            break;
        }
        case kBacklogRebuild:
            BuildBacklogRows();
            step = kBacklogInput;
            break;
        case kBacklogInput:
            BacklogInput();
            break;
        case kBacklogAnswer:
            // An answer of 0 goes back to input; any other answer jumps.
            step = g_queryAnswer == 0 ? kBacklogInput : kBacklogJump;
            break;
        case kBacklogJump:
            JumpBackToPage();
            break;
        case kBacklogJumpFailed:
            ShowSystemError("ジャンプに失敗しました"_sj);
            // Step 0 so that the next opening sets up afresh. Then the game state is reset and
            // play goes to the start stage.
            step = 0;
            ResetGameState();
            SetStage(kStageStart);
            break;
        case kBacklogClose:
            WaitRenderIdle();
            CloseBacklog();
            m_renderSuspended = true;
            step = 0;
            PopStage();
            break;
        default:
            break;
    }
}
