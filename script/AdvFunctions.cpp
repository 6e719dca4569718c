// The ADV stage's message-bar functions: which one the player chose with the bar, a key, a
// swipe or the taskbar, and what each does.
#include "core/CMainWnd.h"
#include "core/CTessera.h"
#include "core/SaveData.h"
#include "engine/Cp932Literal.h"
#include "script/AdvFunction.h"
#include "script/AdvStep.h"
#include "script/GameKeys.h"

namespace {

// Interface sounds and navigator events.
constexpr int32_t kSysSeClick = 0;
// Navigator event played instead of the click sound when config opens.
constexpr int32_t kVoiceEventConfig = 3;
// Confirmation switches of SystemDataHeader::noConfirm.
constexpr int kConfirmQuickSave = 3;
// Indices into m_sysData.noConfirm, and question numbers passed to OpenQuery.
constexpr int kConfirmQuickLoad = 4;
constexpr int kConfirmReturn = 14;
constexpr int kQuestionReturn = 7;
constexpr int kQuestionQuickSave = 2;
constexpr int kQuestionQuickLoad = 3;

}  // namespace

// Starts from the bar button clicked, and each later source overwrites it, so the last match wins.
// For example, a bar click on skip with the jump key triggered returns kFnJump.
int32_t CTessera::SelectAdvFunction(int32_t clicked, int taskbarCommand) {
    int32_t function = clicked;
    if (taskbarCommand == kWindowCommandAuto) function = kFnAuto;
    if (taskbarCommand == kWindowCommandSkip) function = kFnSkip;
    // Settings 0 and 2 both mean hide. Save and load are only taken outside extra play, and 8
    // keeps whatever was chosen. The replayed voice stops on any right release.
    if (IsKeyReleased(GameKey::RightButton)) {
        switch (m_sysData.rightClickFunction) {
            case 0:
            case 2:
                function = kFnHide;
                break;
            case 1:
                function = kFnMenu;
                break;
            case 3:
                function = kFnConfig;
                break;
            case 4:
                if (!m_run.extraPlay) function = kFnSave;
                break;
            case 5:
                if (!m_run.extraPlay) function = kFnLoad;
                break;
            case 6:
                function = kFnSkip;
                break;
            case 7:
                function = kFnAuto;
                break;
            case 8:
                break;  // the boss key, below
            default:
                ShowSystemError("右クリックに無効な機能番号が設定されています"_sj);
                break;
        }
        StopReplayedVoice();
    }
    if (IsKeyTriggered(GameKey::MessageHide)) function = kFnHide;
    // A released wheel-up, or the backlog or up key, opens the backlog.
    if (IsKeyReleased(GameKey::WheelUp) || IsKeyTriggered(GameKey::Backlog | GameKey::Up))
        function = kFnBacklog;
    if (IsKeyTriggered(GameKey::Menu)) function = kFnMenu;
    if (IsKeyTriggered(GameKey::Auto)) function = kFnAuto;
    if (IsKeyTriggered(GameKey::QuickSave)) function = kFnQuickSave;
    if (IsKeyTriggered(GameKey::QuickLoad)) function = kFnQuickLoad;
    if (IsKeyTriggered(GameKey::Config)) function = kFnConfig;
    if (IsKeyTriggered(GameKey::Right)) function = kFnVoiceReplay;
    // Swipes: up, down, left, right.
    static constexpr int32_t kPanFunctions[4] = {kFnBacklog, kFnHide, kFnAuto, kFnSkip};
    // Directions 1..4 index the table at 0..3. The first pan found wins and resets the gesture
    // state with -1.
    for (int direction = 1; direction <= 4; ++direction) {
        if (!m_gestures.IsPan(direction)) continue;
        function = kPanFunctions[direction - 1];
        m_gestures.Reset(-1);
        break;
    }
    if (IsKeyTriggered(GameKey::Jump)) function = kFnJump;
    return function;
}

// Opens a screen over the ADV stage. Effects end, a thumbnail is captured, the buttons are
// disabled and the window, calendar and display flags 1, 0 and 2 are hidden. The ADV step is set
// so the stage resumes there when the pushed stage pops. Config plays a navigator voice; other
// screens play the click sound.
void CTessera::OpenAdvScreen(int32_t stage) {
    EndEffect();
    HideTimedIndicator();
    CaptureThumbnail();
    m_renderSuspended = true;
    if (stage == kStageConfig)
        PlaySystemVoice(kVoiceEventConfig);
    else
        PlaySysSE(kSysSeClick);
    m_buttons.SetEnabled(false);
    ShowMessageWindow(false);
    HideCalendar();
    for (int i : {1, 0, 2}) m_displayFlags[i] = false;
    PushStage(stage);
    m_state.step[kStageAdv] = kAdvStepBackFromScreen;
}

// Cases that break early leave the ADV step unchanged. Ids with no case here, kFnNone among them,
// change nothing.
void CTessera::RunAdvFunction(int32_t function) {
    int32_t& step = m_state.step[kStageAdv];
    // Straight on when the player switched this confirmation off; else ask and wait.
    auto confirm = [&](int kind, int question, int32_t askStep, int32_t doStep) {
        if (m_sysData.noConfirm[kind]) {
            step = doStep;
            return;
        }
        step = askStep;
        OpenQuery(question, kind);
    };
    switch (function) {
        case kFnBacklog:
            // The backlog opens only with at least two entries.
            if (m_backlog.entries.size() <= 1) break;
            EndEffect();
            HideTimedIndicator();
            PlaySysSE(kSysSeClick);
            m_displayFlags[0] = false;
            StopReplayedVoice();
            PushStage(kStageBacklog);
            step = kAdvStepBackFromBacklog;
            break;
        case kFnAuto:
            PlaySysSE(kSysSeClick);
            // Auto toggles, and turning it on also turns skip off.
            if (m_run.autoMode) {
                m_run.autoMode = 0;
            } else {
                m_run.autoMode = 1;
                StopReplayedVoice();
                m_run.skipMode = 0;
            }
            UpdateTaskbarButtons();
            step = kAdvStepPass;
            break;
        case kFnSkip:
            // Skip needs either the skip-unread setting or a page already read.
            if (!m_sysData.skipUnread && !m_message.pageRead) break;
            PlaySysSE(kSysSeClick);
            m_run.skipMode = 1;
            StopReplayedVoice();
            m_run.autoMode = 0;
            UpdateTaskbarButtons();
            step = kAdvStepPass;
            break;
        case kFnHide:
            PlaySysSE(kSysSeClick);
            CaptureThumbnail();
            step = kAdvStepHideWindow;
            break;
        case kFnQuickSave:
            PlaySysSE(kSysSeClick);
            // The click sound plays even when extra play then refuses the quick save.
            if (m_run.extraPlay) break;
            EndEffect();
            HideTimedIndicator();
            CaptureThumbnail();
            confirm(kConfirmQuickSave, kQuestionQuickSave, kAdvStepQuickSaveAsk, kAdvStepQuickSave);
            break;
        case kFnQuickLoad:
            PlaySysSE(kSysSeClick);
            // The quick-save ring must be in 0..kQuickSaveSlotCount − 1 to load.
            if (m_run.extraPlay || m_sysData.quickSaveRing < 0 ||
                m_sysData.quickSaveRing >= kQuickSaveSlotCount)
                break;
            EndEffect();
            HideTimedIndicator();
            confirm(kConfirmQuickLoad, kQuestionQuickLoad, kAdvStepQuickLoadAsk, kAdvStepQuickLoad);
            break;
        case kFnConfig:
            OpenAdvScreen(kStageConfig);
            break;
        case kFnStatus:
            OpenAdvScreen(kStageStatus);
            break;
        case kFnSave:
            SetSaveLoadMode(true, false);
            OpenAdvScreen(kStageSaveLoad);
            break;
        case kFnLoad:
            SetSaveLoadMode(false, false);
            OpenAdvScreen(kStageSaveLoad);
            break;
        case kFnVoiceReplay:
            // Replays the newest backlog entry's voice unless its speaker is the narrator or it
            // has voice 0. It loops when the voiceLoop setting is on.
            if (m_backlog.entries.empty()) break;
            if (const BacklogEntry& page = m_backlog.entries.back();
                page.speaker != m_settings.narratorId && page.voice != 0) {
                PlayVoice(page.speaker, page.voice, m_sysData.voiceLoop != 0);
                m_advLocal.replayedVoicePlaying = true;
            }
            break;
        case kFnReturn:
            // Without a return point nothing happens.
            if (!HasReturnPoint()) break;
            confirm(kConfirmReturn, kQuestionReturn, kAdvStepReturnAsk, kAdvStepReturn);
            break;
        case kFnCalendarIn:
            // Calendar in works only when it is slid out, and out only when it is in; both start
            // the slide step.
            if (m_sysData.calendarSlidOut) step = kAdvStepSlideStart;
            break;
        case kFnCalendarOut:
            if (!m_sysData.calendarSlidOut) step = kAdvStepSlideStart;
            break;
        case kFnBarToggle:
            // The bar's layout follows this flag, so the current button context is popped and the
            // message buttons are set up again.
            m_sysData.choiceWindowShown = !m_sysData.choiceWindowShown;
            m_buttons.Pop();
            SetupMessageButtons();
            break;
        case kFnTweet:
            TweetScreenshot();
            break;
        default:
            break;
    }
}
