// The tutorial list, stage 22: up to three chapters, opening up as persistent flag 2 grows; the
// chosen chapter plays in the ADV stage and the list comes back when it ends.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "screens/ScreenPattern.h"
#include "screens/SpecialScene.h"
#include "script/AdvStep.h"

namespace {

// Steps of the tutorial stage, kept in m_state.step[kStageTutorial] between ticks. Set-up leads to
// buttons, then input. Input leads to after-play (which returns to buttons), exit-answer (which
// returns to input or rests) or leave (which resets to set-up). kTutorialRest has no case, so once
// the window is destroyed every later tick falls to default and does nothing.
enum TutorialStep : int32_t {
    kTutorialSetUp = 0,
    kTutorialButtons = 50,
    kTutorialInput = 100,
    kTutorialAfterPlay = 300,
    kTutorialExitAnswer = 400,
    kTutorialLeave = 900,
    kTutorialRest = 999,
};

// Ids that UpdateButtons returns for this list; the chapters take 12, 13 and 14.
enum TutorialId : int32_t {
    kBackId = 1,
    kEndGameId = 2,
    kFirstChapterId = 12,
};

constexpr char kTutorialContext[] = "TUTORIAL";
constexpr char kTutorialBase[] = "TutBase.bmp";
constexpr char kTutorialChip[] = "TutChip.kg";
constexpr int kChapters = 3;
constexpr int kChapterFlag = 2;  // persistent flag: how many chapters beyond the first are open

// Special-scene variables of the tutorial.
constexpr int kTutAct = 40;
// Read through SST::GetValue: the act letter, the scene, and the base and per-chapter stride that
// give the chapter number handed to LoadAct.
constexpr int kTutScene = 41;
constexpr int kTutChapterBase = 42;
constexpr int kTutChapterPerItem = 43;

// TutChip.kg: the chapter looks 361 × 138 side by side (normal looks in the top row, hover
// looks in the row under them; the first chapter's normal look is the base picture's own), the
// end-game and back looks 47 × 48 below them, hover looks under those.
constexpr ButtonDef Button(int32_t id, ButtonRect screen, ButtonRect normal, ButtonRect hover) {
    // Every look comes from the chip sheet, and the pressed look reuses the normal one.
    return ButtonDef{
        id, screen, 0, {kScreenChipSlot, kScreenChipSlot, kScreenChipSlot}, {normal, hover, normal},
        {}};
}
// Each small button is 47 × 48 at y 656..704. `sx` picks the column: 0 for end-game, 47 for back.
constexpr ButtonDef SmallButton(int32_t id, int32_t left, int32_t sx) {
    return Button(id, {left, 656, left + 47, 704}, {sx, 276, sx + 47, 324},
                  {sx, 324, sx + 47, 372});
}
constexpr ButtonDef Chapter(int n, int32_t left) {
    // For n = 1, sx is 361, so the normal look is {361, 0, 722, 138} and the hover look is {361,
    // 138, 722, 276}. For n = 0 the normal rect is empty.
    const int32_t sx = 361 * n;
    const ButtonRect normal = n == 0 ? ButtonRect{} : ButtonRect{sx, 0, sx + 361, 138};
    return Button(kFirstChapterId + n, {left, 175, left + 361, 313}, normal,
                  {sx, 138, sx + 361, 276});
}
constexpr ButtonDef kBackButton = SmallButton(kBackId, 1206, 47);
constexpr ButtonDef kEndGameButton = SmallButton(kEndGameId, 1146, 0);
// Screen lefts step by 404: each 361-wide button plus a 43-pixel gap.
constexpr ButtonDef kChapterButtons[kChapters] = {Chapter(0, 56), Chapter(1, 460), Chapter(2, 864)};

// Keyboard points, each a few pixels inside a button: the three chapters, then end-game, then
// back. All three chapter points are here even when a chapter's button was not added.
constexpr GamePoint kTutorialPoints[] = {
    {60, 180}, {464, 180}, {868, 180}, {1177, 688}, {1237, 688}};

// Runs before the buttons are rebuilt, before a chapter plays, and on both ways out.
void FreeTutorialSprites(CTessera& g) {
    for (int& sprite : g.m_tutorial.sprites) {
        g.ReleaseSprite(sprite, 0);
    }
}

// Called at set-up and again after a chapter ends, because the after-play path does not rerun
// set-up.
void LoadTutorialPictures(CTessera& g) {
    g.LoadBackgroundImage(kTutorialBase, nullptr);
    g.LoadChip(kTutorialChip, kScreenChipSlot, nullptr);
}

}  // namespace

void CTessera::TutorialStage() {
    // A reference, so each step written here is the one run on the next tick.
    int32_t& step = m_state.step[kStageTutorial];
    TutorialLocals& t = m_tutorial;
    switch (step) {
        case kTutorialSetUp:
            LoadTutorialPictures(*this);
            // Fresh locals leave both sprites at -1 and no keyboard point chosen.
            t = TutorialLocals();
            // Rendering stays suspended until the buttons are in place, when it is lifted again
            // below.
            m_renderSuspended = true;
            step = kTutorialButtons;
            break;

        case kTutorialButtons: {
            // This step is re-entered after every chapter, so old sprites go before the context is
            // pushed again.
            FreeTutorialSprites(*this);
            m_buttons.Push(kTutorialContext);
            m_buttons.Add(&kBackButton);
            m_buttons.Add(&kEndGameButton);
            // The first chapter always; each further one as the flag has grown past it.
            const int32_t open = m_persistentFlags[kChapterFlag].Get();
            // With flag value 0 only chapter 0 is added, with 1 chapters 0 and 1, with 2 or more
            // all three. A negative value still gives chapter 0.
            for (int n = 0; n < kChapters; ++n)
                if (n == 0 || open > n - 1) m_buttons.Add(&kChapterButtons[n]);
            m_renderSuspended = false;
            step = kTutorialInput;
            break;
        }

        case kTutorialInput: {
            // A released right button or a held cancel key overrides any click with back.
            int32_t id = UpdateButtons();
            if (IsKeyReleased(kInputRightButton) || IsKeyDown(kInputCancel)) id = kBackId;
            // Up and down move t.point through the five points.
            NavigatePoints(*this, t.point, kTutorialPoints, IsKeyTriggered(kInputUp),
                           IsKeyTriggered(kInputDown));
            if (id == kBackId) {
                step = kTutorialLeave;
            } else if (id == kEndGameId) {
                RequestQuit(false);
                step = kTutorialExitAnswer;
            } else if (id >= kFirstChapterId && id < kFirstChapterId + kChapters) {
                // n is 0..2 by the range check above.
                const int32_t n = id - kFirstChapterId;
                // Summed wide: a table with huge steps must not wrap onto another chapter.
                const int64_t chapter =
                    std::clamp<int64_t>(int64_t{SST::GetValue(kTutChapterBase)} +
                                            int64_t{n} * SST::GetValue(kTutChapterPerItem),
                                        INT32_MIN, INT32_MAX);
                // If LoadAct fails, the break leaves the step at input, so the list stays up and
                // another choice can be made.
                BeginPlaySession();
                // The act letter minus 'A' gives a zero-based act, so 'C' is act 2.
                if (!m_script.LoadAct(SST::GetValue(kTutAct) - 'A', SST::GetValue(kTutScene),
                                      static_cast<int32_t>(chapter)))
                    break;
                m_run.restartAtEnd = 0;
                // extraPlay makes SelectAdvFunction drop right-click save and load, and
                // RunAdvFunction refuse quick save and quick load; after-play clears it again.
                m_run.extraPlay = 1;
                FreeTutorialSprites(*this);
                WaitRenderIdle();
                // The ADV stage restarts from its first step and runs the chapter.
                m_state.step[kStageAdv] = kAdvStepStart;
                ResumeAdv();
                // The dummy context sits over the tutorial buttons during play; after-play pops it
                // first.
                m_buttons.Push(kDummyContext);
                m_renderSuspended = true;
                step = kTutorialAfterPlay;
            }
            break;
        }

        // The run flags are restored, and both contexts are popped: dummy, then tutorial. The
        // buttons step pushes a fresh tutorial context.
        case kTutorialAfterPlay:
            m_renderSuspended = true;
            m_run.extraPlay = 0;
            m_run.restartAtEnd = 1;
            m_buttons.Pop();  // "DUMMY"
            m_buttons.SetEnabled(true);
            m_buttons.Pop();  // "TUTORIAL"
            // Sound and the ADV layers left over from the chapter are stopped and hidden before
            // the list pictures return.
            StopBGM();
            StopVoice();
            StopSE();
            ShowMessageWindow(false);
            ShowStanding(false);
            ShowPictureInsert(false);
            LoadTutorialPictures(*this);
            step = kTutorialButtons;
            break;

        case kTutorialExitAnswer:
            // Only an answer of 1 goes on to quit; any other answer returns to the list.
            if (g_queryAnswer != 1) {
                step = kTutorialInput;
                break;
            }
            WaitRenderIdle();
            m_textures[kScreenChipSlot].Release();
            m_textures[kScreenBaseSlot].Release();
            FreeTutorialSprites(*this);
            // With the window destroyed, the step moves to kTutorialRest, which has no case.
            m_mainWnd.Destroy();
            step = kTutorialRest;
            break;

        case kTutorialLeave:
            WaitRenderIdle();
            m_renderSuspended = true;
            // The context popped here is the one pushed in the buttons step.
            m_buttons.Pop();
            for (int slot : {kScreenChipSlot, kScreenSheet2Slot, kScreenBaseSlot})
                m_textures[slot].Release();
            FreeTutorialSprites(*this);
            // Reset before PopStage so the next entry into stage 22 starts from set-up.
            step = kTutorialSetUp;
            PopStage();
            break;

        default:
            break;
    }
}
