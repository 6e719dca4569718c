// The title screen, stage 3: the main menu, the extras menu, the initialise menu, the one-time
// notice and the hidden SE test.
#include <string>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "core/SaveData.h"
#include "platform/File.h"
#include "platform/ProcessEnd.h"
#include "platform/Time.h"
#include "screens/ScreenPattern.h"
#include "screens/SpecialScene.h"
#include "script/SysFlag.h"

namespace {

// Main, extras and initialise menus each have a build step and an input step. Notice steps are
// taken when persistent flag 19 is positive. The back-from steps run after a pushed stage pops
// back to the title. Exit asks to quit and then returns to the main menu.
enum TitleStep : int32_t {
    kTitleSetup = 0,
    kTitleMain = 100,
    kTitleMainInput = 110,
    kTitleNotice = 150,
    kTitleNoticeShown = 160,
    kTitleExtras = 200,
    kTitleExtrasInput = 210,
    kTitleInit = 300,
    kTitleInitInput = 310,
    kTitleInitAnswer = 400,
    kTitleDeleteAll = 405,
    kTitleBackFromMenu = 700,
    kTitleBackFromExtras = 750,
    kTitleExit = 900,
    kTitleExitRefused = 910,
};

// Keyboard points of the main menu's six buttons, stepped by the up/left and down/right keys.
constexpr GamePoint kMainPoints[] = {{176, 640}, {385, 640}, {563, 640},
                                     {773, 640}, {931, 640}, {1090, 640}};
constexpr GamePoint kExtrasPoints[] = {{286, 640}, {419, 640},  {603, 640},  {758, 640},
                                       {938, 640}, {1118, 640}, {1223, 640}, {120, 640},
                                       {120, 571}, {1118, 573}};
constexpr GamePoint kInitPoints[] = {{964, 640}, {1223, 640}};

// The initialise menu feeds its buttons directly; a left click, a touch or the page key counts as
// a press.
constexpr uint32_t kClickBits = kInputLeftButton | kInputTouch | kInputPage;
// Used both as the query kind passed to OpenQuery and as the index of the matching no-confirm
// setting.
constexpr int kInitAllKind = 12;

// The screens the extras menu opens, by button id.
struct ExtrasScreen {
    int32_t id;
    int32_t stage;
};
// Ids 8 and 10 are absent: 8 starts a play and 10 returns to the main menu, both handled by
// kTitleExtrasInput.
constexpr ExtrasScreen kExtrasScreens[] = {
    {1, kStageCGMode},   {2, kStageReminiscence}, {3, kStageSong},
    {4, kStageKGView},   {5, kStageVoiceMessage}, {6, kStageEndList},
    {7, kStageTutorial}, {9, kStageStorySelect},  {11, kStageAppendScenario},
};

// Linear search; null for any id not listed.
const ExtrasScreen* FindExtrasScreen(int32_t id) {
    for (const ExtrasScreen& s : kExtrasScreens)
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace

// A flag unlocks only when it equals exactly 1. Ids 7 and 9-11 are always open, and id 8 depends
// on the second add-on having been found.
bool CTessera::IsOmakeButtonUnlocked(int32_t id) {
    switch (id) {
        case 3:
            return m_persistentFlags[16].Get() == 1;
        case 5:
            return m_persistentFlags[18].Get() == 1;
        case 8:
            return m_settings.addonFound[1] != 0;
        case 7:
        case 9:
        case 10:
        case 11:  // the appended scenarios
            return true;
        // Any id not named above, not only 1, 2, 4 and 6, opens once any persistent flag 6-10
        // equals 1.
        default:  // 1, 2, 4, 6: the story has been played into
            for (int f = 6; f <= 10; ++f)
                if (m_persistentFlags[f].Get() == 1) return true;
            return false;
    }
}

void CTessera::FreeTitleSprites() {
    for (HeldSprite& s : m_title.sprites) ReleaseSprite(s);
}

// The title's picture and sound state, on entry and on the way back from another screen.
void CTessera::ResetTitleScene(bool stopEverySound) {
    // True is used on first entry and also stops sound effects and the background voice. False is
    // used when coming back from another stage and restarts BGM 0 after the stop.
    WaitRenderIdle();
    ShowMessageLayer(false);
    ShowStanding(false);
    ShowPictureInsert(false);
    ShowDrawList1(true);
    ShowDrawList0(true);
    ShowBackground(true);
    ShowMessageWindow(false);
    ShowCalendar(false);
    StopBGM();
    StopVoice();
    if (stopEverySound) {
        StopSE();
        StopBackgroundVoice();
    } else {
        PlayBGM(0);
    }
    m_run.autoMode = 0;
    m_run.skipMode = 0;
    m_run.replaying = 0;
    LoadBackgroundImage("title.bmp", nullptr);
    LoadChip("titlechip.kg", kScreenChipSlot, nullptr);
    LoadChip("titlechip3.kg", kScreenBaseSlot, nullptr);
    // Handles are forgotten, not freed; FreeTitleSprites runs before each stage is pushed.
    for (HeldSprite& s : m_title.sprites) s = HeldSprite();
    m_title.point = -1;
}

void CTessera::ResetTitleGestures() {
    for (int i = 0; i < GestureSet::kSlotCount; ++i) m_gestures.Reset(i);
}

// Called only after LoadAct has succeeded. The title step goes back to setup so that returning
// from play rebuilds the title from scratch.
void CTessera::StartTitlePlay() {
    ResetGameState();
    m_buttons.SetEnabled(false);
    BeginPlaySession();
    m_buttons.ClearContext();
    m_state.step[kStageTitle] = kTitleSetup;
    FreeTitleSprites();
    PushStage(kStageAdv);
    PlaySystemVoice(1);
    m_renderSuspended = true;
}

// The previous and next keys are read once per tick; up or left means previous, down or right
// means next.
void CTessera::TitleStage() {
    int32_t& step = m_state.step[kStageTitle];
    TitleLocals& t = m_title;
    const bool previous = IsKeyTriggered(kInputUp | kInputLeft);
    const bool next = IsKeyTriggered(kInputDown | kInputRight);
    switch (step) {
        case kTitleSetup:
            ResetTitleScene(true);
            UpdateTaskbarButtons();
            // The dimming picture used by the notice.
            LoadChip("beta.kg", kDimmingSlot, nullptr);
            m_renderSuspended = true;
            PlaySystemVoice(0);
            g_seTestIndex = 0;
            ResetTitleGestures();
            step = kTitleMain;
            break;

        // All contexts are popped to the root before the main button set is built, whatever
        // submenu was open. The notice is shown when persistent flag 19 is positive.
        case kTitleMain:
            m_buttons.PopToRoot();
            SetupTitleButtons(0);
            m_buttons.SetEnabled(true);
            m_renderSuspended = false;
            if (m_state.display.bgm != 0) PlayBGM(0);
            ResetTitleGestures();
            t.points = kMainPoints;
            step = m_persistentFlags[19].Get() > 0 ? kTitleNotice : kTitleMainInput;
            break;

        // The boss key pushes the minimise stage and skips the rest of the tick; the config key
        // acts as button 4.
        case kTitleMainInput: {
            int id = UpdateButtons();
            if (IsKeyTriggered(kInputBoss)) {
                PushStage(kStageMinimize);
                return;
            }
            if (IsKeyTriggered(kInputConfig)) id = 4;
            NavigatePoints(*this, t.point, t.points, previous, next);
            switch (id) {
                case 1: {
                    // The new-game act is stored as a letter; subtracting 'A' turns 'B' into act
                    // 1. Play starts only if the act loads.
                    const int32_t act = SST::GetValue(SST::kNewGameAct) - 'A';
                    if (m_script.LoadAct(act, SST::GetValue(SST::kNewGameScene),
                                         SST::GetValue(SST::kNewGameJump)))
                        StartTitlePlay();
                    break;
                }
                case 2:
                    PlaySysSE(0);
                    SetSaveLoadMode(false, true);
                    PushStage(kStageSaveLoad);
                    m_renderSuspended = true;
                    FreeTitleSprites();
                    step = kTitleBackFromMenu;
                    break;
                case 4:
                    PlaySystemVoice(3);
                    SetSaveLoadMode(false, true);
                    m_buttons.SetEnabled(false);
                    PushStage(kStageConfig);
                    m_renderSuspended = true;
                    FreeTitleSprites();
                    step = kTitleBackFromMenu;
                    break;
                case 5:
                    PlaySysSE(0);
                    PlaySystemVoice(5);
                    step = kTitleExtras;
                    break;
                case 6:
                    PlaySysSE(0);
                    PlaySystemVoice(4);
                    step = kTitleInit;
                    break;
                case 7:
                    PlaySysSE(0);
                    step = kTitleExit;
                    break;
                default:
                    break;
            }
            break;
        }

        // Draw position 1 is set on the top context while the notice is up. Notice value 1 draws a
        // white 1280 × 720 layer at alpha 128 and a 512 × 71 picture at x 768. Any other positive
        // value goes straight to input. Both copies of flag 19 are cleared, so the notice appears
        // once.
        case kTitleNotice: {
            m_buttons.Top().drawPosition = 1;
            UpdateButtons();
            const int32_t notice = m_persistentFlags[19].Get();
            if (notice == 1) {
                HeldSprite& dim = t.sprites[0];
                dim = {AllocSprite(1, 0), 1};
                if (SetSprite(1, dim.slot, kDimmingSlot, 0, 0, nullptr) >= 0) {
                    SpriteSlot* s = GetSprite(1, dim.slot);
                    s->widthFrom = s->widthTo = 1280;
                    s->heightFrom = s->heightTo = 720;
                    SetSpriteColor(1, dim.slot, 255, 255, 255, 128);
                }
                HeldSprite& picture = t.sprites[1];
                AcquireSprite(*this, picture.slot, picture.layer, 1);
                const RECT source{0, 0, 512, 71};
                SetSprite(1, picture.slot, kScreenBaseSlot, 768, 0, &source);
                step = kTitleNoticeShown;
            } else {
                step = kTitleMainInput;
            }
            m_state.flags[19] = 0;
            m_persistentFlags[19] = 0;
            break;
        }

        // Any release of a click, OK, cancel or page key frees the dimming sprite and restores
        // draw position 0.
        case kTitleNoticeShown:
            if (IsKeyReleased(kInputLeftButton | kInputRightButton | kInputOk | kInputCancel |
                              kInputPage)) {
                FreeSprite(t.sprites[0].slot, t.sprites[0].layer);
                t.sprites[0] = HeldSprite();
                m_buttons.Top().drawPosition = 0;
                step = kTitleMainInput;
            }
            break;

        case kTitleExtras:
            SetupTitleButtons(1);
            t.point = -1;
            t.points = kExtrasPoints;
            ResetTitleGestures();
            FreeTitleSprites();
            step = kTitleExtrasInput;
            break;

        // Right button or cancel maps to id 10 (back). The backlog key plays the next test sound
        // effect.
        case kTitleExtrasInput: {
            int id = UpdateButtons();
            if (IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel)) id = 10;
            if (IsKeyTriggered(kInputBacklog)) TestNextSE();
            NavigatePoints(*this, t.point, t.points, previous, next);
            if (const ExtrasScreen* screen = FindExtrasScreen(id)) {
                PlaySysSE(0);
                // Holding left while choosing the tutorial clears flag 2 in both copies before the
                // stage is pushed.
                if (id == 7 && IsKeyDown(kInputLeft)) {
                    m_state.flags[2] = 0;
                    m_persistentFlags[2] = 0;
                }
                PushStage(screen->stage);
                // Render is suspended for every pushed screen except id 4's.
                if (id != 4) m_renderSuspended = true;
                FreeTitleSprites();
                step = kTitleBackFromExtras;
            } else if (id == 8) {
                // Starts a play at act 5, scene 0, jump 110 when that act loads.
                if (m_script.LoadAct(5, 0, 110)) StartTitlePlay();
            } else if (id == 10) {
                PlaySysSE(0);
                m_buttons.Pop();
                step = kTitleMain;
            }
            break;
        }

        case kTitleInit:
            SetupTitleButtons(2);
            t.point = -1;
            t.points = kInitPoints;
            ResetTitleGestures();
            FreeTitleSprites();
            step = kTitleInitInput;
            break;

        // Buttons are updated here with kClickBits rather than through UpdateButtons; right button
        // or cancel maps to id 3 (back).
        case kTitleInitInput: {
            m_buttons.Update(m_frameCount, m_mouseX, m_mouseY, (m_inputNow & kClickBits) != 0);
            int id = m_buttons.GetClickedId();
            if (IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel)) id = 3;
            NavigatePoints(*this, t.point, t.points, previous, next);
            if (id == 3) {
                PlaySysSE(0);
                m_buttons.Pop();
                step = kTitleMain;
            } else if (id == 1) {
                // When the no-confirm setting for this kind is on, deletion goes ahead without
                // asking.
                if (m_sysData.noConfirm[kInitAllKind]) {
                    step = kTitleDeleteAll;
                } else {
                    PlaySystemVoice(17);
                    step = kTitleInitAnswer;
                    OpenQuery(5, kInitAllKind);
                }
            }
            break;
        }

        // Only an answer of 1 deletes; any other returns to the menu.
        case kTitleInitAnswer:
            step = g_queryAnswer == 1 ? kTitleDeleteAll : kTitleInitInput;
            break;

        // Waits for rendering to go idle before files are deleted. Save pointers are reset to -1,
        // then system data and file tables are rebuilt and a font reload is flagged.
        case kTitleDeleteAll:
            PlaySysSE(0);
            WaitRenderIdle();
            DeleteAllSaveFiles();
            m_sysData.quickSaveRing = -1;
            m_sysData.lastSaveSlot = -1;
            m_sessionStart = platform::timeGetTime();
            InitSystemData();
            LoadFileTables();
            g_fontChangePending = true;
            PlayBGM(0);
            step = kTitleInitInput;
            break;

        // Keyboard points are restored because ResetTitleScene cleared them. Back from the menus,
        // render stays suspended until kTitleMain rebuilds the buttons. Back from extras, the
        // existing buttons are kept and render resumes at once.
        case kTitleBackFromMenu:
        case kTitleBackFromExtras: {
            const bool fromExtras = step == kTitleBackFromExtras;
            ResetTitleScene(false);
            m_renderSuspended = !fromExtras;
            t.points = fromExtras ? std::span<const GamePoint>(kExtrasPoints)
                                  : std::span<const GamePoint>(kMainPoints);
            step = fromExtras ? kTitleExtrasInput : kTitleMain;
            break;
        }

        // The next tick rebuilds the main menu.
        case kTitleExit:
            RequestQuit(false);
            step = kTitleExitRefused;
            break;

        case kTitleExitRefused:
            step = kTitleMain;
            break;

        default:
            break;
    }
}

// "gamesave.sav", every thumbnail and every return-point file of the save folder; files that
// are not there are skipped.
void CTessera::DeleteAllSaveFiles() {
    // The guard is held for the whole function.
    const platform::MainThreadWrite writing;
    const std::string folder = m_settings.saveFolder.GetString();
    platform::DeleteFile(folder + "/gamesave.sav");
    auto deleteFile = [&](const std::string& name) {
        const std::string path = folder + "/" + name;
        // A directory whose name matches a pattern is skipped.
        if (!platform::DirectoryExists(path)) platform::DeleteFile(path);
    };
    for (const std::string& name : platform::FindFiles(folder, "thumb*.thm")) deleteFile(name);
    for (const std::string& name : platform::FindFiles(folder, "rs*.dat"))
        if (IsReturnPointFileName(name)) deleteFile(name);
}

// Searches upward from the entry after the last one played for the first entry with a name and a
// nonzero kind. With entry 7 valid and entry 6 empty, a last index of 5 plays 7. Past the end the
// search wraps to 0, which needs only a name. If entry 0 has no name either, the index is reset
// and nothing plays.
void CTessera::TestNextSE() {
    constexpr int kSeCount = kSeTableSize;
    int found = -1;
    for (int n = g_seTestIndex + 1; n >= 1 && n < kSeCount; ++n) {
        const TableEntry& e = m_seTable[n];
        if (!e.name.IsEmpty() && e.kind != 0) {
            found = n;
            break;
        }
    }
    if (found < 0) {
        g_seTestIndex = 0;
        if (m_seTable[0].name.IsEmpty()) return;
        found = 0;
    }
    g_seTestIndex = found;
    PlaySE(found);
}
