// The engine functions the script calls by number (command kind 20): random values, auto and
// skip control, particles, overlays and masks, the cut-in, standing characters and their
// decorations, the message window, the calendar and the date change, the window type, the
// viewport, seen marks and the end of a replay.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/CTessera.h"
#include "engine/Random.h"
#include "script/AdvStep.h"
#include "script/Calendar.h"
#include "script/SysFlag.h"

namespace {

constexpr int32_t kFlagCount = 1000;
constexpr int32_t kOverlayCount = 100;
constexpr int32_t kFirstViewportFlag = 100;
constexpr int32_t kLastViewportFlag = 996;  // the four flags n..n+3 stay below 1000
constexpr uint32_t kFadeOutFrames = 30;
constexpr uint32_t kFallFrames = 60;
constexpr char kNoStanding[] = "指定位置には立ちキャラがありません";

// Messages of functions 201-204: no character at the key, no decoration on it.
struct DecorationMessages {
    const char* noStanding;
    const char* noDecoration;
};
constexpr DecorationMessages kDecorationMessages[] = {
    {"立ちキャラ飾り(offsetx): 指定位置には立ちキャラがありません(%d)",
     "立ちキャラ飾り(offsetx): 指定位置には飾りがありません(%d)"},
    {"立ちキャラ飾り(offsety): 指定位置には立ちキャラがありません(%d)",
     "立ちキャラ飾り(offsety): 指定位置には飾りがありません(%d)"},
    {"立ちキャラ飾り(scale): 指定位置には立ちキャラがありません(%d)",
     "立ちキャラ飾り(scale): 指定位置には飾りがありません(%d)"},
    {"立ちキャラ飾り(rotation): 指定位置には立ちキャラがありません(%d)",
     "立ちキャラ飾り(rotation): 指定位置には飾りがありません(%d)"},
};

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

bool CTessera::RunScriptFunction(int32_t function, int32_t b, int32_t a, ExecutionPass& pass) {
    // The standing slot at key b; -1, after the box, when nobody stands there.
    auto standingAt = [&](const char* message) {
        const int slot = FindStandingSlot(b);
        if (slot < 0) ShowScriptError(message, b, 0);
        return slot;
    };
    // A motion of the slot at key b from now for `frames` frames.
    auto startMotion = [&](const char* message, int32_t motion, uint32_t frames) {
        const int slot = standingAt(message);
        if (slot < 0) return;
        StandingImageSlot& s = m_standing[slot];
        s.motion = motion;
        s.moveStart = m_frameCount;
        s.moveEnd = m_frameCount + frames;
    };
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
        case 21:
            StartStarEffect(b);
            return false;
        case 22:
            StopStarEffect();
            return false;
        case 30:
            ClearAllStanding();
            return false;
        case 31:
            StopVoice();
            return false;
        case 32:
            StopBackgroundVoice();
            return false;
        case 40:
        case 41: {
            const int slot = standingAt(
                function == 40 ? "立ちキャラ揺れON: 指定位置には立ちキャラがありません"
                               : "立ちキャラ揺れOFF: 指定位置には立ちキャラがありません");
            if (slot >= 0) {
                m_standing[slot].shake = function == 40;
                m_state.kgFlags[slot] = function == 40 ? 1 : 0;
            }
            return false;
        }
        case 42:
            startMotion("立ちキャラ縦ゆれ: 指定位置には立ちキャラがありません", kMotionDip,
                        static_cast<uint32_t>(SkipScaledFrames(20)));
            return false;
        case 43:
            startMotion("立ちキャラ縦ゆれ(SLOW): 指定位置には立ちキャラがありません",
                        kMotionSlowDip, static_cast<uint32_t>(SkipScaledFrames(30)));
            return false;
        case 44: {
            // A pending picture change keeps its move: the slot goes when that move ends.
            const int slot = standingAt(kNoStanding);
            if (slot < 0) return false;
            StandingImageSlot& s = m_standing[slot];
            s.motion = kMotionFadeOut;
            if (s.pendingKg == -1) {
                s.moveStart = m_frameCount;
                s.moveEnd = m_frameCount + kFadeOutFrames;
            }
            return false;
        }
        case 45:
            startMotion("立ちキャラ倒れこみ: 指定位置には立ちキャラがありません", kMotionFall,
                        kFallFrames);
            return false;
        case 46: {
            const int slot = standingAt(kNoStanding);
            if (slot < 0) return false;
            StandingImageSlot& s = m_standing[slot];
            s.aura = 1;
            s.auraStart = m_frameCount;
            s.auraPeriod = StandingImageSlot::kAuraPeriod;
            m_state.kgFlags[slot] = 2;
            LoadChip("kiaiyuge.kg", kAuraSlot, nullptr);
            LoadChip("kiaiyuge_mask.kg", kAuraMaskSlot, nullptr);
            return false;
        }
        case 47: {
            const int slot = standingAt(kNoStanding);
            if (slot < 0) return false;
            StandingImageSlot& s = m_standing[slot];
            if (!s.aura) {
                ShowSystemError("指定のキャラに追加エフェクトはありません");
                return false;
            }
            s.aura = 0;
            m_state.kgFlags[slot] = 0;
            WaitRenderIdle();
            m_textures[kAuraSlot].Release();
            m_textures[kAuraMaskSlot].Release();
            return false;
        }
        case 50:
            StartPetals(0);
            return false;
        case 51:
            StopPetals();
            return false;
        case 52:
            StartWaveOverlay(b);
            return false;
        case 53:
        case 57:
            StopPersistentEffect();
            return false;
        case 55:
            StartCutIn(b, a);
            UpdateCutIn();
            m_state.step[kStageAdv] = kAdvStepCutIn;
            pass.stepSet = true;
            return false;
        case 56:
        case 58:
            if (b >= 0 && b < kOverlayCount) StartSpecialOverlay(b, function == 56 ? 1 : 0);
            return false;
        case 59:
            StartBullet(b);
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
        case 70:
        case 71: {
            const int32_t current = GetCalendarMonth() * 100 + GetCalendarDay();
            // The sum wraps like the 32-bit addition it is; the date is normalised afterwards.
            const auto later =
                static_cast<int32_t>(static_cast<uint32_t>(current) + static_cast<uint32_t>(b));
            SetDateChange(function == 70 ? b : later, current);
            PushStage(kStageDateChange);
            m_state.step[kStageDateChange] = 0;
            return false;
        }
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
        case 80:
        case 81:
        case 82:
        case 83:
        case 110:
        case 111:
        case 112:
        case 113:
            StartIrisMask(function - (function < 110 ? 80 : 110), 0, b, a);
            return false;
        case 114:
        case 115:
        case 116:
        case 117:
            StartIrisMask(function - 114, 1, b, a);
            return false;
        case 85:
        case 86: {
            if (b < 0 || b > kLastViewportFlag) {
                ShowSystemError("ビューポートの指定がおかしいです");
                return false;
            }
            RECT rect = {0, 0, m_settings.screenWidth, m_settings.screenHeight};
            if (b >= kFirstViewportFlag) {
                rect = {SPTGetFlagValue(b), SPTGetFlagValue(b + 1), SPTGetFlagValue(b + 2),
                        SPTGetFlagValue(b + 3)};
            }
            if (function == 86) {
                const auto frames = static_cast<int>(int64_t{std::max(a, 0)} * 60 / 1000);
                AnimateViewport(rect.left, rect.top, rect.right, rect.bottom, frames);
            } else if (b < kFirstViewportFlag) {
                ResetViewport();
            } else {
                SetViewport(rect.left, rect.top, rect.right, rect.bottom);
            }
            SPTSetFlagValue(SysFlag::ViewportFlag, b);
            pass.keepViewport = true;
            return false;
        }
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
        case 200: {
            const int slot = standingAt("立ちキャラ飾り: 指定位置には立ちキャラがありません(%d)");
            if (slot < 0) return false;
            DecorationPlacement& decoration = m_standing[slot].decoration;
            if (a == -1) {
                decoration.id = -1;
                WaitRenderIdle();
                m_textures[kFirstDecorationSlot + slot].Release();
                return false;
            }
            const DecorationRecord* record = m_decorations.Find(a);
            if (!record) {
                ShowScriptError("立ちキャラ飾り: 指定の飾りが見つかりません(%d)", a, 0);
                return false;
            }
            decoration = *record;
            WaitRenderIdle();
            LoadDecorationTexture(slot, a);
            return false;
        }
        case 201:
        case 202:
        case 203:
        case 204: {
            const DecorationMessages& messages = kDecorationMessages[function - 201];
            const int slot = standingAt(messages.noStanding);
            if (slot < 0) return false;
            DecorationPlacement& decoration = m_standing[slot].decoration;
            if (decoration.id == -1) {
                ShowScriptError(messages.noDecoration, b, 0);
                return false;
            }
            if (function == 201) decoration.offsetX = a;
            if (function == 202) decoration.offsetY = a;
            if (function == 203) decoration.scale = static_cast<float>(a) / 1000.0f;
            if (function == 204) decoration.angle = a;
            return false;
        }
        default:
            // 120 and the numbers without a function: nothing.
            return false;
    }
}
