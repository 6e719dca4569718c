/*
 * Runs CTessera's stage machine: PushStage and PopStage keep a stack of stages to return to, and
 * DispatchStage calls the handler of the current stage each time it runs. RequestQuit and
 * Terminate enter the exit stage by pushing it, so when the player answers no, ExitStage pops back
 * to the stage that was interrupted. ExitStage moves its own step word from the question through
 * the farewell voice to window destruction. ResetGameState sets the stage, the steps, the stack
 * and the display registers to their starting values. RestoreStageSnapshot brings back only the
 * stage part saved in a StageSnapshot.
 */
#include <cstdio>

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"

namespace {
// The ending confirmation: its question picture, its switch of SystemDataHeader::noConfirm and
// the navigator's line while it is asked.
constexpr int32_t kExitQuestion = 1;
// Index into m_sysData.noConfirm; when that switch is set, ExitStage skips the question.
constexpr int kExitConfirmKind = 7;
constexpr int32_t kVoiceEventExitAsk = 6;
}  // namespace

// The current stage goes on the stack before it is replaced; step words are untouched, so after
// PopStage the old stage resumes at the step it had reached.
void CTessera::PushStage(int32_t stage) {
    m_state.stageStack.push_back(m_state.stage);
    m_state.stage = stage;
}

void CTessera::PopStage() {
    // An empty stack shows the error and sets stage 0, which has no case in DispatchStage and,
    // being below kStageStart, is reported as undefined on every later tick.
    if (m_state.stageStack.empty()) {
        ShowSystemError("ゲームスタックが破綻しています"_sj);
        m_state.stage = 0;
        return;
    }
    m_state.stage = m_state.stageStack.back();
    m_state.stageStack.pop_back();
}

// Leaves the current stage as it is; only the way back is forgotten.
void CTessera::ClearStageStack() {
    m_state.stageStack.clear();
}

// Unlike PushStage, nothing is kept to return to.
void CTessera::SetStage(int32_t stage) {
    m_state.stage = stage;
}

// Registers set to -1 mean nothing is shown or playing, and bgCg gets the black screen;
// kStageStart becomes the logo stage on the next dispatch. The flags, result, bgmLoop, fcg,
// bgOffset and reserved[3] keep their values.
void CTessera::ResetGameState() {
    GameState& s = m_state;
    s.stage = kStageStart;
    for (int32_t& step : s.step) step = 0;
    s.stageStack.clear();
    GameState::DisplayRegisters& d = s.display;
    d.bgCg = GameState::kBlackScreen;
    d.bgm = -1;
    d.kgSlot14 = -1;
    d.loopSe = -1;
    d.bgVoice = -1;
    for (int p = 0; p < GameState::kPositions; ++p) {
        d.kgNo[p] = -1;
        d.positionSpare[p] = -1;
        d.drawOrder[p] = -1;
        d.charaId[p] = -1;
        d.kgFlags[p] = 0;
    }
    d.movie = -1;
    d.movieSkippable = 1;
    d.fcgParam = -1;
    for (int i = 0; i < 3; ++i) s.reserved[i] = 0;
    // The first three display flags start off and the last three on.
    static constexpr bool kDisplayDefaults[6] = {false, false, false, true, true, true};
    for (int i = 0; i < 6; ++i) m_displayFlags[i] = kDisplayDefaults[i];
}

// Only the stage, the step words and the stack come back; display registers and flags stay as they
// are.
void CTessera::RestoreStageSnapshot() {
    m_state.stage = m_stageSnapshot.stage;
    for (int i = 0; i < GameState::kStepCount; ++i) m_state.step[i] = m_stageSnapshot.step[i];
    m_state.stageStack = m_stageSnapshot.stageStack;
}

// Ignored while a quit is already under way or a query is open. For example, immediate false puts
// the exit stage at step 0 (the question), true puts it at 500 (the farewell).
void CTessera::RequestQuit(bool immediate) {
    if (g_quitRequested || m_state.stage == kStageQuery) return;
    g_quitRequested = true;
    PushStage(kStageExit);
    m_state.step[kStageExit] = immediate ? kExitStepFarewell : kExitStepAsk;
}

// Returns once the exit is at the farewell step or later (500, 510, 520 or 900), so the farewell
// voice does not start again. A pending question is skipped without pushing the exit stage a
// second time.
void CTessera::Terminate() {
    if (m_state.stage == kStageExit && m_state.step[kStageExit] >= kExitStepFarewell) return;
    g_quitRequested = true;
    if (m_state.stage != kStageExit) PushStage(kStageExit);
    m_state.step[kStageExit] = kExitStepFarewell;
}

// The step is printed only for a stage in 0 to 32; e.g. stage 40 prints just its number, because
// step has 33 entries.
void CTessera::ReportUndefinedStage() {
    char text[256];
    int32_t stage = m_state.stage;
    if (stage >= 0 && stage < GameState::kStepCount)
        snprintf(text, sizeof text, "Undefined GAMESTAGE : %d : %d", stage, m_state.step[stage]);
    else
        snprintf(text, sizeof text, "Undefined GAMESTAGE : %d", stage);
    ShowSystemError(text);
}

void CTessera::DispatchStage() {
    switch (m_state.stage) {
        case kStageStart:
            m_state.stage = kStageLogo;
            return;
        case kStageAdv:
            AdvStage();
            return;
        case kStageNotice:
            NoticeStage();
            return;
        case kStageExit:
            ExitStage();
            return;
        case kStageMinimize:
            MinimizeStage();
            return;
        case kStageLogo:
            LogoStage();
            return;
        case kStageTitle:
            TitleStage();
            return;
        case kStageQuery:
            QueryStage();
            return;
        case kStageSelect:
            SelectStage();
            return;
        case kStageMap:
            MapStage();
            return;
        case kStageBacklog:
            BacklogStage();
            return;
        case kStageSaveLoad:
            SaveLoadStage();
            return;
        case kStageSong:
            SongStage();
            return;
        case kStageVoiceMessage:
            VoiceMessageStage();
            return;
        case kStageStorySelect:
            StorySelectStage();
            return;
        case kStageAppendScenario:
            AppendScenarioStage();
            return;
        case kStageKGView:
            KGViewStage();
            return;
        case kStageCGMode:
            CGModeStage();
            return;
        case kStageReminiscence:
            ReminiscenceStage();
            return;
        case kStageEndList:
            EndListStage();
            return;
        case kStageConfig:
            ConfigStage();
            return;
        case kStagePopup:
            PopupStage();
            return;
        case kStageStatus:
            StatusStage();
            return;
        case kStageTutorial:
            TutorialStage();
            return;
        case kStagePictureInsert:
            PictureInsertStage();
            return;
        case kStageDateChange:
            DateChangeStage();
            return;
        case kStageMovie:
            MovieStage();
            return;
        case kStageMovieCG:
            MovieCGStage();
            return;
        // Numbers with no case end here: those from 1 to 32 such as 10 or 26 to 28 stay silent,
        // and only numbers outside that range are reported.
        default:
            break;
    }
    // The screens and the ADV stage run their own handlers; a stage number without any is
    // reported on every tick it stays current.
    if (m_state.stage < kStageStart || m_state.stage > kStageStorySelect) ReportUndefinedStage();
}

// Advances at most one step per call, so each step's effect appears on a separate tick.
void CTessera::ExitStage() {
    int32_t& step = m_state.step[kStageExit];
    switch (step) {
        case kExitStepAsk:
            if (m_sysData.noConfirm[kExitConfirmKind]) {
                step = kExitStepFarewell;
                break;
            }
            // The answer is read at kExitStepAnswer the next time this stage runs.
            OpenQuery(kExitQuestion, kExitConfirmKind);
            PlaySystemVoice(kVoiceEventExitAsk);
            step = kExitStepAnswer;
            break;
        case kExitStepAnswer:
            // Only 1 means yes; any other value takes the way back.
            if (g_queryAnswer == 1) {
                step = kExitStepFarewell;
                break;
            }
            // No: back to the screen that was left, and a later exit may ask again.
            step = kExitStepAsk;
            // Returns to the stage that RequestQuit pushed; clearing g_quitRequested lets
            // RequestQuit work again.
            PopStage();
            g_quitRequested = false;
            break;
        case kExitStepFarewell:
            // The voice that is playing is cut so that the farewell voice 7 is heard.
            m_voice.Stop();
            PlaySystemVoice(7);
            step = kExitStepWaitVoice;
            break;
        case kExitStepWaitVoice:
            // Both voice channels have to be silent before the device is released.
            if (!m_voice.IsPlaying() && !m_voice2.IsPlaying()) step = kExitStepRelease;
            break;
        case kExitStepRelease:
            // Rendering goes idle before the device resources are released.
            WaitRenderIdle();
            ReleaseDeviceResources();
            m_mainWnd.Destroy();  // WM_QUIT follows
            // kExitStepDone has no case, so later calls do nothing.
            step = kExitStepDone;
            break;
        default:
            break;
    }
}

// A one-tick stage: it minimizes the window and pops straight back, so it has to be entered by
// PushStage or PopStage reports a broken stack.
void CTessera::MinimizeStage() {
    m_mainWnd.ShowWindow(platform::SW_MINIMIZE);
    PopStage();
}
