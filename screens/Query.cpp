// The yes/no query, stage 12: the frozen screen dimmed, a question picture, Yes and No and, for
// the kinds with a switch, a do-not-ask-again check box.
#include <cstring>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "core/InputMask.h"
#include "engine/Cp932Literal.h"
#include "platform/MessageBox.h"

namespace {

// Steps of the query. A failed picture load or sprite shortage goes to kQueryFallback, a system
// message box.
enum QueryStep : int32_t {
    kQuerySetup = 0,
    kQueryBuild = 10,
    kQueryShown = 400,
    kQueryInput = 500,
    kQueryFallback = 800,
    kQueryLeave = 900,
};

constexpr int kQuestionCount = 8;
// The check box toggles noConfirm[kind], so a kind must index that array.
constexpr int kKindCount = 15;  // SystemDataHeader::noConfirm entries; 0 has no switch
// The value given to AllocSprite for every sprite of the query.
constexpr int kFirstSprite = 390;
// Picture row of each question in querychip.kg.
constexpr int kQuestionRows[kQuestionCount] = {3, 4, 0, 1, 5, 2, 6, 7};

// Questions 2, 3 and 4 have a navigator voice event; all others are silent.
int NavigatorEventOf(int32_t question) {
    switch (question) {
        case 2:
            return 15;
        case 3:
            return 16;
        case 4:
            return 25;
        default:
            return -1;
    }
}

// The kind as an index of the switches: a kind outside the table has none.
int QueryKind() {
    // A kind of 6 stays 6, while 15 or -1 become 0 and show no check box.
    return g_queryFlagIndex > 0 && g_queryFlagIndex < kKindCount ? g_queryFlagIndex : 0;
}

}  // namespace

// The current stage is pushed, so PopStage in kQueryLeave returns to the caller, which reads
// g_queryAnswer. The answer is -1 until one is given.
void CTessera::OpenQuery(int32_t question, int32_t kind) {
    PushStage(m_state.stage);
    m_state.step[kStageQuery] = kQuerySetup;
    m_state.stage = kStageQuery;
    g_queryQuestion = question;
    g_queryFlagIndex = kind;
    g_queryAnswer = -1;
}

void CTessera::QueryStage() {
    int32_t& step = m_state.step[kStageQuery];
    QueryLocals& q = m_queryScreen;
    switch (step) {
        case kQuerySetup:
            g_queryAnswer = -1;
            q = QueryLocals();
            // The caller's button enable state, the cursor index and m_cursorIndex are saved here
            // and restored in kQueryLeave.
            q.buttonsEnabled = m_buttons.IsEnabled();
            WaitRenderIdle();
            m_renderSuspended = true;
            q.cursorIndex = m_cursorIndex;
            m_cursorIndex = 0;
            // Without either picture no context is pushed, and the question falls back to a
            // message box.
            if (!LoadChip("querychip.kg", kQueryChipSlot, nullptr) ||
                !LoadChip("querybase.kg", kQueryBaseSlot, nullptr)) {
                EndEffect();
                step = kQueryFallback;
                break;
            }
            LoadChip("beta.kg", kDimmingSlot, nullptr);  // present for the screen effects only
            EndEffect();
            step = kQueryBuild;
            break;

        case kQueryBuild: {
            WaitRenderIdle();
            CaptureScreen(kQueryCaptureSlot);
            q.capture = AllocSprite(1, kFirstSprite);
            SetSprite(1, q.capture, kQueryCaptureSlot, 0, 0, nullptr);
            m_buttons.Push(kQueryContext);
            m_buttons.Add(&buttonsets::QueryButton(1, false));
            m_buttons.Add(&buttonsets::QueryButton(2, false));
            const int kind = QueryKind();
            // The check box appears only for a kind with a switch that is currently off.
            if (kind != 0 && !m_sysData.noConfirm[kind])
                m_buttons.Add(&buttonsets::QueryButton(3, false));
            m_buttons.SetEnabled(true);
            q.base = AllocSprite(1, kFirstSprite);
            q.spare = AllocSprite(1, kFirstSprite);
            q.question = AllocSprite(1, kFirstSprite);
            // A shortage is checked after the context is pushed, so kQueryLeave still finds and
            // pops it.
            if (q.base == -1 || q.question == -1) {
                platform::MessageBoxA(m_mainWnd.GetHwnd(), "空いているオブジェクトがありません"_sj,
                                      kSystemErrorCaption,
                                      platform::MB_ICONHAND | platform::MB_SETFOREGROUND);
                step = kQueryFallback;
                break;
            }
            const RECT whole{0, 0, 1280, 720};
            SetSprite(1, q.base, kQueryBaseSlot, 0, 0, &whole);
            // Question 0, for example, uses row 3: source {0, 222, 267, 248} is drawn at 507, 234.
            // A question outside the table gets no picture.
            if (g_queryQuestion >= 0 && g_queryQuestion < kQuestionCount) {
                const int row = kQuestionRows[g_queryQuestion];
                const RECT source{0, 144 + 26 * row, 267, 170 + 26 * row};
                SetSprite(1, q.question, kQueryChipSlot, 507, 234, &source);
            }
            step = kQueryShown;
            break;
        }

        case kQueryShown:
            // Rendering resumes one tick after the sprites are built, so the screen is never drawn
            // half-built.
            m_renderSuspended = false;
            if (const int event = NavigatorEventOf(g_queryQuestion); event >= 0)
                PlaySystemVoice(event);
            step = kQueryInput;
            break;

        case kQueryInput: {
            const int id = UpdateButtons();
            if (id == 1 || id == 2) {
                // Button 1 (Yes) answers 1 and button 2 (No) answers 0.
                g_queryAnswer = id == 1 ? 1 : 0;
                step = kQueryLeave;
            } else if (id == 3) {
                const int kind = QueryKind();
                uint8_t& noConfirm = m_sysData.noConfirm[kind];
                // The switch toggles in the system data, and the button is replaced so that its
                // look shows the new state.
                noConfirm = noConfirm ? 0 : 1;
                m_buttons.Remove(3);
                m_buttons.Add(&buttonsets::QueryButton(3, noConfirm != 0));
            } else if (IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel)) {
                g_queryAnswer = 0;
                step = kQueryLeave;
            } else if (IsKeyTriggered(kInputLeft) || IsKeyTriggered(kInputRight)) {
                // Left warps the cursor to Yes and right to No, 2 pixels inside the button's
                // top-left corner.
                const ButtonRect& r =
                    buttonsets::QueryButton(IsKeyTriggered(kInputLeft) ? 1 : 2, false).screen;
                WarpCursorToGamePoint(r.left + 2, r.top + 2);
            }
            break;
        }

        case kQueryFallback: {
            const int answer = platform::MessageBoxA(
                m_mainWnd.GetHwnd(), "よろしいですか？"_sj, "確認"_sj,
                platform::MB_OKCANCEL | platform::MB_ICONQUESTION | platform::MB_SETFOREGROUND);
            // OK answers 1; cancel or any other result answers 0.
            g_queryAnswer = answer == platform::IDOK ? 1 : 0;
            m_renderSuspended = false;
            step = kQueryLeave;
            break;
        }

        case kQueryLeave:
            WaitRenderIdle();
            // After a failed load no context was pushed: the opener's stays.
            if (strcmp(m_buttons.Top().name, kQueryContext) == 0) m_buttons.Pop();
            // The caller is resumed before its enable state is restored; all four sprites are
            // released, including any still at -1.
            PopStage();
            m_buttons.SetEnabled(q.buttonsEnabled);
            step = kQuerySetup;
            for (int* sprite : {&q.capture, &q.base, &q.spare, &q.question}) {
                ReleaseSprite(*sprite, 1);
            }
            m_spriteTop.used = 0;
            m_spriteTop.layer = -1;
            // In economy mode the query pictures are released; otherwise they stay loaded for the
            // next query.
            if (m_settings.economy) {
                for (int slot : {kQueryChipSlot, kQueryBaseSlot, kDimmingSlot})
                    m_textures[slot].Release();
            }
            m_cursorIndex = q.cursorIndex;
            break;

        default:
            break;
    }
}
