// The appended scenarios, stage 31: three tall picture buttons, each starting play at one
// chapter of the appended act, and a back button. The buttons are hit through "as.hmp".
#include <cstdint>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "screens/ScreenPattern.h"
#include "screens/SpecialScene.h"

namespace {

enum AppendScenarioStep : int32_t {
    kAsSetup = 0,
    kAsInput = 100,
    kAsBackFromPlay = 200,
    kAsLeave = 900,
};

constexpr char kAppendScenarioContext[] = "AppendScenario";
constexpr char kAppendHitMap[] = "as.hmp";

// Special-scene variables of the appended scenarios.
constexpr int kAppendAct = 44;
constexpr int kAppendSceneBase = 45;
constexpr int kAppendChapterBase = 47;
constexpr int kAppendChapterPerItem = 48;

constexpr int kBackId = 1;
constexpr int kFirstScenarioId = 2;
constexpr int kScenarioCount = 3;

constexpr ButtonDef Def(int32_t id, ButtonRect screen, int32_t t0, ButtonRect normal, int32_t t1,
                        ButtonRect hover, int32_t t2, ButtonRect pressed) {
    return ButtonDef{id, screen, 0, {t0, t1, t2}, {normal, hover, pressed}, {}};
}
constexpr ButtonDef kAppendScenarioDefs[] = {
    Def(1, {675, 545, 789, 590}, kScreenChipSlot, {0, 540, 114, 585}, kScreenChipSlot,
        {0, 585, 114, 630}, kScreenChipSlot, {0, 630, 114, 675}),
    Def(2, {35, 60, 238, 600}, kScreenChipSlot, {0, 0, 203, 540}, kScreenChipSlot,
        {203, 0, 406, 540}, kScreenChipSlot, {406, 0, 609, 540}),
    Def(3, {299, 60, 502, 600}, kScreenChipSlot, {609, 0, 812, 540}, kScreenChipSlot,
        {812, 0, 1015, 540}, kScreenSheet2Slot, {0, 0, 203, 540}),
    Def(4, {563, 60, 766, 600}, kScreenSheet2Slot, {203, 0, 406, 540}, kScreenSheet2Slot,
        {406, 0, 609, 540}, kScreenSheet2Slot, {609, 0, 812, 540}),
};

}  // namespace

void CTessera::SetupAppendScenarioButtons() {
    m_buttons.Push(kAppendScenarioContext);
    for (const ButtonDef& def : kAppendScenarioDefs) m_buttons.Add(&def);
    m_buttons.Load(kAppendHitMap);
}

void CTessera::LoadAppendScenarioPictures() {
    LoadBackgroundImage("ASBase.bmp", nullptr);
    LoadChip("ASChip.kg", kScreenChipSlot, nullptr);
    LoadChip("ASChip2.kg", kScreenSheet2Slot, nullptr);
}

// Scenario k: the appended act and scene at chapter base + k × chapter step. False when the act
// or the scene could not be loaded.
bool CTessera::StartAppendScenario(int k) {
    const int64_t chapter = int64_t{SST::GetValue(kAppendChapterBase)} +
                            int64_t{k} * SST::GetValue(kAppendChapterPerItem);
    BeginPlaySession();
    if (!m_script.LoadAct(SST::GetValue(kAppendAct) - 'A', SST::GetValue(kAppendSceneBase),
                          chapter > INT32_MAX ? INT32_MAX : static_cast<int32_t>(chapter)))
        return false;
    WaitRenderIdle();
    ResumeAdv();
    m_buttons.Push(kDummyContext);
    return true;
}

void CTessera::AppendScenarioStage() {
    int32_t& step = m_state.step[kStageAppendScenario];
    switch (step) {
        case kAsSetup:
            WaitRenderIdle();
            m_appendContextsBelow = m_buttons.GetContextCount();
            LoadAppendScenarioPictures();
            SetupAppendScenarioButtons();
            // The opener may have suspended rendering while it handed over.
            m_renderSuspended = false;
            step = kAsInput;
            break;

        case kAsInput: {
            const int id = UpdateButtons();
            if (IsKeyReleased(kInputRightButton) || id == kBackId) {
                step = kAsLeave;
            } else if (id >= kFirstScenarioId && id < kFirstScenarioId + kScenarioCount) {
                if (StartAppendScenario(id - kFirstScenarioId)) step = kAsBackFromPlay;
            }
            break;
        }

        case kAsBackFromPlay:
            m_renderSuspended = true;
            LoadAppendScenarioPictures();
            // What play left on top, the empty context and this screen's own go; the screen's
            // context is pushed again.
            PopContextsTo(m_buttons, m_appendContextsBelow);
            SetupAppendScenarioButtons();
            if (g_bgmFade.fading) {
                g_bgmFade.pending = -1;
                m_state.display.bgm = -1;
            } else {
                m_bgm.Stop();
            }
            m_voice.Stop();
            m_state.display.loopSe = -1;
            m_se.Stop();
            ShowMessageWindow(false);
            ShowStanding(false);
            ShowPictureInsert(false);
            m_renderSuspended = false;
            step = kAsInput;
            break;

        case kAsLeave:
            WaitRenderIdle();
            m_buttons.Pop();
            m_textures[kScreenChipSlot].Release();
            m_textures[kScreenSheet2Slot].Release();
            m_renderSuspended = true;
            PopStage();
            step = kAsSetup;
            break;

        default:
            break;
    }
}
