// The ADV stage (GAMESTAGE 4): plays the story. A state machine on its step word that starts
// scene records, runs script commands in execution passes, shows message pages and waits for the
// player, auto or skip, hands the message bar's choices to AdvFunctions.cpp and follows the
// scene table.
#include <time.h>

#include <cstdint>

#include "core/CMainWnd.h"
#include "core/CTessera.h"
#include "core/SaveData.h"
#include "engine/Cp932Literal.h"
#include "platform/Time.h"
#include "script/AdvFunction.h"
#include "script/AdvStep.h"
#include "script/GameKeys.h"
#include "script/MapData.h"
#include "script/SysFlag.h"

namespace {

// A pass that has run this many commands ends and goes on in the next tick, so that a script
// looping through SC_GOTO cannot hold the game in one tick for ever.
constexpr int kMaxCommandsPerPass = 20000;
// Navigator events.
constexpr int32_t kVoiceEventQuickSave = 8;
// PlaySystemVoice gets this event at the end of a successful AdvQuickLoad; the quick-save event is
// played before WriteQuickSave.
constexpr int32_t kVoiceEventQuickLoad = 9;
// When the choice window is not pinned on, the bar is enabled only while the mouse is in the band
// x 0 to 1279, y 545 to 719. For example, y 600 counts and y 544 does not.
constexpr int kBarTop = 545;
// Upper bound for step 55: once 10000 ms have passed since step 50, the stage goes on even if
// m_voice2 is still playing.
constexpr uint32_t kSystemVoiceWait = 10000;  // milliseconds
// The calendar slide lasts 30 frames and frame t is drawn at t*100/30 percent. For example, t = 15
// gives 50 and t = 29 gives 96. Frame 30 draws 100.
constexpr uint32_t kSlideFrames = 30;

// The wait icon cycles through 18 frames. It advances only when the frame count is more than 6
// past the last advance, so once every 7 frames.
constexpr int kWaitIconFrames = 18;
constexpr uint32_t kWaitIconInterval = 6;

// The high 32 bits of the current UTC time as a FILETIME (100 ns since 1601).
int32_t FileTimeHigh() {
    constexpr int64_t kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Microseconds times 10 give 100 ns ticks since 1970, and adding the 1601 to 1970 gap in ticks
    // moves the epoch. The high 32 bits change about every 429.5 seconds (2^32 × 100 ns).
    const int64_t ticks = std::chrono::duration_cast<std::chrono::microseconds>(now).count() * 10 +
                          kEpochDifference * 10000000LL;
    return static_cast<int32_t>(static_cast<uint64_t>(ticks) >> 32);
}

}  // namespace

// Sets up a fresh play. Flags are cleared except the persistent ones. The calendar goes to month
// 9, day 1. The display registers go to a black screen with nothing playing, and every run switch
// is off. AdvQuickLoad calls this between ResetGameState and LoadGame, so a loaded save overrides
// these defaults.
void CTessera::BeginPlaySession() {
    GameState& s = m_state;
    for (int32_t& flag : s.flags) flag = 0;
    // Only the first kPersistentFlagCount flags are taken from m_persistentFlags; all others stay
    // 0 from the loop above.
    for (int i = 0; i < kPersistentFlagCount; ++i) s.flags[i] = m_persistentFlags[i].Get();
    s.flags[SysFlag::FlagPositionFromBottom] = 1;
    s.flags[SysFlag::CalendarMonth] = 9;
    s.flags[SysFlag::CalendarDay] = 1;
    s.flags[SysFlag::CalendarKind] = 0;
    s.flags[SysFlag::CalendarShown] = 0;

    ShowCalendar(false);  // left drawn during a replay

    m_backlog.entries.clear();
    m_backlog.cachedIndex = -1;
    ClearAllStanding();

    GameState::DisplayRegisters& d = s.display;
    // A value of -1 in these registers means nothing is shown or playing. ResumeAdv tests the same
    // -1 before loading an FCG, a KG or a CG.
    d.bgCg = GameState::kBlackScreen;
    d.bgm = -1;
    d.kgSlot14 = -1;
    d.movie = -1;
    d.fcg = -1;
    d.bgVoice = -1;
    d.fcgParam = -1;
    d.movieSkippable = 1;
    m_message.pictureInsertShown = 0;

    // A recorded choice of -1 means no choice has been recorded yet.
    for (int32_t& choice : m_run.recordedChoices) choice = -1;
    m_run.recordedChoiceIndex = 0;
    m_run.autoMode = 0;
    m_run.skipMode = 0;
    m_run.skipBlocked = 0;
    EndEffect();
    EndCutIn();
    m_run.replaying = 0;
    m_run.extraPlay = 0;
    m_run.noCgSeenMark = 0;
    // With restartAtEnd set, reaching the end of the scene table in AdvEndOfFile goes through
    // ResetToStart instead of popping back to the stage below.
    m_run.restartAtEnd = 1;
    SetSaveLoadMode(false, false);
    m_autoSaveRequest = 0;

    // The play counter and the number of the return-point file of this play.
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(m_persistentFlags[0].Get()) +
                                           static_cast<uint32_t>(FileTimeHigh()));
    // v is persistent flag 0 plus the time's high half, wrapping as unsigned, and the play counter
    // gets v + 1. For example, flag 0 = 5 and a high half of 100 give ReturnFile 105 and
    // PlayCounter 106.
    SPTSetFlagValue(SysFlag::ReturnFile, v);
    SPTSetFlagValue(SysFlag::PlayCounter, static_cast<int32_t>(static_cast<uint32_t>(v) + 1));
    SPTSetFlagValue(SysFlag::ReturnDepth, 0);

    // A running BGM fade ends in silence; otherwise the BGM stops.
    StopBGM();
    StopVoice();
    StopSE();
    m_message.hiddenByScript = 0;
}

// Rebuilds sound and pictures from the display registers of the state just loaded, then pushes the
// ADV stage. AdvQuickLoad calls it after LoadGame. It always returns true.
bool CTessera::ResumeAdv() {
    // Rendering must be idle before the surfaces and textures below are released or reloaded.
    WaitRenderIdle();
    EndEffect();
    const GameState::DisplayRegisters& d = m_state.display;
    PlayBGM(d.bgm);
    // Only -1 releases surface 0. Every other value, kBlackScreen included, goes through LoadCG.
    if (d.bgCg == -1)
        m_surfaces[0].Release();
    else
        LoadCG(d.bgCg, 0);
    if (d.fcg != -1) LoadFCG(d.fcg);
    if (d.kgSlot14 != -1) {
        // The insert slot is released before LoadKG, so the saved picture replaces whatever the
        // slot held.
        m_textures[kPictureInsertSlot].Release();
        LoadKG(d.kgSlot14, kPictureInsertSlot);
        SetPictureInsert(d.kgSlot14, 0, 0);
        m_message.pictureInsertShown = 1;
    }
    ClearMessage();
    // A looping SE of the saved state stays silent.
    StopSE();
    StopVoice();
    PlayBackgroundVoice(d.bgVoice, true);
    // Only display flags 5, 1, 2 and 0 are switched on here; the others keep their values.
    for (int i : {5, 1, 2, 0}) m_displayFlags[i] = true;
    PushStage(kStageAdv);
    SetSaveLoadMode(false, false);
    m_autoSaveRequest = 0;
    return true;
}

// AdvPageInput calls this on every input tick, so the copy follows any change the script makes to
// the two flags.
void CTessera::CopyOverlayEffect() {
    m_advLocal.overlayKind = SPTGetFlagValue(SysFlag::OverlayEffect);
    m_advLocal.overlayParam = SPTGetFlagValue(SysFlag::OverlayEffectParam);
}

// The persistent effect is reapplied only when no effect is running and the copied kind is not
// kOverlayNone, so a running effect is left alone.
void CTessera::RestoreOverlayEffect() {
    CopyOverlayEffect();
    if (!IsEffectActive() && m_advLocal.overlayKind != kOverlayNone) ReapplyPersistentEffect();
}

// Runs one tick of the ADV stage by dispatching on step[kStageAdv]. Short steps are handled
// inline. The others go to AdvStartScene, AdvExecutionPass, AdvPageInput and the rest, and each of
// those sets the next step itself. A step value not listed does nothing, so the stage idles.
void CTessera::AdvStage() {
    int32_t& step = m_state.step[kStageAdv];
    switch (step) {
        // Full setup on entry: every display flag is turned on, the message bar and window are
        // built, and arrivedByJump is cleared so a choice reached from here requests no auto-save.
        case kAdvStepStart:
            for (bool& shown : m_displayFlags) shown = true;
            ViewportFromFlags();
            RestoreOverlayEffect();
            SaveSystemData();
            SetupMessageButtons();
            ClearMessage();
            ShowMessageWindow(true);
            m_buttons.SetEnabled(m_sysData.choiceWindowShown != 0);
            m_message.hoveredButton = 0;
            m_message.typedOut = 1;
            m_message.waitIconTime = m_frameCount;
            for (int32_t& v : m_message.overlayRect) v = 0;
            ShowCalendar(IsCalendarShown());
            // Drawing stays suspended until AdvExecutionPass clears the flag at the start of the
            // first pass.
            m_renderSuspended = true;
            m_gestures.Reset(-1);
            m_advLocal.arrivedByJump = false;
            step = kAdvStepSystemVoice;
            break;
        // Arrival by a jump skips the window setup of step 0. It sets arrivedByJump, which lets
        // AdvStartScene ask AdvSetupChoice for an auto-save.
        case kAdvStepAfterJump:
            SaveSystemData();
            ViewportFromFlags();
            m_gestures.Reset(-1);
            m_advLocal.arrivedByJump = true;
            step = kAdvStepSystemVoice;
            break;
        case kAdvStepSystemVoice:
            // The deadline is a wrapping millisecond count. Step 55 compares the difference as a
            // signed 32-bit value, which stays correct across a wrap of timeGetTime.
            m_advLocal.systemVoiceDeadline = platform::timeGetTime() + kSystemVoiceWait;
            step = kAdvStepWaitSystemVoice;
            break;
        case kAdvStepWaitSystemVoice:
            // A navigator voice (after a quick load) is heard out before the scene goes on.
            if (!m_voice2.IsPlaying() ||
                static_cast<int32_t>(platform::timeGetTime() - m_advLocal.systemVoiceDeadline) > 0)
                step = kAdvStepSceneStart;
            break;
        case kAdvStepSceneStart:
            AdvStartScene();
            break;
        case kAdvStepPass:
            AdvExecutionPass();
            break;
        case kAdvStepWaitEffect:
            AdvWaitEffect();
            break;
        case kAdvStepWaitChara:
            // The pass resumes only after every standing character has stopped moving.
            if (!IsStandingMoving()) step = kAdvStepPass;
            break;
        case kAdvStepBuildPage:
            AdvBuildPage();
            break;
        case kAdvStepVoice:
            AdvStartVoice();
            break;
        case kAdvStepTyping:
            AdvTypePage();
            break;
        case kAdvStepInput:
            AdvPageInput();
            break;
        case kAdvStepSlideStart:
            m_buttons.Remove(kFnCalendarOut);
            m_buttons.Remove(kFnCalendarIn);
            m_advLocal.slideStart = m_frameCount;
            step = kAdvStepSlide;
            break;
        // outward is the opposite of calendarSlidOut, so each slide toggles the calendar. Frames 0
        // to 29 draw partial positions, and after that the final position is stored and input
        // resumes.
        case kAdvStepSlide: {
            const uint32_t t = m_frameCount - m_advLocal.slideStart;
            const bool outward = !m_sysData.calendarSlidOut;
            if (t < kSlideFrames) {
                SlideCalendar(static_cast<int>(t * 100 / kSlideFrames), outward);
                break;
            }
            SlideCalendar(100, outward);
            m_sysData.calendarSlidOut = outward;
            ShowCalendar(IsCalendarShown());
            step = kAdvStepInput;
            break;
        }
        // Pushes the "Message Hide" button context; step 350 pops it, so the two steps must pair.
        case kAdvStepHideWindow:
            ShowMessageWindow(false);
            m_buttons.Push(kMessageHideContext);
            HideCalendar();
            step = kAdvStepHidden;
            break;
        case kAdvStepHidden:
            // The window comes back on a left release, the MessageHide key, a touch, or a right
            // release when rightClickFunction is nonzero.
            if (IsKeyReleased(GameKey::LeftButton) || IsKeyTriggered(GameKey::MessageHide) ||
                IsKeyTriggered(GameKey::Touch) ||
                (IsKeyReleased(GameKey::RightButton) && m_sysData.rightClickFunction != 0))
                step = kAdvStepShowWindow;
            break;
        case kAdvStepShowWindow:
            ShowMessageWindow(true);
            m_buttons.Pop();
            ShowCalendar(IsCalendarShown());
            // With the choice window not pinned on, the bar buttons stay off until AdvPageInput
            // enables them by mouse position.
            if (!m_sysData.choiceWindowShown) m_buttons.SetEnabled(false);
            m_message.hoveredButton = 0;
            step = kAdvStepInput;
            break;
        // Steps 400, 600 and 800 restore the page view after another stage hands control back, and
        // each ends at step 200 with the auto deadline restarted. Step 800 is set when the Boss
        // key pushes kStageMinimize.
        case kAdvStepBackFromScreen:
            m_buttons.SetEnabled(true);
            ShowMessageWindow(true);
            ShowCalendar(IsCalendarShown());
            for (int i : {1, 0, 2}) m_displayFlags[i] = true;
            m_renderSuspended = false;
            if (!m_sysData.choiceWindowShown) m_buttons.SetEnabled(false);
            m_message.hoveredButton = 0;
            ReapplyPersistentEffect();
            ViewportFromFlags();
            UpdateTaskbarButtons();
            SetAutoDeadline(false);
            step = kAdvStepInput;
            break;
        case kAdvStepEndOfFile:
            AdvEndOfFile();
            break;
        case kAdvStepBackFromBacklog:
            ReapplyPersistentEffect();
            ViewportFromFlags();
            m_buttons.SetEnabled(m_sysData.choiceWindowShown != 0);
            SetAutoDeadline(false);
            UpdateTaskbarButtons();
            m_message.hoveredButton = 0;
            m_displayFlags[0] = true;
            m_renderSuspended = false;
            step = kAdvStepInput;
            break;
        case kAdvStepReturn:
            MarkCurrentSceneRead();
            SaveSystemData();
            // If ReturnToBranchPoint fails, the step stays 520, so the mark, save and return are
            // tried again on the next tick.
            if (ReturnToBranchPoint()) {
                RestoreOverlayEffect();
                ViewportFromFlags();
                SetExtraMessageButton(SPTGetFlagValue(SysFlag::ExtraMessageButton) == 1);
                step = kAdvStepSystemVoice;
            }
            break;
        case kAdvStepReturnAsk:
        case kAdvStepQuickSaveAsk:
        case kAdvStepQuickLoadAsk:
            // An answer of 1 moves each ask step to the step ten above: 510 to 520, 700 to 710,
            // 750 to 760. Any other answer restores the effect and returns to input.
            if (g_queryAnswer == 1) {
                step = step == kAdvStepReturnAsk      ? kAdvStepReturn
                       : step == kAdvStepQuickSaveAsk ? kAdvStepQuickSave
                                                      : kAdvStepQuickLoad;
            } else {
                ReapplyPersistentEffect();
                SetAutoDeadline(false);
                step = kAdvStepInput;
            }
            break;
        case kAdvStepQuickSave:
            AdvQuickSave();
            break;
        case kAdvStepQuickLoad:
            AdvQuickLoad();
            break;
        case kAdvStepBackFromBoss:
            for (int i : {0, 1, 2}) m_displayFlags[i] = true;
            m_renderSuspended = false;
            m_buttons.SetEnabled(m_sysData.choiceWindowShown != 0);
            m_message.hoveredButton = 0;
            ReapplyPersistentEffect();
            ViewportFromFlags();
            SetExtraMessageButton(SPTGetFlagValue(SysFlag::ExtraMessageButton) == 1);
            SetAutoDeadline(false);
            UpdateTaskbarButtons();
            step = kAdvStepInput;
            break;
        case kAdvStepCutIn:
            // UpdateCutIn returning true means the cut-in is over; it is ended and the pass
            // resumes.
            if (UpdateCutIn()) {
                EndCutIn();
                step = kAdvStepPass;
            }
            break;
        case kAdvStepTimedWait:
            // The wait ends once the frame count is strictly past waitEnd: with waitEnd 100 it
            // ends at frame 101. A skippable wait also ends on a left or touch release, the Page
            // key, or running skip.
            if ((m_advLocal.waitSkippable && (IsKeyReleased(GameKey::LeftButton | GameKey::Touch) ||
                                              IsKeyTriggered(GameKey::Page) || IsSkipRunning())) ||
                m_frameCount > m_advLocal.waitEnd)
                step = kAdvStepPass;
            break;
        default:
            break;
    }
}

// Rewinds the script and reads the question command, then one option command per jump target up to
// the first -1. It records the targets and hands over to the select stage with its step set to 0.
// It returns false, changing only the script position, when there is no question.
bool CTessera::AdvSetupChoice(const SceneRecord& record, bool requestAutoSave) {
    m_script.Rewind();
    const ScriptCommand* question = m_script.NextCommand();
    if (!question) return false;
    m_run.choiceAct = record.nextAct;
    m_run.choiceScene = record.nextScene;
    m_choiceTimeLimit = record.parameter;
    m_run.chosenIndex = 0;
    SaveReturnPoint();
    SetMessagePage(*question);
    m_message.typedOut = 1;
    if (requestAutoSave && m_sysData.autoSaveAtChoice && !m_run.extraPlay) m_autoSaveRequest = 1;
    m_choiceOptionCount = 0;
    // All targets start at -1, so those after the first -1 jump stay -1. The loop also copies that
    // -1 itself before breaking.
    for (int32_t& target : m_run.choiceTargets) target = -1;
    // Worked example: jumps {3, 7, -1} give targets [3, 7, -1] and two options. With a time limit,
    // the count drops to one button and target 7 becomes the time-out target.
    for (int i = 0; i < RuntimeFlags::kChoiceCount; ++i) {
        m_run.choiceTargets[i] = record.jumps[i];
        if (record.jumps[i] == -1) break;
        ++m_choiceOptionCount;
        const ScriptCommand* option = m_script.NextCommand();
        // A missing option command gives an empty text instead of ending the loop.
        m_choiceTexts[i] = option ? CQnString(m_script.GetLine(option->aValue)) : CQnString();
    }
    // The last target of a timed choice is where the time-out leads: it gets no button.
    if (m_choiceTimeLimit != 0) --m_choiceOptionCount;
    ShowMessageWindow(false);
    SetStage(kStageSelect);
    // The ADV step is left as it was, so when the select stage returns, the ADV stage resumes from
    // that step.
    m_state.step[kStageSelect] = 0;
    return true;
}

// Each destination whose jump is not -1 carries the record's next act and scene plus that jump;
// every other destination is marked unused. The ADV step is set to 0, so returning from the map
// stage goes through the full setup of step 0.
void CTessera::AdvSetupMap(const SceneRecord& record, bool requestAutoSave) {
    SaveReturnPoint();
    MapData map;
    map.mapNumber = record.parameter;
    for (int i = 0; i < MapData::kDestinations; ++i) {
        MapDestination& d = map.destinations[i];
        if (record.jumps[i] != -1)
            d = {1, record.nextAct, record.nextScene, record.jumps[i]};
        else
            d = {0, -1, -1, -1};
    }
    SetMapData(&map);
    if (requestAutoSave && m_sysData.autoSaveAtChoice && !m_run.extraPlay) m_autoSaveRequest = 1;
    m_state.step[kStageAdv] = kAdvStepStart;
    SetStage(kStageMap);
}

// Takes the current scene record. No record goes to end of file, a choice goes to the select
// stage, a map goes to the map stage, and any other type starts an execution pass. arrivedByJump
// is read and cleared only for choice records.
void CTessera::AdvStartScene() {
    int32_t& step = m_state.step[kStageAdv];
    UpdateTaskbarButtons();
    const SceneRecord* record = m_script.CurrentScene();
    if (!record) {
        step = kAdvStepEndOfFile;
        return;
    }
    switch (record->type) {
        case kSceneChoice: {
            const bool byJump = m_advLocal.arrivedByJump;
            m_advLocal.arrivedByJump = false;
            // A choice without a question cannot be offered: its record is left like the end
            // of a command file, which follows its next key.
            if (!AdvSetupChoice(*record, byJump)) step = kAdvStepEndOfFile;
            break;
        }
        case kSceneMap:
            // Entering a map from here never requests an auto-save; AdvEndOfFile passes true.
            AdvSetupMap(*record, false);
            break;
        default:
            step = kAdvStepPass;
            break;
    }
}

// Records the background and KG positions before the pass. It then runs commands until
// RunScriptCommand returns false, the script ends, or 20000 commands have run. A background asked
// for during the pass is loaded once, after the loop.
void CTessera::AdvExecutionPass() {
    int32_t& step = m_state.step[kStageAdv];
    DisplayDelta& delta = m_displayDelta;
    delta.previousBg = m_state.display.bgCg;
    delta.pendingBg = DisplayDelta::kNone;
    for (int p = 0; p < GameState::kPositions; ++p) {
        delta.previousKg[p] = m_state.display.kgNo[p];
        delta.pendingKg[p] = -1;
    }
    m_renderSuspended = false;

    ExecutionPass pass;
    for (int run = 0; run < kMaxCommandsPerPass; ++run) {
        const ScriptCommand* command = m_script.NextCommand();
        // At the end of the script, stepSet keeps the effect wait from overwriting the end-of-file
        // step.
        if (!command) {
            pass.stepSet = true;
            m_renderSuspended = true;
            step = kAdvStepEndOfFile;
            break;
        }
        // A command returning false ends the pass with the step the command chose. After 20000
        // commands the step is still 100, so the next tick continues.
        if (!RunScriptCommand(*command, pass)) break;
    }

    if (delta.pendingBg != DisplayDelta::kNone) {
        m_state.display.bgCg = delta.pendingBg;
        LoadCG(delta.pendingBg, 0);
        // keepViewport keeps the viewport the flags describe. Otherwise the viewport is reset and
        // the viewport flag cleared.
        if (pass.keepViewport) {
            ViewportFromFlags();
        } else {
            ResetViewport();
            SPTSetFlagValue(SysFlag::ViewportFlag, 0);
        }
    }
    if (pass.waitForEffect && !pass.stepSet) step = kAdvStepWaitEffect;
}

// A left or Page press, or a touch release, stops skip. A right release or held Cancel turns both
// auto and skip off, but only a right release or a newly pressed Cancel ends the effect. The pass
// resumes once no effect is active.
void CTessera::AdvWaitEffect() {
    if (IsKeyDown(GameKey::LeftButton | GameKey::Page) || IsKeyReleased(GameKey::Touch)) StopSkip();
    if (IsKeyReleased(GameKey::RightButton) || IsKeyDown(GameKey::Cancel)) {
        m_run.autoMode = 0;
        m_run.skipMode = 0;
    }
    if (IsKeyReleased(GameKey::RightButton) || IsKeyTriggered(GameKey::Cancel)) EndEffect();
    if (!IsEffectActive()) m_state.step[kStageAdv] = kAdvStepPass;
}

// Auto mode is turned off here only when the autoCancel setting is on.
void CTessera::StopSkip() {
    m_run.skipMode = 0;
    if (m_sysData.autoCancel) m_run.autoMode = 0;
}

// The voice is stopped only when a replayed voice is playing and voiceLoop is on. The flag is
// cleared in every case.
void CTessera::StopReplayedVoice() {
    if (m_advLocal.replayedVoicePlaying && m_sysData.voiceLoop) StopVoice();
    m_advLocal.replayedVoicePlaying = false;
}

void CTessera::TurnPage() {
    StopReplayedVoice();
    m_state.step[kStageAdv] = kAdvStepPass;
}

// Handles one tick of step 200, in this order: bar state, cancelling auto or skip, button update,
// skip, page on voice end, auto deadline, the Boss key, then a function or a page turn, and last
// the wait icon.
void CTessera::AdvPageInput() {
    int32_t& step = m_state.step[kStageAdv];
    const BacklogEntry* newest = m_backlog.entries.empty() ? nullptr : &m_backlog.entries.back();
    const int taskbarCommand = PopWindowCommand();

    UpdateBackgroundVoicePause();

    const bool barEnabled =
        !m_message.hiddenByScript &&
        (m_sysData.choiceWindowShown ||
         (m_mouseX >= 0 && m_mouseX <= 1279 && m_mouseY >= kBarTop && m_mouseY <= 719));
    m_message.barShown = barEnabled;
    m_buttons.SetEnabled(barEnabled);

    if (m_run.autoMode || m_run.skipMode) {
        if (IsKeyDown(GameKey::LeftButton | GameKey::Page | GameKey::Touch)) StopSkip();
        if (IsKeyReleased(GameKey::RightButton) || IsKeyDown(GameKey::Cancel) ||
            taskbarCommand == kWindowCommandStop) {
            m_run.autoMode = 0;
            m_run.skipMode = 0;
            // Returning here keeps the cancelling right click from also counting as a bar function
            // or a page turn.
            return;
        }
    }
    // The bar's clicks come from the button update of the message-bar set.
    const int32_t clicked = barEnabled ? UpdateButtons() : kFnNone;
    m_message.hoveredButton = barEnabled ? m_buttons.GetHoveredId() : 0;

    // Held Skip or skip mode turns the page every tick without waiting for input, as long as
    // IsSkipAllowed agrees.
    if ((IsKeyDown(GameKey::Skip) || m_run.skipMode) && IsSkipAllowed()) {
        SPTSetFlagValue(SysFlag::AutoPageOnVoiceEnd, 0);
        step = kAdvStepPass;
        return;
    }
    if (newest) {
        const bool audible = IsPageVoiceAudible(*newest);
        const bool voiceEnded = !m_voice.IsPlaying();
        // A page set to turn on voice end turns as soon as its voice is not audible or has
        // finished, and the flag is cleared for the next page.
        if (IsAutoPageOnVoiceEnd() && (!audible || voiceEnded)) {
            SPTSetFlagValue(SysFlag::AutoPageOnVoiceEnd, 0);
            step = kAdvStepPass;
            return;
        }
        // In auto mode, a voiced page waits for its voice to end and an unvoiced page waits until
        // the frame count passes autoDeadline.
        if (m_run.autoMode && (audible ? voiceEnded : m_frameCount > m_run.autoDeadline)) {
            step = kAdvStepPass;
            return;
        }
    }

    const int32_t function = SelectAdvFunction(clicked, taskbarCommand);
    CopyOverlayEffect();
    // The Boss key, or a right release when rightClickFunction is 8, ends the effect and pushes
    // the minimize stage; step 800 restores the page afterwards.
    if (IsKeyTriggered(GameKey::Boss) ||
        (IsKeyReleased(GameKey::RightButton) && m_sysData.rightClickFunction == 8)) {
        EndEffect();
        PushStage(kStageMinimize);
        step = kAdvStepBackFromBoss;
        return;
    }
    // Only functions from kFnBacklog to kFnTweet run; otherwise a left, touch or wheel-down
    // release, or Page or Down, turns the page.
    if (function >= kFnBacklog && function <= kFnTweet) {
        RunAdvFunction(function);
    } else if (IsKeyReleased(GameKey::LeftButton | GameKey::Touch | GameKey::WheelDown) ||
               IsKeyTriggered(GameKey::Page | GameKey::Down)) {
        TurnPage();
    }

    if (m_frameCount > m_message.waitIconTime + kWaitIconInterval) {
        m_message.waitIconFrame = (m_message.waitIconFrame + 1) % kWaitIconFrames;
        m_message.waitIconTime = m_frameCount;
    }
}

// Keeps the highest program counter reached for each read mark, and a negative mark records
// nothing. For example, a stored 40 with pc 35 stays 40, and pc 52 raises it to 52.
void CTessera::MarkCurrentSceneRead() {
    const int32_t mark = ReadMarkIndex();
    const int32_t pc = m_script.GetProgramCounter();
    if (mark >= 0 && m_textRead[mark].Get() < pc) m_textRead[mark] = pc;
}

// Clears display flags 1, 0, 3, 4 and 2 but turns 5 on, turns off auto and skip, unwinds buttons
// and stages, zeroes every stage step, stops the BGM and hides the window, then sets the start
// stage.
void CTessera::ResetToStart() {
    m_displayFlags[5] = true;
    for (int i : {1, 0, 3, 4, 2}) m_displayFlags[i] = false;
    m_run.autoMode = 0;
    m_run.skipMode = 0;
    m_buttons.PopToRoot();
    ClearStageStack();
    for (int32_t& s : m_state.step) s = 0;
    StopBGM();
    ShowMessageWindow(false);
    HideCalendar();
    SetStage(kStageStart);
}

// Marks the scene read and saves system data before asking the script for the next scene, so the
// read mark is stored whichever branch follows.
void CTessera::AdvEndOfFile() {
    int32_t& step = m_state.step[kStageAdv];
    MarkCurrentSceneRead();
    SaveSystemData();
    // If the next scene fails, play resets to the start. At the end of the table the step goes
    // back to 0, and restartAtEnd chooses between the start stage and popping back to the stage
    // below.
    switch (m_script.NextScene()) {
        case kNextSceneFailed:
            ResetToStart();
            break;
        case kNextSceneEnd:
            step = kAdvStepStart;
            m_run.autoMode = 0;
            m_run.skipMode = 0;
            StopBGM();
            if (m_run.restartAtEnd) {
                ResetToStart();
            } else {
                WaitRenderIdle();
                m_buttons.Pop();
                PopStage();
                ShowMessageWindow(false);
                HideCalendar();
            }
            break;
        case kNextSceneScript:
            step = kAdvStepPass;
            break;
        case kNextSceneChoice:
            // Without a question the step stays: the next tick follows the record's next key.
            // With one, the stage comes back to start the scene the choice stage loads, not to
            // the end of this file, which would step past it.
            if (const SceneRecord* record = m_script.CurrentScene();
                record && AdvSetupChoice(*record, true))
                step = kAdvStepSceneStart;
            break;
        case kNextSceneMap:
            // AdvSetupMap itself sets the ADV step to 0 for the return from the map.
            if (const SceneRecord* record = m_script.CurrentScene()) AdvSetupMap(*record, true);
            break;
        default:
            break;
    }
}

// Waits for rendering to go idle, plays the quick-save voice and writes the save, then restores
// the effect and the auto deadline before input resumes.
void CTessera::AdvQuickSave() {
    WaitRenderIdle();
    PlaySystemVoice(kVoiceEventQuickSave);
    WriteQuickSave();
    ReapplyPersistentEffect();
    SetAutoDeadline(false);
    m_state.step[kStageAdv] = kAdvStepInput;
}

// The step is set to input first, so an out-of-range ring index returns to input with nothing
// loaded. Otherwise the state is reset, a new session begun, and the quick-save slot loaded over
// it. A failed load shows an error and goes to the title.
void CTessera::AdvQuickLoad() {
    m_state.step[kStageAdv] = kAdvStepInput;
    const int32_t ring = m_sysData.quickSaveRing;
    if (ring < 0 || ring >= kQuickSaveSlotCount) return;
    WaitRenderIdle();
    const int slot = QuickLoadSlot();
    ResetGameState();
    BeginPlaySession();
    if (!LoadGame(slot, nullptr)) {
        ShowSystemError("セーブデータが読み込めませんのでタイトルに戻ります"_sj);
        SetStage(kStageTitle);
        m_state.step[kStageTitle] = 0;
        return;
    }
    // The stage stack is cleared before ResumeAdv pushes the ADV stage.
    ClearStageStack();
    ResumeAdv();
    ShowCalendar(IsCalendarShown());
    RestoreOverlayEffect();
    ViewportFromFlags();
    SetExtraMessageButton(SPTGetFlagValue(SysFlag::ExtraMessageButton) == 1);
    PlaySystemVoice(kVoiceEventQuickLoad);
    // Step 50 starts the up-to-10-second wait, so the quick-load voice is heard before the scene
    // resumes.
    m_state.step[kStageAdv] = kAdvStepSystemVoice;
}
