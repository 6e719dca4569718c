// The script commands: each runs inside an execution pass of the ADV stage and either lets the
// pass go on with the next command in the same tick or ends it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"
#include "script/AdvStep.h"
#include "script/SysFlag.h"

namespace {

// Accepted CG numbers are 0 to 19999. The same bound guards every index into m_cgTable and
// m_cgSeen in this file.
constexpr int32_t kCgLimit = 20000;
constexpr int32_t kMovieSkipUnlocked = 1;

// c.n selects the operator. FN_MOV writes y to a flag or to the result register, and every other
// operator writes only the result register.
enum FuncOperator : int32_t { FN_MOV = 0, FN_ADD = 1, FN_SUB = 2, FN_MUL = 3, FN_DIV = 4 };

// Signed 32-bit arithmetic with wrap-around.
int32_t Wrap(int64_t value) {
    // Only the low 32 bits are kept. For example, 2147483647 + 1 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

void CTessera::ShowScriptError(const char* format, int32_t a, int32_t b) {
    CQnString message;
    message.Format(format, a, b);
    ShowSystemError(message.GetString());
}

bool CTessera::CheckCgNumber(int32_t cg) {
    // Negative numbers would index before the seen bank: the same mistake as a number too large.
    if (cg >= 0 && cg < kCgLimit) return true;
    ShowSystemError("SCRIPT: 範囲外のCG番号です"_sj);
    return false;
}

// Callers must check the number first, because this indexes m_cgSeen directly.
void CTessera::MarkCgSeen(int32_t cg) {
    if (!m_run.noCgSeenMark) m_cgSeen[cg] = 1;
}

// Returning true lets the pass go on to the next command in the same tick, and returning false
// ends the pass. setStep also sets pass.stepSet, so the default wait step after the pass does not
// overwrite the chosen step.
bool CTessera::RunScriptCommand(const ScriptCommand& c, ExecutionPass& pass) {
    int32_t& step = m_state.step[kStageAdv];
    auto setStep = [&](int32_t next) {
        step = next;
        pass.stepSet = true;
    };
    const int32_t n = c.n;
    switch (c.kind) {
        case SC_MESSAGE:
            setStep(kAdvStepBuildPage);
            return false;
        case SC_CG:
            // An out-of-range CG shows an error but lets the pass continue, while SC_BRIDGEMOVIE
            // ends the pass in the same case.
            if (!CheckCgNumber(n)) return true;
            MarkCgSeen(n);
            switch (m_cgTable[n].kind) {
                case kTableStill:
                case kTableMovieBg:
                case kTableEmt:
                    // Only the last background requested in a pass stays pending.
                    m_displayDelta.pendingBg = n;
                    break;
                case kTableKG:
                case kTableEmtKG:
                    SetKG(n, c.bType, 0);
                    break;
                default:
                    break;
            }
            return true;
        case SC_CGOFF:
            if (!CheckCgNumber(n)) return true;
            // The picture stays on the screen until the next background change.
            if (m_cgTable[n].kind == kTableStill || m_cgTable[n].kind == kTableEmt)
                m_state.display.bgCg = -1;
            // The KG is looked up among the displayed slots first. If it is not shown, the slot of
            // the character in bType is cleared instead.
            if (m_cgTable[n].kind == kTableKG) {
                const int32_t* shown =
                    std::find(std::begin(m_state.display.kgNo), std::end(m_state.display.kgNo), n);
                ClearKG(shown != std::end(m_state.display.kgNo)
                            ? static_cast<int>(shown - std::begin(m_state.display.kgNo))
                            : FindStandingSlot(c.bType));
            }
            return true;
        case SC_CHARAMOVE:
            MoveStanding(c.bType, c.aValue, n);
            return true;
        case SC_BRIDGEMOVIE:
            if (!CheckCgNumber(n)) return false;
            if (m_cgTable[n].kind != kTableMovieBg) {
                ShowSystemError("SCRIPT: ブリッジムービーにはムービーしか指定できません"_sj);
                return false;
            }
            PlayMovieCG(n, c.aValue);
            return false;
        case SC_BGMCHANGE:
            ChangeBGM(n);
            return true;
        case SC_BGM:
            PlayBGM(n);
            return true;
        case SC_BGMFADEOUT:
            ChangeBGM(-1);
            return true;
        case SC_BGMSTOP:
            PlayBGM(-1);
            return true;
        case SC_SE:
        case SC_SE2:
            // SC_SESTOP does not reset sePlayed, so a second SE after a stop in the same pass
            // stays silent.
            if (!pass.sePlayed) PlaySE(n);
            pass.sePlayed = true;
            return true;
        case SC_SELOOP:
            if (!pass.sePlayed) PlayLoopSE(n);
            pass.sePlayed = true;
            return true;
        case SC_SESTOP:
        case SC_SESTOP2:
            StopSE();
            return true;
        case SC_MOVIE:
            m_state.display.movie = n;
            // The movie is skippable when bType is 0 or when the unlock flag is set.
            m_state.display.movieSkippable =
                c.bType == 0 || SPTGetFlagValue(SysFlag::MovieSkipUnlock) == kMovieSkipUnlocked;
            PushStage(kStageMovie);
            ClearMessage();
            m_renderSuspended = true;
            return false;
        case SC_EFFECT:
            // Only effects that report a timed run make the pass wait.
            if (StartScriptEffect(n)) pass.waitForEffect = true;
            return false;
        case SC_CGEFFECT:
            pass.waitForEffect = true;
            // waitForEffect is set first, so success leaves it set. Transition 0 starts nothing
            // but counts as success, so the pass still waits.
            if (!StartTransition(n, c.bValue)) {
                ShowScriptError("予期しないエフェクト番号\n種類: %d\nCG: %d"_sj, n, c.bValue);
                pass.waitForEffect = false;
            }
            return false;
        case SC_EFUNC:
            return RunScriptFunction(c.n, c.bValue, c.aValue, pass);
        case SC_WHITE:
            m_displayDelta.pendingBg = GameState::kWhiteScreen;
            return true;
        case SC_BLACK:
            m_displayDelta.pendingBg = GameState::kBlackScreen;
            return true;
        case SC_CGFADE:
        case SC_CGFADE2:
            StartCrossFade(n);
            pass.waitForEffect = true;
            return false;
        case SC_WHITEFADE:
            StartCrossFade(GameState::kWhiteScreen);
            pass.waitForEffect = true;
            return false;
        case SC_BLACKFADE:
            StartCrossFade(GameState::kBlackScreen);
            pass.waitForEffect = true;
            return false;
        case SC_PICINSERT:
            // Picture -1 clears the insert slot and hides the picture without pushing the stage.
            if (n == -1) {
                m_state.display.kgSlot14 = -1;
                m_message.pictureInsertShown = 0;
                return false;
            }
            // Unlike SC_CG, a picture insert is marked seen even where marks are switched off.
            if (n >= 0 && n < kCgLimit) m_cgSeen[n] = 1;
            SetPictureInsert(n, c.aValue, c.bValue);
            m_state.display.kgSlot14 = n;
            PushStage(kStagePictureInsert);
            // Step 0 makes the stage load the picture on its next tick.
            m_state.step[kStagePictureInsert] = 0;
            return false;
        case SC_WAIT:
            if (n == 0) {
                setStep(kAdvStepInput);
                return false;
            }
            // A negative n makes the wait skippable. The length is |n| * 6 / 100 frames, so n =
            // -1000 waits 60 skippable frames.
            m_advLocal.waitSkippable = n < 0;
            m_advLocal.waitEnd =
                m_frameCount + static_cast<uint32_t>(std::llabs(static_cast<int64_t>(n)) * 6 / 100);
            setStep(kAdvStepTimedWait);
            return false;
        case SC_NOTICE:
            PushStage(kStageNotice);
            m_state.step[kStageNotice] = 0;
            setStep(kAdvStepStart);
            return false;
        case SC_SETFLAG:
            SPTSetFlagValue(n, c.aValue);
            // Writing the shown flag shows the calendar for value 1 and calls ShowCalendar(false)
            // for any other value.
            if (n == SysFlag::CalendarShown) ShowCalendar(c.aValue == 1);
            if (n == SysFlag::CalendarKind) {
                if (c.aValue != 0)
                    ShowCalendar(true);
                else if (IsCalendarShown())
                    HideCalendar();
            }
            return true;
        case SC_JUMP:
            return RunJump(c, pass);
        case SC_GOTO: {
            int32_t condition = 0;
            if (!DecodeScriptOperand(kOperandFlag, n, condition)) return false;
            // The condition flag chooses the raw aValue or bValue as a position to seek to. Target
            // -1 means no jump, and the pass continues either way.
            const int32_t target = condition != 0 ? c.aValue : c.bValue;
            if (target != -1) m_script.Seek(target);
            return true;
        }
        case SC_END:
            setStep(kAdvStepEndOfFile);
            return false;
        case SC_CHARAWAIT:
            setStep(kAdvStepWaitChara);
            return false;
        case SC_NOP:
            return true;
        case SC_FUNC:
            return RunFunc(c);
        case SC_COMP:
            return RunComp(c);
        case SC_BGVOICE:
            PlayBackgroundVoice(n, true);
            return true;
        case SC_FACE:
            m_state.display.fcg = n;
            // Face -1 waits for the renderer, then frees the face texture.
            if (n == -1) {
                WaitRenderIdle();
                m_textures[kFaceSlot].Release();
            } else {
                LoadFCG(n);
            }
            return true;
        default:
            // An unknown command shows an error and ends the pass.
            ShowScriptError("未定義のスクリプトコマンド(%d)"_sj, static_cast<int32_t>(c.kind), 0);
            return false;
    }
}

// The return value says whether the pass should wait. Codes 1, 2, 4, 20, 21 and 22 wait; 0, 3, 5,
// 10 and 11 do not; unknown codes start nothing.
bool CTessera::StartScriptEffect(int32_t n) {
    switch (n) {
        case 0:
            StartShake(1);
            return false;
        case 1:
            StartWhiteFlash();
            return true;
        case 2:
            StartTremor();
            return true;
        case 3:
            StartBlinds(1, GameState::kBlackScreen);
            return false;
        case 4:
            StartDarkFlash();
            return true;
        case 5:
            StartShake(0);
            return false;
        case 10:
            StartRadialZoom();
            return false;
        case 11:
            StartRays();
            return false;
        case 20:
            StartZoomBurst();
            return true;
        case 21:
            StartZoomFlash();
            return true;
        case 22:
            StartZoomFlash2();
            return true;
        default:
            return false;
    }
}

// The kinds map as follows: 1 is a cross-fade; 2 and 3 are blinds 2 and 1; 4 to 7 are slides 0 to
// 3; 10 to 13 are wipes 0 to 3; 20 to 29 are masks 0 to 9. Any other kind returns false.
bool CTessera::StartTransition(int32_t n, int32_t cg) {
    if (n == 0) return true;
    if (n == 1) {
        StartCrossFade(cg);
    } else if (n == 2 || n == 3) {
        StartBlinds(n == 2 ? 2 : 1, cg);
    } else if (n >= 4 && n <= 7) {
        StartSceneSlide(n - 4, cg);
    } else if (n >= 10 && n <= 13) {
        StartGradientWipe(n - 10, cg);
    } else if (n >= 20 && n <= 29) {
        StartMaskTransition(n - 20, cg);
    } else {
        return false;
    }
    return true;
}

// Unlike SC_GOTO, each branch operand is decoded through its own type. The target is a jump number
// within the current act and scene, and target -1 lets the pass continue.
bool CTessera::RunJump(const ScriptCommand& c, ExecutionPass& pass) {
    int32_t condition = 0;
    if (!DecodeScriptOperand(kOperandFlag, c.n, condition)) return false;
    int32_t target = 0;
    const bool decoded = condition != 0 ? DecodeScriptOperand(c.aType, c.aValue, target)
                                        : DecodeScriptOperand(c.bType, c.bValue, target);
    if (!decoded) return false;
    if (target == -1) return true;
    const SceneRecord* current = m_script.CurrentScene();
    if (!current || !m_script.LoadAct(current->act, current->scene, target)) return false;
    m_state.step[kStageAdv] = kAdvStepAfterJump;
    pass.stepSet = true;
    m_renderSuspended = true;
    const SceneRecord* next = m_script.CurrentScene();
    // An auto-save is requested when entering a choice or map scene with the setting on, outside
    // extras play.
    if (next && (next->type == kSceneChoice || next->type == kSceneMap) &&
        m_sysData.autoSaveAtChoice && !m_run.extraPlay)
        m_autoSaveRequest = 1;
    // Only choice scenes save a return point.
    if (next && next->type == kSceneChoice) SaveReturnPoint();
    return false;
}

bool CTessera::RunFunc(const ScriptCommand& c) {
    int32_t x = 0, y = 0;
    // Both operands are decoded even for FN_MOV. A decode failure ends the pass, but an operator
    // error does not.
    if (!DecodeScriptOperand(c.aType, c.aValue, x) || !DecodeScriptOperand(c.bType, c.bValue, y))
        return false;
    switch (c.n) {
        case FN_MOV:
            // Writing to an immediate value is refused. The result register's reference writes the
            // register instead of a flag.
            if (c.aType != kOperandFlag)
                ShowSystemError("FN_MOV\n即値に代入することはできません"_sj);
            else if (c.aValue == kResultRegisterRef)
                SetResultRegister(y);
            else
                SPTSetFlagValue(c.aValue, y);
            break;
        case FN_ADD:
            SetResultRegister(Wrap(static_cast<int64_t>(x) + y));
            break;
        case FN_SUB:
            SetResultRegister(Wrap(static_cast<int64_t>(x) - y));
            break;
        case FN_MUL:
            SetResultRegister(Wrap(static_cast<int64_t>(x) * y));
            break;
        case FN_DIV:
            // Division by zero leaves the result register unchanged. -2147483648 / -1 is computed
            // in 64 bits and wraps back to -2147483648.
            if (y == 0)
                ShowSystemError("FN_DIV\nフラグ演算０割り例外発生"_sj);
            else
                SetResultRegister(Wrap(static_cast<int64_t>(x) / y));
            break;
        default:
            ShowScriptError("SC_FUNC\n未定義の演算子(%d)"_sj, c.n, 0);
            break;
    }
    return true;
}

// Operators 0 to 5 are ==, <, >, <=, >= and !=, and the result register gets 1 or 0. An unknown
// operator leaves the register unchanged and lets the pass continue.
bool CTessera::RunComp(const ScriptCommand& c) {
    int32_t x = 0, y = 0;
    if (!DecodeScriptOperand(c.aType, c.aValue, x) || !DecodeScriptOperand(c.bType, c.bValue, y))
        return false;
    bool holds = false;
    switch (c.n) {
        case 0:
            holds = x == y;
            break;
        case 1:
            holds = x < y;
            break;
        case 2:
            holds = x > y;
            break;
        case 3:
            holds = x <= y;
            break;
        case 4:
            holds = x >= y;
            break;
        case 5:
            holds = x != y;
            break;
        default:
            ShowScriptError("SC_COMP\n未定義の演算子(%d)"_sj, c.n, 0);
            return true;
    }
    SetResultRegister(holds ? 1 : 0);
    return true;
}
