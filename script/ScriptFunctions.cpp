// The engine functions the script calls by number (command kind 20): random values, auto and
// skip control, particles, overlays and masks, the cut-in, standing characters and their
// decorations, the message window, the calendar and the date change, the window type, the
// viewport, seen marks and the end of a replay.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"
#include "engine/Random.h"
#include "script/AdvStep.h"
#include "script/Calendar.h"
#include "script/ScriptFunction.h"
#include "script/SysFlag.h"

namespace {

// Carries out the script's engine-function command. RunScriptFunction switches on the function
// number and either calls an engine method directly or hands the work to a helper in the anonymous
// namespace with the command's b and a operands. Helpers acting on a standing character first turn
// key b into a slot through StandingAt; StandingAt shows the error and yields -1, and the caller
// then stops. The return value tells whether the pass goes on: only show/hide window, the all-seen
// test and an end-replay finding no replay return true. ExecutionPass records when a case sets the
// step or keeps the viewport.
constexpr int32_t kFlagCount = 1000;
constexpr int32_t kOverlayCount = 100;
// Flag numbers 0 to 99 select the full screen; from 100 on, four flags are read as the rectangle.
constexpr int32_t kFirstViewportFlag = 100;
constexpr int32_t kLastViewportFlag = 996;  // the four flags n..n+3 stay below 1000
// Used only when the slot has no pending picture change.
constexpr uint32_t kFadeOutFrames = 30;
// Unlike dip and slow dip, the fall is not passed through SkipScaledFrames.
constexpr uint32_t kFallFrames = 60;
constexpr auto& kNoStanding = "指定位置には立ちキャラがありません"_sj;

// Messages of functions 201-204: no character at the key, no decoration on it.
struct DecorationMessages {
    const char* noStanding;
    const char* noDecoration;
};
// Indexed by function minus kEfDecorationOffsetX, so 201 uses row 0 and 204 row 3; the row order
// must follow the enum order.
constexpr DecorationMessages kDecorationMessages[] = {
    {"立ちキャラ飾り(offsetx): 指定位置には立ちキャラがありません(%d)"_sj,
     "立ちキャラ飾り(offsetx): 指定位置には飾りがありません(%d)"_sj},
    {"立ちキャラ飾り(offsety): 指定位置には立ちキャラがありません(%d)"_sj,
     "立ちキャラ飾り(offsety): 指定位置には飾りがありません(%d)"_sj},
    {"立ちキャラ飾り(scale): 指定位置には立ちキャラがありません(%d)"_sj,
     "立ちキャラ飾り(scale): 指定位置には飾りがありません(%d)"_sj},
    {"立ちキャラ飾り(rotation): 指定位置には立ちキャラがありません(%d)"_sj,
     "立ちキャラ飾り(rotation): 指定位置には飾りがありません(%d)"_sj},
};

// Bounds the flag number used by the save and restore of the auto and skip modes.
bool IsFlagNumber(int32_t b) {
    return b >= 0 && b < kFlagCount;
}

// The standing slot at key b; -1, after the box, when nobody stands there.
int StandingAt(CTessera& game, int32_t b, const char* message) {
    const int slot = game.FindStandingSlot(b);
    // The message gets b as its argument, which the formats with %d print.
    if (slot < 0) game.ShowScriptError(message, b, 0);
    return slot;
}

// A motion of the slot at key b from now for `frames` frames.
void StartMotion(CTessera& game, int32_t b, const char* message, int32_t motion, uint32_t frames) {
    const int slot = StandingAt(game, b, message);
    if (slot < 0) return;
    StandingImageSlot& s = game.m_standing[slot];
    s.motion = motion;
    s.moveStart = game.m_frameCount;
    // The motion spans the current frame to current plus frames, e.g. a fall started at frame 500
    // ends at 560.
    s.moveEnd = game.m_frameCount + frames;
}

void SetShake(CTessera& game, int32_t b, bool on) {
    const int slot = StandingAt(game, b,
                                on ? "立ちキャラ揺れON: 指定位置には立ちキャラがありません"_sj
                                   : "立ちキャラ揺れOFF: 指定位置には立ちキャラがありません"_sj);
    if (slot < 0) return;
    game.m_standing[slot].shake = on;
    // The slot's kgFlags entry is 1 while shaking and 0 otherwise; AuraOn and AuraOff write the
    // same entry, so the shake and aura marks overwrite each other.
    game.m_state.display.kgFlags[slot] = on ? 1 : 0;
}

// A pending picture change keeps its move: the slot goes when that move ends.
void FadeOut(CTessera& game, int32_t b) {
    const int slot = StandingAt(game, b, kNoStanding);
    if (slot < 0) return;
    StandingImageSlot& s = game.m_standing[slot];
    s.motion = kMotionFadeOut;
    // -1 means no pending picture; otherwise the running move's start and end are kept as they
    // are.
    if (s.pendingKg == -1) {
        s.moveStart = game.m_frameCount;
        s.moveEnd = game.m_frameCount + kFadeOutFrames;
    }
}

void AuraOn(CTessera& game, int32_t b) {
    const int slot = StandingAt(game, b, kNoStanding);
    if (slot < 0) return;
    StandingImageSlot& s = game.m_standing[slot];
    s.aura = 1;
    s.auraStart = game.m_frameCount;
    s.auraPeriod = StandingImageSlot::kAuraPeriod;
    game.m_state.display.kgFlags[slot] = 2;
    // Both shared aura pictures are loaded on every call into their fixed slots, even when another
    // character already shows an aura.
    game.LoadChip("kiaiyuge.kg", kAuraSlot, nullptr);
    game.LoadChip("kiaiyuge_mask.kg", kAuraMaskSlot, nullptr);
}

void AuraOff(CTessera& game, int32_t b) {
    const int slot = StandingAt(game, b, kNoStanding);
    if (slot < 0) return;
    StandingImageSlot& s = game.m_standing[slot];
    // Removing an aura that is not on is reported and changes nothing.
    if (!s.aura) {
        game.ShowSystemError("指定のキャラに追加エフェクトはありません"_sj);
        return;
    }
    s.aura = 0;
    game.m_state.display.kgFlags[slot] = 0;
    // The picture and its mask are shared: they go with the last aura on screen.
    if (std::any_of(std::begin(game.m_standing), std::end(game.m_standing),
                    [](const StandingImageSlot& other) { return other.used && other.aura; }))
        return;
    // Rendering is waited out before the shared textures are released, the same order
    // SetDecoration uses.
    game.WaitRenderIdle();
    game.m_textures[kAuraSlot].Release();
    game.m_textures[kAuraMaskSlot].Release();
}

void ChangeDate(CTessera& game, bool byDays, int32_t b) {
    // The date is packed as month*100+day, e.g. March 14 gives 314.
    const int32_t current = game.GetCalendarMonth() * 100 + game.GetCalendarDay();
    // The sum wraps like the 32-bit addition it is; the date is normalised afterwards.
    const auto later =
        static_cast<int32_t>(static_cast<uint32_t>(current) + static_cast<uint32_t>(b));
    // With kEfDateBy the target is current plus b, so 314 and 5 give 319; with kEfDateTo b itself
    // is the target. The current date goes along as the starting point.
    game.SetDateChange(byDays ? later : b, current);
    game.PushStage(kStageDateChange);
    // The date-change stage is pushed and its step reset to 0, so it starts from its first step
    // each time.
    game.m_state.step[kStageDateChange] = 0;
}

void SetWindowType(CTessera& game, int32_t b) {
    // Only window types 0 to 3 are accepted; any other value is reported and the flag is left
    // unchanged.
    if (b < 0 || b > 3) {
        game.ShowScriptError("メッセージウィンドウの種類がおかしい EF_C0074_%d"_sj, b, 0);
        return;
    }
    game.SPTSetFlagValue(SysFlag::WindowStyle, b);
    // After the flag is written, the calendar is shown again with its current visibility and the
    // message window type is applied.
    game.ShowCalendar(game.IsCalendarShown());
    game.ApplyMessageWindowType();
}

void SetBarVariant(CTessera& game, int32_t b) {
    // Only 0 and 1 are accepted; 1 turns the extra message button on and 0 turns it off.
    if (b != 0 && b != 1) {
        game.ShowScriptError("不正なパラメータ EF_C0076_%d"_sj, b, 0);
        return;
    }
    game.SPTSetFlagValue(SysFlag::ExtraMessageButton, b);
    game.SetExtraMessageButton(b == 1);
}

void SetViewportFromFlag(CTessera& game, bool animated, int32_t b, int32_t a, ExecutionPass& pass) {
    // b from 0 to 996 is accepted; 100 to 996 read left, top, right, bottom from flags b to b+3.
    if (b < 0 || b > kLastViewportFlag) {
        game.ShowSystemError("ビューポートの指定がおかしいです"_sj);
        return;
    }
    RECT rect = {0, 0, game.m_settings.screenWidth, game.m_settings.screenHeight};
    if (b >= kFirstViewportFlag) {
        rect = {game.SPTGetFlagValue(b), game.SPTGetFlagValue(b + 1), game.SPTGetFlagValue(b + 2),
                game.SPTGetFlagValue(b + 3)};
    }
    if (animated) {
        // a is scaled by 60/1000 in 64 bits, and a negative a is clamped to 0: a=500 gives 30
        // frames.
        const auto frames = static_cast<int>(int64_t{std::max(a, 0)} * 60 / 1000);
        game.AnimateViewport(rect.left, rect.top, rect.right, rect.bottom, frames);
    } else if (b < kFirstViewportFlag) {
        // Without animation, a number below 100 resets the viewport instead of setting the
        // full-screen rectangle.
        game.ResetViewport();
    } else {
        game.SetViewport(rect.left, rect.top, rect.right, rect.bottom);
    }
    // The chosen flag number is saved, and the pass is told to keep the viewport.
    game.SPTSetFlagValue(SysFlag::ViewportFlag, b);
    pass.keepViewport = true;
}

// False when no replay runs: the pass goes on.
bool EndReplay(CTessera& game) {
    if (!game.m_run.replaying) return false;
    game.SetMessageWindowHidden(false);
    // The window is shown, the adventure step is returned to its start, and the button context and
    // stage are popped, with rendering suspended before the replay flags are cleared.
    game.m_state.step[kStageAdv] = kAdvStepStart;
    game.m_buttons.Pop();
    game.PopStage();
    game.m_renderSuspended = true;
    RuntimeFlags& run = game.m_run;
    run.replaying = 0;
    run.extraPlay = 0;
    run.noCgSeenMark = 0;
    // Auto and skip are cleared as well, so neither carries on past the replay.
    run.autoMode = 0;
    run.skipMode = 0;
    return true;
}

void ReplayBecomesPlay(CTessera& game) {
    RuntimeFlags& run = game.m_run;
    if (!run.replaying) return;
    run.replaying = 0;
    run.extraPlay = 0;
    run.noCgSeenMark = 0;
    // The replay turns into a normal play; restartAtEnd is set where EndReplay leaves it alone.
    run.restartAtEnd = 1;
    game.WaitRenderIdle();
    // The top button context is popped only when its name matches kMessageContext, and then the
    // message buttons are set up afresh.
    if (std::strcmp(game.m_buttons.Top().name, kMessageContext) == 0) game.m_buttons.Pop();
    game.SetupMessageButtons();
}

void TestAllSeen(CTessera& game) {
    bool all = true;
    // Only scene-seen entries 0 to 4 are tested; the loop stops at the first entry not equal to 1.
    for (int i = 0; all && i < 5; ++i) all = game.m_sceneSeen[i].Get() == 1;
    game.SetResultRegister(all ? 1 : 0);
    game.SPTSetFlagValue(SysFlag::AllScenesSeen, all ? 1 : 0);
    // Flag 16 receives the same value as SysFlag::AllScenesSeen.
    game.SPTSetFlagValue(16, all ? 1 : 0);
}

void SetDecoration(CTessera& game, int32_t b, int32_t a) {
    const int slot =
        StandingAt(game, b, "立ちキャラ飾り: 指定位置には立ちキャラがありません(%d)"_sj);
    if (slot < 0) return;
    DecorationPlacement& decoration = game.m_standing[slot].decoration;
    // a=-1 removes the decoration: the id becomes -1 and the texture at kFirstDecorationSlot plus
    // the slot is released, e.g. slot 2 frees kFirstDecorationSlot+2.
    if (a == -1) {
        decoration.id = -1;
        game.WaitRenderIdle();
        game.m_textures[kFirstDecorationSlot + slot].Release();
        return;
    }
    const DecorationRecord* record = game.m_decorations.Find(a);
    // An unknown decoration id is reported and the current decoration stays.
    if (!record) {
        game.ShowScriptError("立ちキャラ飾り: 指定の飾りが見つかりません(%d)"_sj, a, 0);
        return;
    }
    // The placement is assigned from the found record, and its texture is loaded after the render
    // wait.
    decoration = *record;
    game.WaitRenderIdle();
    game.LoadDecorationTexture(slot, a);
}

// Functions 201-204: one field of the decoration on the slot at key b.
void AdjustDecoration(CTessera& game, int32_t function, int32_t b, int32_t a) {
    // function is 201 to 204 here, as the case labels in RunScriptFunction ensure.
    const DecorationMessages& messages = kDecorationMessages[function - kEfDecorationOffsetX];
    const int slot = StandingAt(game, b, messages.noStanding);
    if (slot < 0) return;
    DecorationPlacement& decoration = game.m_standing[slot].decoration;
    // An id of -1 means no decoration, which is the mark SetDecoration leaves on removal.
    if (decoration.id == -1) {
        game.ShowScriptError(messages.noDecoration, b, 0);
        return;
    }
    switch (function) {
        case kEfDecorationOffsetX:
            decoration.offsetX = a;
            break;
        case kEfDecorationOffsetY:
            decoration.offsetY = a;
            break;
        case kEfDecorationScale:
            // Scale is given in thousandths: 1500 gives 1.5.
            decoration.scale = static_cast<float>(a) / 1000.0f;
            break;
        default:
            // The default branch is function 204, the angle.
            decoration.angle = a;
            break;
    }
}

}  // namespace

// The message is cleared first. The button bar is enabled and shown only while the window is
// visible and choiceWindowShown is set, so hiding always disables it.
void CTessera::SetMessageWindowHidden(bool hidden) {
    ClearMessage();
    m_displayFlags[0] = !hidden;
    const bool bar = !hidden && m_sysData.choiceWindowShown;
    m_buttons.SetEnabled(bar);
    m_message.barShown = bar;
    m_message.hiddenByScript = hidden;
}

// True when the pass goes on with the next command.
bool CTessera::RunScriptFunction(int32_t function, int32_t b, int32_t a, ExecutionPass& pass) {
    switch (function) {
        case kEfRandom: {
            // Only the low 16 bits are kept, so the value is 0 to 65535; with b>0 it is reduced
            // mod b, e.g. b=6 gives 0 to 5, and b<=0 returns the raw value.
            const int32_t value = static_cast<int32_t>(Random() & 0xFFFF);
            SetResultRegister(b > 0 ? value % b : value);
            break;
        }
        case kEfStopModes:
            // b=0 stops both modes, 1 only skip, 2 only auto; any other b stops nothing, but the
            // taskbar buttons are still updated.
            if (b == 0 || b == 2) m_run.autoMode = 0;
            if (b == 0 || b == 1) m_run.skipMode = 0;
            UpdateTaskbarButtons();
            break;
        case kEfSaveModes:
            if (IsFlagNumber(b))
                SPTSetFlagValue(b, (m_run.autoMode ? 2 : 0) + (m_run.skipMode ? 1 : 0));
            break;
        case kEfRestoreModes:
            if (IsFlagNumber(b)) {
                const int32_t v = SPTGetFlagValue(b);
                m_run.skipMode = (v & 1) != 0;
                m_run.autoMode = (v & 2) != 0;
                UpdateTaskbarButtons();
            }
            break;
        case kEfStarsOn:
            StartStarEffect(b);
            break;
        case kEfStarsOff:
            StopStarEffect();
            break;
        case kEfClearStanding:
            ClearAllStanding();
            break;
        case kEfStopVoice:
            StopVoice();
            break;
        case kEfStopBackgroundVoice:
            StopBackgroundVoice();
            break;
        case kEfShakeOn:
        case kEfShakeOff:
            SetShake(*this, b, function == kEfShakeOn);
            break;
        case kEfDip:
            // The dip lengths pass through SkipScaledFrames, while the fall uses a fixed
            // kFallFrames.
            StartMotion(*this, b, "立ちキャラ縦ゆれ: 指定位置には立ちキャラがありません"_sj,
                        kMotionDip, static_cast<uint32_t>(SkipScaledFrames(20)));
            break;
        case kEfSlowDip:
            StartMotion(*this, b, "立ちキャラ縦ゆれ(SLOW): 指定位置には立ちキャラがありません"_sj,
                        kMotionSlowDip, static_cast<uint32_t>(SkipScaledFrames(30)));
            break;
        case kEfFadeOut:
            FadeOut(*this, b);
            break;
        case kEfFall:
            StartMotion(*this, b, "立ちキャラ倒れこみ: 指定位置には立ちキャラがありません"_sj,
                        kMotionFall, kFallFrames);
            break;
        case kEfAuraOn:
            AuraOn(*this, b);
            break;
        case kEfAuraOff:
            AuraOff(*this, b);
            break;
        case kEfPetalsOn:
            StartPetals(0);
            break;
        case kEfPetalsOff:
            StopPetals();
            break;
        case kEfWaveOverlay:
            StartWaveOverlay(b);
            break;
        case kEfStopOverlay:
        case kEfStopOverlay2:
            StopPersistentEffect();
            break;
        case kEfCutIn:
            StartCutIn(b, a);
            UpdateCutIn();
            // The cut-in is started and updated once; then the adventure step switches to the
            // cut-in, and the pass records that the step was set.
            m_state.step[kStageAdv] = kAdvStepCutIn;
            pass.stepSet = true;
            break;
        case kEfSpecialOverlay:
        case kEfStillSpecialOverlay:
            // Overlay numbers outside 0 to 99 are ignored without a message; 56 passes 1 and 58
            // passes 0 as the second argument.
            if (b >= 0 && b < kOverlayCount)
                StartSpecialOverlay(b, function == kEfSpecialOverlay ? 1 : 0);
            break;
        case kEfBullet:
            StartBullet(b);
            break;
        case kEfHideWindow:
        case kEfShowWindow:
            SetMessageWindowHidden(function == kEfHideWindow);
            return true;
        case kEfFaceValue:
            m_state.display.fcgParam = b;
            break;
        case kEfDateTo:
        case kEfDateBy:
            ChangeDate(*this, function == kEfDateBy, b);
            break;
        case kEfCalendarPlace:
            SetCalendarPlace(b);
            break;
        case kEfCalendarTimeOfDay:
            SetCalendarTimeOfDay(b);
            break;
        case kEfWindowType:
            SetWindowType(*this, b);
            break;
        case kEfTimedIndicator:
            ShowTimedIndicator();
            break;
        case kEfBarVariant:
            SetBarVariant(*this, b);
            break;
        case kEfIris:
        case kEfIris + 1:
        case kEfIris + 2:
        case kEfIris + 3:
            // The shape is the offset from the group's base, e.g. 82 gives shape 2; the 110 group
            // matches it, and the 114 group passes 1 as the second argument.
            StartIrisMask(function - kEfIris, 0, b, a);
            break;
        case kEfIris2:
        case kEfIris2 + 1:
        case kEfIris2 + 2:
        case kEfIris2 + 3:
            StartIrisMask(function - kEfIris2, 0, b, a);
            break;
        case kEfFastIris:
        case kEfFastIris + 1:
        case kEfFastIris + 2:
        case kEfFastIris + 3:
            StartIrisMask(function - kEfFastIris, 1, b, a);
            break;
        case kEfViewport:
        case kEfAnimateViewport:
            SetViewportFromFlag(*this, function == kEfAnimateViewport, b, a, pass);
            break;
        case kEfSceneSeen:
            // The bank has 1000 entries: another number is refused.
            if (b >= 0 && b < kSceneSeenCount) m_sceneSeen[b] = 1;
            break;
        case kEfEndReplay:
            // Returns false when a replay was ended and true when none was running.
            return !EndReplay(*this);
        case kEfRecordChoice:
            // Choice numbers out of range are dropped without a message.
            if (b >= 0 && b < RuntimeFlags::kRecordedChoiceCount) m_run.recordedChoices[b] = a;
            break;
        case kEfReplayBecomesPlay:
            ReplayBecomesPlay(*this);
            break;
        case kEfSceneSeenValue:
            // An entry out of range sets no result, and the result register keeps its earlier
            // value.
            if (b >= 0 && b < kSceneSeenCount) SetResultRegister(m_sceneSeen[b].Get());
            break;
        case kEfAllSeen:
        case kEfAllSeen2:
            TestAllSeen(*this);
            return true;
        case kEfDecoration:
            SetDecoration(*this, b, a);
            break;
        case kEfDecorationOffsetX:
        case kEfDecorationOffsetY:
        case kEfDecorationScale:
        case kEfDecorationAngle:
            AdjustDecoration(*this, function, b, a);
            break;
        default:
            // kEfNothing and the numbers without a function.
            break;
    }
    return false;
}
