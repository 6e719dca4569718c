// The engine functions the script calls by number (command kind 20): random values, auto and
// skip control, the message window, the date and the calendar, the window type, seen marks and
// the end of a replay.
#include <cstdint>
#include <cstring>

#include "core/CTessera.h"
#include "engine/Random.h"
#include "script/AdvStep.h"
#include "script/Calendar.h"
#include "script/SysFlag.h"

namespace {

constexpr int32_t kFlagCount = 1000;

bool IsFlagNumber(int32_t b) {
    return b >= 0 && b < kFlagCount;
}

}  // namespace

void CTessera::SetMessageWindowHidden(bool hidden) {
    ClearMessage();
    m_displayFlags[0] = !hidden;
    const bool bar = !hidden && m_sysData.choiceWindowShown;
    m_buttons.SetEnabled(bar);
    m_message.barShown = bar;
    m_message.hiddenByScript = hidden;
}

bool CTessera::RunScriptFunction(int32_t function, int32_t b, int32_t a) {
    switch (function) {
        case 10: {
            const int32_t value = static_cast<int32_t>(Random() & 0xFFFF);
            SetResultRegister(b > 0 ? value % b : value);
            return false;
        }
        case 11:
            if (b == 0 || b == 2) m_run.autoMode = 0;
            if (b == 0 || b == 1) m_run.skipMode = 0;
            UpdateTaskbarButtons();
            return false;
        case 12:
            if (IsFlagNumber(b))
                SPTSetFlagValue(b, (m_run.autoMode ? 2 : 0) + (m_run.skipMode ? 1 : 0));
            return false;
        case 13:
            if (IsFlagNumber(b)) {
                const int32_t v = SPTGetFlagValue(b);
                m_run.skipMode = (v & 1) != 0;
                m_run.autoMode = (v & 2) != 0;
                UpdateTaskbarButtons();
            }
            return false;
        case 31:
            StopVoice();
            return false;
        case 32:
            StopBackgroundVoice();
            return false;
        case 60:
            SetMessageWindowHidden(true);
            return true;
        case 61:
            SetMessageWindowHidden(false);
            return true;
        case 65:
            m_state.fcgParam = b;
            return false;
        case 72:
            SetCalendarPlace(b);
            return false;
        case 73:
            SetCalendarTimeOfDay(b);
            return false;
        case 74:
            if (b < 0 || b > 3) {
                ShowScriptError("メッセージウィンドウの種類がおかしい EF_C0074_%d", b, 0);
                return false;
            }
            SPTSetFlagValue(SysFlag::WindowStyle, b);
            ShowCalendar(IsCalendarShown());
            ApplyMessageWindowType();
            return false;
        case 75:
            ShowTimedIndicator();
            return false;
        case 76:
            if (b != 0 && b != 1) {
                ShowScriptError("不正なパラメータ EF_C0076_%d", b, 0);
                return false;
            }
            SPTSetFlagValue(SysFlag::ExtraMessageButton, b);
            SetExtraMessageButton(b == 1);
            return false;
        case 90:
            // The bank has 1000 entries: another number is refused.
            if (b >= 0 && b < kSceneSeenCount) m_sceneSeen[b] = 1;
            return false;
        case 91:
            if (!m_run.replaying) return true;
            SetMessageWindowHidden(false);
            m_state.step[kStageAdv] = kAdvStepStart;
            m_buttons.Pop();
            PopStage();
            m_renderSuspended = true;
            m_run.replaying = 0;
            m_run.extraPlay = 0;
            m_run.noCgSeenMark = 0;
            m_run.autoMode = 0;
            m_run.skipMode = 0;
            return false;
        case 92:
            if (b >= 0 && b < RuntimeFlags::kRecordedChoiceCount) m_run.recordedChoices[b] = a;
            return false;
        case 93:
            if (m_run.replaying) {
                m_run.replaying = 0;
                m_run.extraPlay = 0;
                m_run.noCgSeenMark = 0;
                m_run.restartAtEnd = 1;
                WaitRenderIdle();
                if (std::strcmp(m_buttons.Top().name, kMessageContext) == 0) m_buttons.Pop();
                SetupMessageButtons();
            }
            return false;
        case 94:
            if (b >= 0 && b < kSceneSeenCount) SetResultRegister(m_sceneSeen[b].Get());
            return false;
        case 100:
        case 101: {
            bool all = true;
            for (int i = 0; all && i < 5; ++i) all = m_sceneSeen[i].Get() == 1;
            SetResultRegister(all ? 1 : 0);
            SPTSetFlagValue(SysFlag::AllScenesSeen, all ? 1 : 0);
            SPTSetFlagValue(16, all ? 1 : 0);
            return true;
        }
        default:
            // 120, the numbers without a function, and those of the scene parts this program
            // does not have yet (standing slots, overlays, cut-ins, masks, viewport, date
            // change screen, decorations): nothing.
            return false;
    }
}
