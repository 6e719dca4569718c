/*
 * Runs the ending-list stage as a step machine that EndListStage advances once per tick. Set-up,
 * or the rebuild after a replay, loads the base picture and chip sheet and pushes the ENDLIST
 * button context. It adds back and end-game buttons, a button for each chapter whose scene mark is
 * set, and one or two sprites per chapter depending on whether its movie flag is set. Clicking a
 * seen chapter calls Play, which loads that chapter's act into the ADV stage and hands control
 * there. Afterwards the after-play step restores the run flags and requests a rebuild. The sprites
 * and the keyboard point live in game.m_endList between ticks.
 */
#include "screens/EndList.h"

#include "core/CTessera.h"
#include "core/InputMask.h"
#include "screens/ExtrasPages.h"
#include "screens/ScreenPattern.h"
#include "screens/SpecialScene.h"
#include "script/AdvStep.h"

namespace {

// Step values of the stage; any other value makes a tick do nothing.
enum EndListStep : int32_t {
    kEndSetUp = 0,
    kEndBuild = 50,
    kEndInput = 100,
    kEndAfterPlay = 300,
    kEndLeave = 900,
};

constexpr char kEndListContext[] = "ENDLIST";
constexpr char kDummyContext[] = "DUMMY";
constexpr int32_t kBackId = 1;
constexpr int32_t kEndGameId = 3;
// Chapter k's button id is 22 + k, so ids 22 and 23 for the two chapters; the input step maps them
// back with id - kFirstChapterId.
constexpr int32_t kFirstChapterId = 22;
constexpr int kChapters = 2;
constexpr int32_t kFirstChapterMark = 50;  // the button of chapter k needs scene mark 50 + k
// Keyboard points for NavigatePoints, in order: the two chapter panels, then the back and end-game
// buttons, each lying just inside the top-left of that button's screen rectangle.
constexpr GamePoint kPoints[] = {{210, 200}, {705, 200}, {1210, 670}, {1150, 670}};

// The movie flag of chapter k is the table's base plus k times its per-item step, summed in 64
// bits so that no table value can overflow; an index outside the scene-seen range counts as
// unseen. For example, base 60 and step 2 make chapter 1 check mark 62.
bool IsChapterSeen(CTessera& game, int k) {
    const int64_t n = int64_t{SST::GetValue(SST::kMovieFlagBase)} +
                      int64_t{k} * SST::GetValue(SST::kMovieFlagParItem);
    return n >= 0 && n < kSceneSeenCount && IsEndingSeen(game, static_cast<int>(n));
}

void FreeSprites(CTessera& game) {
    // Releases all twelve held entries, including those Build never filled; set-up resets them to
    // empty first.
    for (HeldSprite& h : game.m_endList.sprites) game.ReleaseSprite(h);
}

// Fills the next entry of the sprite list, with used counting them (at most four for two
// chapters), with a layer-0 chip-sheet sprite at (x, y) cut from source.
void Picture(CTessera& game, int& used, int x, int y, const RECT& source) {
    HeldSprite& h = game.m_endList.sprites[used++];
    h = {game.AllocSprite(0, 0), 0};
    game.SetSprite(0, h.slot, kScreenChipSlot, x, y, &source);
}

// Called from set-up and again after each replay; by then the after-play step has popped the dummy
// context and put the title picture in the background.
void Build(CTessera& game) {
    game.LoadBackgroundImage("EDBase.bmp", nullptr);
    game.LoadChip("EDChip.kg", kScreenChipSlot, nullptr);
    // Popped by Play before a replay or by the leave step.
    game.m_buttons.Push(kEndListContext);
    const ButtonDef fixed[] = {ChipButton(kBackId, {1206, 656, 1253, 704}, 387, 0),
                               ChipButton(kEndGameId, {1146, 656, 1193, 704}, 434, 0)};
    for (const ButtonDef& def : fixed) game.m_buttons.Add(&def);
    int used = 0;
    for (int k = 0; k < kChapters; ++k) {
        // Chapter columns sit at x 199 and 694; the button starts 4 pixels left of the pictures.
        const int32_t x = 199 + 495 * k;
        // The button needs scene mark 50 + k, while playing also needs the movie flag; the input
        // step ignores a button whose movie flag is unset.
        if (IsEndingSeen(game, kFirstChapterMark + k)) {
            const ButtonDef def =
                ChipButton(kFirstChapterId + k, {x - 4, 184, x + 392, 466}, 481 + 396 * k, 0);
            game.m_buttons.Add(&def);
        }
        // A seen chapter gets a strip and a larger picture below it, both picked from the sheet by
        // k; an unseen one gets only the strip at the sheet's top-left.
        if (IsChapterSeen(game, k)) {
            Picture(game, used, x, 187, {0, 106 + 53 * k, 387, 159 + 53 * k});
            Picture(game, used, x, 243, {0, 212 + 218 * k, 387, 430 + 218 * k});
        } else {
            Picture(game, used, x, 187, {0, 0, 387, 53});
        }
    }
    game.UpdateTaskbarButtons();
    game.StopVoice();
    game.StopBGM();
    game.StopSE();
    game.PlayBGM(12);
    // No keyboard point is chosen after a build.
    game.m_endList.point = -1;
    game.m_renderSuspended = false;
}

// Chapter k again in the ADV stage, when its act loads.
void Play(CTessera& game, int k) {
    FreeSprites(game);
    game.BeginPlaySession();
    // The file's values may be anything: the sum is taken wide, then as the 32-bit jump.
    const int64_t jump = int64_t{SST::GetValue(SST::kMovieChapterBase)} +
                         int64_t{k} * SST::GetValue(SST::kMovieChapterParItem);
    // The act letter becomes an index, with 'A' as 0. On failure the sprites are already freed and
    // the caller still moves to the after-play step, which rebuilds the page.
    if (!game.m_script.LoadAct(SST::GetValue(SST::kMovieAct) - 'A',
                               SST::GetValue(SST::kMovieSceneBase), static_cast<int32_t>(jump)))
        return;
    // Replay flags; the after-play step sets them back to 0, 0 and 1.
    game.m_run.replaying = 1;
    game.m_run.extraPlay = 1;
    game.m_run.restartAtEnd = 0;
    game.StopBGM();
    game.WaitRenderIdle();
    game.m_state.step[kStageAdv] = kAdvStepStart;
    game.ResumeAdv();
    // A dummy context replaces the list's buttons while the act plays; the after-play step pops
    // it.
    game.m_buttons.Pop();
    game.m_buttons.Push(kDummyContext);
    FreeSprites(game);
    for (int slot :
         {kScreenChipSlot, kScreenSheet2Slot, kScreenSheet3Slot, kScreenSheet4Slot, kWatermarkSlot})
        game.m_textures[slot].Release();
    game.m_renderSuspended = true;
}

}  // namespace

bool IsEndingSeen(CTessera& game, int n) {
    return n >= 0 && n < kSceneSeenCount && game.m_sceneSeen[n].Get() == 1;
}

void CTessera::EndListStage() {
    int32_t& step = m_state.step[kStageEndList];
    switch (step) {
        case kEndSetUp:
            ShowMessageWindow(false);
            // Entries are made empty before Build fills them, because FreeSprites releases all
            // twelve.
            for (HeldSprite& h : m_endList.sprites) h = HeldSprite();
            PlaySystemVoice(30);
            Build(*this);
            step = kEndInput;
            break;
        // Rebuild after a replay, without the system voice.
        case kEndBuild:
            Build(*this);
            step = kEndInput;
            break;
        case kEndInput: {
            int id = UpdateButtons();
            // Releasing the right button or pressing cancel acts as the back button.
            if (IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel)) id = kBackId;
            NavigatePoints(*this, m_endList.point, kPoints, IsKeyTriggered(kInputUp),
                           IsKeyTriggered(kInputDown));
            // k is negative for the fixed ids, so only ids 22 and 23 can reach Play, and only with
            // the movie flag set.
            const int k = id - kFirstChapterId;
            if (id == kBackId) {
                step = kEndLeave;
            } else if (id == kEndGameId) {
                PlaySysSE(0);
                RequestQuit(false);
            } else if (k >= 0 && k < kChapters && IsChapterSeen(*this, k)) {
                Play(*this, k);
                step = kEndAfterPlay;
            }
            break;
        }
        // The next tick this stage gets after Play.
        case kEndAfterPlay:
            m_run.replaying = 0;
            m_run.extraPlay = 0;
            m_run.restartAtEnd = 1;
            ShowMessageWindow(false);
            ShowStanding(false);
            ShowPictureInsert(false);
            m_renderSuspended = true;
            m_buttons.Pop();
            // The title picture stays in the background until the rebuild step on the next tick
            // loads the list's base.
            LoadBackgroundImage("title.bmp", nullptr);
            step = kEndBuild;
            break;
        case kEndLeave:
            WaitRenderIdle();
            FreeSprites(*this);
            for (int slot : {kScreenChipSlot, kScreenSheet2Slot, kScreenSheet3Slot,
                             kScreenSheet4Slot, kWatermarkSlot})
                m_textures[slot].Release();
            // Back to set-up, so the next entry builds everything again, voice included.
            step = kEndSetUp;
            m_renderSuspended = true;
            m_buttons.Pop();
            PopStage();
            break;
        default:
            break;
    }
}
