// The choice stage, stage 5: up to five choice buttons over the message window with the message
// bar, timed choices, the automatic save at the branch and the replayed answers of a replay.
#include <algorithm>
#include <iterator>
#include <string>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "core/InputMask.h"
#include "core/SaveData.h"
#include "engine/Cp932Literal.h"
#include "platform/MessageBox.h"
#include "screens/ScreenPattern.h"
#include "script/SysFlag.h"

namespace {

// Each value is a step of the select stage, kept in m_state.step[kStageSelect] and run by
// SelectStage once per tick. A normal pass runs setup, a delay (unless fast effects are on),
// build, the automatic save, then input or timed input, take and leave. The 700 to 850 steps are
// side trips that end in kChoiceBack, which rebuilds the buttons through kChoiceBuild.
enum ChoiceStep : int32_t {
    kChoiceSetup = 0,
    kChoiceDelay = 50,
    kChoiceDelayTimed = 60,
    kChoiceInput = 100,
    kChoiceCalendarSlide = 140,
    kChoiceCalendarSliding = 145,
    kChoiceTimedInput = 150,
    kChoiceBuild = 200,
    kChoiceAutoSave = 210,
    kChoiceTake = 500,
    kChoiceReturnAnswer = 550,
    kChoiceReturn = 560,
    kChoiceQuickSaveAnswer = 700,
    kChoiceQuickSave = 710,
    kChoiceQuickLoadAnswer = 750,
    kChoiceQuickLoad = 760,
    kChoiceBacklog = 800,
    kChoiceConfig = 820,
    kChoiceHideWindows = 830,
    kChoiceStatus = 840,
    kChoiceSaveLoad = 845,
    kChoiceHidden = 835,
    kChoiceBack = 850,
    kChoiceLeave = 900,
};

// Choice buttons have ids 19 and up, one per option, so 19 to 23 for five rows. Lower ids are bar
// functions, and ChoiceInput dispatches them in its switch.
constexpr int kFirstChoiceId = 19;
// Sixteen automatic save slots form a ring. WriteAutoSave starts again at the first slot when the
// stored next slot falls outside it.
constexpr int kAutoSaveLastSlot = kAutoSaveFirstSlot + 15;
// These kinds index m_sysData.noConfirm and are the second argument of OpenQuery. The question's
// answer comes back in g_queryAnswer, where 1 means yes.
constexpr int kQuickSaveKind = 3;
constexpr int kQuickLoadKind = 4;
constexpr int kReturnKind = 14;
constexpr int kReturnQuestion = 7;
// The calendar slide lasts 30 frames, half a second at 60 frames per second.
constexpr int kCalendarSlideFrames = 30;
constexpr int kQuickSaveRingSize = 8;
constexpr int kFramesPerSecond = 60;
// The band at the bottom where the bar shows while the bar setting is off.
constexpr int kBarBandTop = 545;

// Choice texts: where they stand on the button, and their colours (0x00BBGGRR).
constexpr int32_t kChoiceLabelX = 95;
// The label's vertical offset on the button depends on the layout: Y1 for layout 1, Y0 otherwise.
constexpr int32_t kChoiceLabelY0 = 12;
constexpr int32_t kChoiceLabelY1 = 66;
constexpr uint32_t kChoiceColor = 0xffffff;
constexpr uint32_t kChoiceReadColor = 0xcdc1b4;

// These are the key-navigation points of the choice buttons, 64 pixels apart: five rows for layout
// 0 and three for layout 1. ChoicePoints cuts them to the number of buttons shown.
constexpr GamePoint kPoints0[] = {{970, 94}, {970, 158}, {970, 222}, {970, 286}, {970, 350}};
constexpr GamePoint kPoints1[] = {{970, 94}, {970, 158}, {970, 222}};

// The bar function of each right-click setting (0-7); 8 is the boss key.
constexpr int kRightClickIds[] = {4, 7, 4, 8, 13, 14, 3, 2};
// A right-click setting of 8 minimises instead of mapping to a bar id. Settings 0 to 7 index
// kRightClickIds, and any other value is reported as an error.
constexpr int kRightClickBoss = 8;

// The timer icon's picture for each of its ten animation steps.
constexpr int kTimerIconFrames[] = {0, 1, 1, 2, 3, 4, 4, 5, 6, 7};
constexpr int32_t kTimerIconX = 672;
constexpr int32_t kTimerIconY = 116;
// The remaining time right of the timer icon, vertically centred on it: tens of seconds,
// seconds, and after a gap the tenths. Digit d of the message sheet is 22 x 23 at
// (442 + 22 d, 185).
constexpr int32_t kCountdownX[] = {704, 726, 754};
constexpr int32_t kCountdownY = 120;
constexpr int32_t kDigitWidth = 22;
constexpr int32_t kDigitHeight = 23;
// At most 9999 hundredths are shown. The tenths digit drops the last place, so the countdown tops
// out at 99.9 seconds.
constexpr int32_t kMaxHundredths = 9999;

// This releases the timer icon and the three countdown digit sprites of the timed choice. Every
// path out of the stage calls it, as do the side trips and a failed take.
void FreeChoiceSprites(CTessera& game) {
    ChoiceLocals& c = game.m_choiceScreen;
    game.ReleaseSprite(c.iconSprite, 1);
    for (int& sprite : c.digitSprites) {
        game.ReleaseSprite(sprite, 1);
    }
}

}  // namespace

bool CTessera::HasReturnPoint() {
    return SPTGetFlagValue(SysFlag::ReturnDepth) != 0;
}

void CTessera::IncrementReturnDepth() {
    SPTSetFlagValue(SysFlag::ReturnDepth, SPTGetFlagValue(SysFlag::ReturnDepth) + 1);
}

// The current return depth is used as the save slot, and the file name comes from the ReturnFile
// flag.
bool CTessera::SaveReturnPoint() {
    const std::string file =
        ReturnPointFileName(static_cast<uint32_t>(SPTGetFlagValue(SysFlag::ReturnFile)));
    return SaveGame(SPTGetFlagValue(SysFlag::ReturnDepth), nullptr, file.c_str());
}

// This saves only when m_autoSaveRequest is set, and it clears the request first so that one
// request gives one attempt. It waits for rendering to go idle before capturing the thumbnail the
// save uses.
void CTessera::WriteAutoSave() {
    if (!m_autoSaveRequest) return;
    m_autoSaveRequest = 0;
    WaitRenderIdle();
    CaptureThumbnail();
    int32_t slot = m_sysData.nextAutoSaveSlot;
    // An out-of-range slot restarts the ring. For example, after a save to the last slot the
    // stored next slot is last + 1, so the next save goes to kAutoSaveFirstSlot.
    if (slot < kAutoSaveFirstSlot || slot > kAutoSaveLastSlot) slot = kAutoSaveFirstSlot;
    // A failed save leaves the ring where it was, so the next one tries the same slot.
    if (SaveGame(slot, nullptr, nullptr)) m_sysData.nextAutoSaveSlot = slot + 1;
}

// A choice whose target scene has been read is marked in the read-text colour.
bool CTessera::IsChoiceTargetRead(int option) {
    // An option out of range, a target scene the script cannot find, or a negative read-mark index
    // each count as unread.
    if (option < 0 || option >= RuntimeFlags::kChoiceCount) return false;
    const int32_t act = m_run.choiceAct;
    const int index = m_script.FindScene(act, m_run.choiceScene, m_run.choiceTargets[option]);
    const int32_t mark = index < 0 ? -1 : ReadMarkIndex(act, index);
    return mark >= 0 && m_textRead[mark].Get() > 0;
}

// This labels each choice button with its text, offset and colour. Buttons are looked up by id,
// and a lookup that yields another id is left alone.
void CTessera::DrawChoiceLabels() {
    const int count = std::min(m_choiceOptionCount, RuntimeFlags::kChoiceCount);
    for (int i = 0; i < count; ++i) {
        ButtonItem* button = m_buttons.Find(kFirstChoiceId + i);
        if (button->id != kFirstChoiceId + i) continue;
        button->text = m_choiceTexts[i];
        button->labelOffset[0] = kChoiceLabelX;
        button->labelOffset[1] = m_choiceLayout == 1 ? kChoiceLabelY1 : kChoiceLabelY0;
        button->color = IsChoiceTargetRead(i) ? kChoiceReadColor : kChoiceColor;
    }
}

// The number of choice buttons the layout can show.
int CTessera::ChoiceButtonCount() const {
    // Layout 1 has three rows and any other layout has five. A count of 7 under layout 1 gives 3,
    // and a negative count gives 0.
    const int rows = m_choiceLayout == 1 ? 3 : 5;
    return std::clamp(m_choiceOptionCount, 0, rows);
}

void CTessera::DrawChoiceCountdown() {
    ChoiceLocals& c = m_choiceScreen;
    // The difference is taken as a signed 32-bit value so that frame-counter wraparound still
    // gives the right distance. A deadline already passed clamps to 0.
    const auto left = std::max<int64_t>(static_cast<int32_t>(m_choiceTimer[1] - m_frameCount), 0);
    // At 60 frames per second one frame is 5/3 hundredths of a second. For example, 95 frames left
    // gives 158 hundredths, so the digits are {0, 1, 5}: the zero tens digit is released and "1"
    // and "5" show 1.5 s. 600 frames gives {1, 0, 0}, or 10.0 s.
    const auto hundredths = static_cast<int32_t>(std::min<int64_t>(left * 5 / 3, kMaxHundredths));
    const int32_t digits[] = {hundredths / 1000, hundredths / 100 % 10, hundredths / 10 % 10};
    for (int i = 0; i < 3; ++i) {
        int& sprite = c.digitSprites[i];
        if (i == 0 && digits[0] == 0) {
            ReleaseSprite(sprite, 1);
            continue;
        }
        if (sprite == -1) sprite = AllocSprite(1, 0);
        // Digit d is cut from the message sheet 22 pixels to the right per value. For example, d =
        // 5 takes x from 552 to 574.
        const int32_t x = 442 + kDigitWidth * digits[i];
        const RECT source{x, 185, x + kDigitWidth, 185 + kDigitHeight};
        SetSprite(1, sprite, kMesChipSlot, kCountdownX[i], kCountdownY, &source);
    }
}

void CTessera::PushChoiceButtons() {
    // The bar shows or hides with barShown. The timed flag is passed so the timed variant of the
    // button set is built.
    SetupSelectButtons(m_choiceScreen.barShown, m_choiceTimeLimit != 0);
    DrawChoiceLabels();
    m_message.barShown = m_choiceScreen.barShown ? 1 : 0;
}

// This chooses the step after setup or after a failed replayed answer. With fast effects on it
// goes straight to the build; otherwise it goes to one of the delay steps, which wait one tick.
void CTessera::OfferChoice() {
    int32_t& step = m_state.step[kStageSelect];
    // With nothing to choose and no time-out to wait for, the take of the missing first target
    // reports it.
    if (ChoiceButtonCount() == 0 && !m_choiceTimeLimit) {
        m_run.chosenIndex = 0;
        step = kChoiceTake;
        return;
    }
    StartPageVoice();
    if (m_sysData.fastEffects)
        step = kChoiceBuild;
    else
        step = m_choiceTimeLimit ? kChoiceDelayTimed : kChoiceDelay;
}

// This is used when a take fails and no button is left to choose from. It resets the choice type
// flag and hands over to ResetToStart instead of returning to the ADV stage.
void CTessera::AbandonChoice() {
    WaitRenderIdle();
    FreeChoiceSprites(*this);
    m_state.flags[SysFlag::ChoiceType] = 0;
    ResetToStart();
}

// The state the choice closes with: auto and skip kept or dropped by their settings, the
// message window back to the ADV stage.
void CTessera::LeaveChoice() {
    WaitRenderIdle();
    // This pops the button set that the last PushChoiceButtons put up.
    m_buttons.Pop();
    FreeChoiceSprites(*this);
    // Auto and skip go back to what they were at setup, or what the player last toggled during the
    // choice, only when the matching keep setting is on. Otherwise both are turned off.
    m_run.autoMode = m_sysData.keepAutoAfterChoice ? m_autoBeforeChoice : 0;
    m_run.skipMode = m_sysData.keepSkipAfterChoice ? m_skipBeforeChoice : 0;
    m_message.barShown = m_sysData.choiceWindowShown;
    if (!m_sysData.choiceWindowShown) m_buttons.SetEnabled(false);
    ClearMessage();
    ResetMessageWindowLayout();
    UpdateTaskbarButtons();
    m_state.flags[SysFlag::ChoiceType] = 0;
    SetStage(kStageAdv);
    // The step goes back to setup, so the next choice starts with fresh locals.
    m_state.step[kStageSelect] = kChoiceSetup;
}

void CTessera::SelectStage() {
    int32_t& step = m_state.step[kStageSelect];
    ChoiceLocals& c = m_choiceScreen;
    switch (step) {
        case kChoiceSetup: {
            m_run.chosenIndex = 0;
            // These record auto and skip as they stood on entry, so LeaveChoice can restore them.
            m_autoBeforeChoice = m_run.autoMode != 0;
            m_skipBeforeChoice = m_run.skipMode != 0;
            UpdateTaskbarButtons();
            c = ChoiceLocals();
            m_choiceLayout = m_state.flags[SysFlag::ChoiceType];
            // A negative layout quietly falls back to 0, while 2 or more is reported first.
            if (m_choiceLayout < 0 || m_choiceLayout > 1) {
                if (m_choiceLayout >= 2)
                    platform::MessageBoxA(m_mainWnd.GetHwnd(), "選択肢のタイプが異常です"_sj,
                                          kSystemErrorCaption, platform::MB_ICONHAND);
                m_choiceLayout = 0;
            }
            if (m_run.replaying) {
                int32_t& next = m_run.recordedChoiceIndex;
                int32_t answer = -1;
                // The recorded index advances even when the answer cannot be used, so each choice
                // consumes one recorded answer. Past the end of the record, play falls through to
                // the live buttons.
                if (next >= 0 && next < RuntimeFlags::kRecordedChoiceCount)
                    answer = m_run.recordedChoices[next++];
                // A recorded answer that no target here can take waits for the player.
                if (answer >= 0 && answer < RuntimeFlags::kChoiceCount &&
                    m_run.choiceTargets[answer] != -1) {
                    m_run.chosenIndex = answer;
                    step = kChoiceTake;
                    break;
                }
            }
            OfferChoice();
            break;
        }

        // Both delays last one tick and then build. The timed variant only differs by its step
        // number.
        case kChoiceDelay:
        case kChoiceDelayTimed:
            step = kChoiceBuild;
            break;

        case kChoiceBuild:
            // The build is reached both from the delay and from kChoiceBack. Each time, it pushes
            // a new button set and sets offered, which a later failed take uses to go back to
            // input rather than offer again.
            ShowMessageWindow(true);
            c.barShown = m_sysData.choiceWindowShown != 0;
            PushChoiceButtons();
            c.offered = true;
            m_message.waitIconTime = m_frameCount;
            m_renderSuspended = false;
            step = kChoiceAutoSave;
            break;

        case kChoiceAutoSave:
            // This runs after every build, including returns from side trips, but it writes only
            // when an automatic save has been requested.
            WriteAutoSave();
            if (!m_choiceTimeLimit) {
                step = kChoiceInput;
                break;
            }
            // Slot 0 records the start, slot 1 the deadline, and slot 2 the next timer icon frame,
            // six frames ahead.
            m_choiceTimer[0] = m_frameCount;
            m_choiceTimer[1] =
                m_frameCount + static_cast<uint32_t>(kFramesPerSecond * m_choiceTimeLimit);
            m_choiceTimer[2] = m_frameCount + 6;
            c.iconStep = 0;
            step = kChoiceTimedInput;
            break;

        case kChoiceInput:
            ChoiceInput();
            // ChoiceInput may have moved the step. The wait icon steps only while input stays
            // current.
            if (step == kChoiceInput) StepWaitIcon();
            break;

        case kChoiceTimedInput: {
            const int id = UpdateButtons();
            NavigatePoints(*this, c.keyIndex, ChoicePoints(), IsKeyTriggered(kInputUp),
                           IsKeyTriggered(kInputDown));
            // Only ids of buttons actually shown count. With three rows, ids 19 to 21 pick options
            // 0 to 2.
            if (id >= kFirstChoiceId && id < kFirstChoiceId + ChoiceButtonCount()) {
                PlaySysSE(0);
                m_run.chosenIndex = id - kFirstChoiceId;
                step = kChoiceTake;
                break;
            }
            StepWaitIcon();
            // The icon moves every six frames through ten steps, so one cycle takes a second. Step
            // f cuts a 28 x 31 picture at y = 31 f; for example, f = 7 gives y 217 to 248.
            if (static_cast<int32_t>(m_frameCount - m_choiceTimer[2]) >= 0) {
                m_choiceTimer[2] = m_frameCount + 6;
                if (c.iconSprite == -1) c.iconSprite = AllocSprite(1, 0);
                const int f = kTimerIconFrames[c.iconStep];
                const RECT source{945, 31 * f, 973, 31 * f + 31};
                SetSprite(1, c.iconSprite, kMesChipSlot, kTimerIconX, kTimerIconY, &source);
                c.iconStep = (c.iconStep + 1) % static_cast<int>(std::size(kTimerIconFrames));
            }
            DrawChoiceCountdown();
            if (static_cast<int32_t>(m_frameCount - m_choiceTimer[1]) >= 0) {
                // The deadline moves a second later as the time-out option is taken.
                m_choiceTimer[1] += kFramesPerSecond;
                PlaySysSE(0);
                // The time-out target is the one just past the last offered option. With three
                // options it is index 3.
                m_run.chosenIndex = m_choiceOptionCount;  // the time-out target
                step = kChoiceTake;
            }
            break;
        }

        case kChoiceTake: {
            // An index outside the target array gives jump -1, which LoadAct rejects with its own
            // message.
            const int chosen = m_run.chosenIndex;
            const int32_t jump = chosen >= 0 && chosen < RuntimeFlags::kChoiceCount
                                     ? m_run.choiceTargets[chosen]
                                     : -1;
            // A missing target (-1) fails here too, with the script's message.
            if (!m_script.LoadAct(m_run.choiceAct, m_run.choiceScene, jump)) {
                // The player chooses again: from the buttons on screen, or from the buttons
                // put up now after a replayed answer. With no button to choose from, play
                // cannot go on.
                FreeChoiceSprites(*this);
                // Three outcomes follow a failed load. With no buttons, the choice is abandoned.
                // If buttons are already on screen, input resumes. If the answer was a replayed
                // one, the buttons are put up now.
                if (ChoiceButtonCount() == 0)
                    AbandonChoice();
                else if (c.offered)
                    step = kChoiceInput;
                else
                    OfferChoice();
                break;
            }
            // The depth rises with every branch taken. The return point is saved only when the
            // scene just loaded is itself a choice or map scene, and its slot is the new depth.
            IncrementReturnDepth();
            if (const SceneRecord* scene = m_script.CurrentScene();
                scene && (scene->type == kSceneChoice || scene->type == kSceneMap))
                SaveReturnPoint();
            step = kChoiceLeave;
            break;
        }

        case kChoiceLeave:
            LeaveChoice();
            break;

        case kChoiceQuickSaveAnswer:
            // A yes goes on to the quick save, and anything else goes back to input.
            step = g_queryAnswer == 1 ? kChoiceQuickSave : kChoiceInput;
            break;

        case kChoiceQuickSave: {
            PlaySystemVoice(8);
            WaitRenderIdle();
            WriteQuickSave();
            step = kChoiceInput;
            break;
        }

        case kChoiceQuickLoadAnswer:
            step = g_queryAnswer == 1 ? kChoiceQuickLoad : kChoiceInput;
            break;

        case kChoiceQuickLoad: {
            // The ring index must lie in 0 to 7, the same check that ChoiceInput makes before
            // asking.
            const int32_t ring = m_sysData.quickSaveRing;
            if (ring < 0 || ring >= kQuickSaveRingSize) {
                step = kChoiceInput;
                break;
            }
            WaitRenderIdle();
            FreeChoiceSprites(*this);
            // The loaded game starts the ADV stage afresh, which puts up its own buttons.
            m_buttons.Pop();
            const int slot = QuickLoadSlot();
            ResetGameState();
            BeginPlaySession();
            // The select step is reset before loading, so a later choice in the loaded game starts
            // at setup.
            m_state.step[kStageSelect] = kChoiceSetup;
            // A failed load goes to the title stage, because the game state has already been reset
            // for the load.
            if (!LoadGame(slot, nullptr)) {
                ShowSystemError("セーブデータが読み込めませんのでタイトルに戻ります"_sj);
                SetStage(kStageTitle);
                break;
            }
            ClearStageStack();
            ResumeAdv();
            ResetMessageWindowLayout();
            PlaySystemVoice(9);
            // The ADV stage restarts from its first step with the loaded state.
            m_state.step[kStageAdv] = 0;
            break;
        }

        case kChoiceReturnAnswer:
            step = g_queryAnswer == 1 ? kChoiceReturn : kChoiceInput;
            break;

        case kChoiceReturn:
            WaitRenderIdle();
            FreeChoiceSprites(*this);
            m_buttons.Pop();
            // The step is reset before the return. Only a successful return reloads the viewport
            // from the flags.
            m_state.step[kStageSelect] = kChoiceSetup;
            if (ReturnToBranchPoint()) ViewportFromFlags();
            break;

        case kChoiceCalendarSlide:
            // Ids 11 and 12 are the calendar buttons that start the slide. They are removed so
            // they cannot be pressed again mid-slide.
            m_buttons.Remove(11);
            m_buttons.Remove(12);
            c.slideStart = m_frameCount;
            step = kChoiceCalendarSliding;
            break;

        case kChoiceCalendarSliding: {
            // t counts frames since the start and stops at 30. It is passed as a percentage, so t
            // = 15 gives 50. The direction is the opposite of the current slid-out setting, which
            // flips once the slide completes.
            const int t = static_cast<int>(
                std::min<uint32_t>(m_frameCount - c.slideStart, kCalendarSlideFrames));
            SlideCalendar(t * 100 / kCalendarSlideFrames, !m_sysData.calendarSlidOut);
            if (t >= kCalendarSlideFrames) {
                m_sysData.calendarSlidOut = !m_sysData.calendarSlidOut;
                ShowCalendar(IsCalendarShown());
                step = kChoiceInput;
            }
            break;
        }

        case kChoiceBacklog:
            WaitRenderIdle();
            FreeChoiceSprites(*this);
            // The stage leaves the select stage for the backlog. kChoiceBack runs when the backlog
            // stage pops back.
            m_backlog.GetAt(0);
            m_buttons.Pop();
            PushStage(kStageBacklog);
            step = kChoiceBack;
            break;

        case kChoiceConfig:
        case kChoiceStatus:
        case kChoiceSaveLoad:
            // Configuration, status and save/load all hide the whole scene and suspend rendering.
            // They drop the choice buttons before pushing their own stage, and return through
            // kChoiceBack.
            WaitRenderIdle();
            FreeChoiceSprites(*this);
            m_buttons.SetEnabled(false);
            ShowMessageWindow(false);
            HideCalendar();
            ShowMessageLayer(false);
            ShowStanding(false);
            ShowPictureInsert(false);
            m_buttons.Pop();
            m_renderSuspended = true;
            if (step == kChoiceConfig) {
                PlaySystemVoice(3);
                PushStage(kStageConfig);
                m_state.step[kStageConfig] = 10;  // the general page first
            } else if (step == kChoiceStatus) {
                PushStage(kStageStatus);
            } else {
                // The mode is the one ChoiceInput chose: true for bar id 13 and false for id 14.
                SetSaveLoadMode(m_choiceSaveLoadMode, false);
                PushStage(kStageSaveLoad);
            }
            step = kChoiceBack;
            break;

        case kChoiceHideWindows:
            m_buttons.SetEnabled(false);
            ShowMessageWindow(false);
            HideCalendar();
            // The dummy context keeps the hidden buttons from reacting while the windows are
            // hidden.
            m_buttons.Push(kDummyContext);
            step = kChoiceHidden;
            break;

        case kChoiceHidden:
            if (IsKeyReleased(kInputLeftButton | kInputRightButton) ||
                IsKeyTriggered(kInputMessageHide | kInputTouch)) {
                // The first pop removes the dummy context and the second removes the choice
                // buttons. kChoiceBack then leads to the build, which pushes them again.
                m_buttons.Pop();
                m_buttons.Pop();
                m_renderSuspended = true;
                step = kChoiceBack;
            }
            break;

        case kChoiceBack:
            // The screens opened over the choice load their own sheets into the insert's slot.
            if (m_state.display.kgSlot14 != -1)
                LoadKG(m_state.display.kgSlot14, kPictureInsertSlot);
            m_buttons.SetEnabled(true);
            ShowMessageWindow(true);
            ShowMessageLayer(true);
            ShowStanding(true);
            ShowPictureInsert(true);
            ShowCalendar(IsCalendarShown());
            // With the window setting off, the buttons stay disabled and the bar hidden until the
            // pointer enters the bottom band.
            if (!m_sysData.choiceWindowShown) {
                m_buttons.SetEnabled(false);
                m_message.barShown = 0;
            }
            // No bar button stays highlighted from before the side trip.
            m_message.hoveredButton = -1;
            ViewportFromFlags();
            m_renderSuspended = true;
            step = kChoiceBuild;
            break;

        default:
            break;
    }
}

std::span<const GamePoint> CTessera::ChoicePoints() const {
    std::span<const GamePoint> points =
        m_choiceLayout == 1 ? std::span<const GamePoint>(kPoints1) : kPoints0;
    return points.first(static_cast<size_t>(ChoiceButtonCount()));
}

// The untimed input: the bar, the keys, the right-click function and the choice buttons.
void CTessera::ChoiceInput() {
    int32_t& step = m_state.step[kStageSelect];
    ChoiceLocals& c = m_choiceScreen;
    // With the window setting off, the bar follows the pointer into the bottom band, y 545 to 719
    // of the 1280 x 720 screen. The buttons are rebuilt only when the pointer crosses the band's
    // edge.
    if (!m_sysData.choiceWindowShown) {
        const bool inBand =
            m_mouseX >= 0 && m_mouseX < 1280 && m_mouseY >= kBarBandTop && m_mouseY < 720;
        if (inBand != c.barInBand) {
            c.barInBand = inBand;
            c.barShown = inBand;
            m_buttons.Pop();
            PushChoiceButtons();
        }
    }
    int id = UpdateButtons();
    const int hovered = m_buttons.GetHoveredId();
    // The message bar highlights only bar buttons. Hovering a choice button reports 0.
    m_message.hoveredButton = hovered < kFirstChoiceId ? hovered : 0;
    bool boss = false;
    if (IsKeyReleased(kInputRightButton)) {
        const int32_t function = m_sysData.rightClickFunction;
        if (function == kRightClickBoss)
            boss = true;
        else if (function >= 0 && function < kRightClickBoss)
            id = kRightClickIds[function];
        else
            ShowSystemError("右クリックに無効な機能番号が設定されています"_sj);
    }
    // These checks run in order, so when several keys fire in one tick the later one wins. For
    // example, backlog and config together give id 8.
    if (IsKeyTriggered(kInputMessageHide)) id = 4;
    if (IsKeyTriggered(kInputBacklog) || IsKeyReleased(kInputWheelForward)) id = 1;
    if (IsKeyTriggered(kInputMenu)) id = 7;
    if (IsKeyTriggered(kInputAuto)) id = 2;
    if (IsKeyTriggered(kInputQuickSave)) id = 5;
    if (IsKeyTriggered(kInputQuickLoad)) id = 6;
    if (IsKeyTriggered(kInputConfig)) id = 8;
    NavigatePoints(*this, c.keyIndex, ChoicePoints(), IsKeyTriggered(kInputUp | kInputLeft),
                   IsKeyTriggered(kInputDown | kInputRight));
    if (boss || IsKeyTriggered(kInputBoss)) {
        PushStage(kStageMinimize);
        return;
    }
    // Swipes: left auto, right skip, up the backlog, down hides the windows.
    static constexpr int kPanIds[4] = {1, 4, 2, 3};
    // The first pan found wins. It overrides any key, click or right-click id, and all pans are
    // reset so one swipe acts once.
    for (int direction = 1; direction <= 4; ++direction) {
        if (!m_gestures.IsPan(direction)) continue;
        m_gestures.Reset(GestureSet::kPan);
        id = kPanIds[direction - 1];
        break;
    }
    // Choice buttons are tested before the bar functions. A key id can never reach 19, so a choice
    // needs a click.
    if (id >= kFirstChoiceId && id < kFirstChoiceId + ChoiceButtonCount()) {
        PlaySysSE(0);
        m_run.chosenIndex = id - kFirstChoiceId;
        step = kChoiceTake;
        return;
    }
    // Saving and loading are blocked during extra play, which covers quick save and load and the
    // save/load screens.
    const bool mayLoadOrSave = !m_run.extraPlay;
    switch (id) {
        case 1:
            // The backlog opens only with more than one entry.
            if (m_backlog.entries.size() > 1) step = kChoiceBacklog;
            break;
        case 2:
            m_run.skipMode = 0;
            // Auto and skip turn each other off. The before-choice values follow, so LeaveChoice
            // keeps the player's latest toggle.
            m_run.autoMode = m_run.autoMode ? 0 : 1;
            m_skipBeforeChoice = false;
            m_autoBeforeChoice = m_run.autoMode != 0;
            break;
        case 3:
            m_run.autoMode = 0;
            m_run.skipMode = m_run.skipMode ? 0 : 1;
            m_autoBeforeChoice = false;
            m_skipBeforeChoice = m_run.skipMode != 0;
            break;
        case 4:
            CaptureThumbnail();
            step = kChoiceHideWindows;
            break;
        case 5:
            if (!mayLoadOrSave) break;
            CaptureThumbnail();
            PlaySysSE(0);
            if (m_sysData.noConfirm[kQuickSaveKind]) {
                step = kChoiceQuickSave;
            } else {
                step = kChoiceQuickSaveAnswer;
                OpenQuery(2, kQuickSaveKind);
            }
            break;
        case 6: {
            const int32_t ring = m_sysData.quickSaveRing;
            if (!mayLoadOrSave || ring < 0 || ring >= kQuickSaveRingSize) break;
            CaptureThumbnail();
            PlaySysSE(0);
            if (m_sysData.noConfirm[kQuickLoadKind]) {
                step = kChoiceQuickLoad;
            } else {
                step = kChoiceQuickLoadAnswer;
                OpenQuery(3, kQuickLoadKind);
            }
            break;
        }
        case 13:
        case 14:
            if (!mayLoadOrSave) break;
            CaptureThumbnail();
            m_choiceSaveLoadMode = id == 13;
            step = kChoiceSaveLoad;
            break;
        case 8:
            PlaySysSE(0);
            CaptureThumbnail();
            step = kChoiceConfig;
            break;
        case 10:
            PlaySysSE(0);
            CaptureThumbnail();
            step = kChoiceStatus;
            break;
        case 9:
            if (!m_backlog.entries.empty()) {
                const BacklogEntry& newest = m_backlog.entries.back();
                // The newest entry's voice replays unless the narrator spoke it or it has no
                // voice.
                if (newest.speaker != m_settings.narratorId && newest.voice != 0)
                    PlayVoice(newest.speaker, newest.voice, m_sysData.voiceLoop != 0);
            }
            break;
        case 11:
        case 12:
            step = kChoiceCalendarSlide;
            break;
        case 15:
            m_sysData.choiceWindowShown = !m_sysData.choiceWindowShown;
            c.barInBand = !c.barInBand;
            c.barShown = m_sysData.choiceWindowShown != 0;
            m_buttons.Pop();
            PushChoiceButtons();
            break;
        case 17:
            // A return is offered only after at least one branch has raised the return depth.
            if (!HasReturnPoint()) break;
            if (m_sysData.noConfirm[kReturnKind]) {
                step = kChoiceReturn;
            } else {
                step = kChoiceReturnAnswer;
                OpenQuery(kReturnQuestion, kReturnKind);
            }
            break;
        case 18:
            TweetScreenshot();
            break;
        default:
            break;
    }
}
