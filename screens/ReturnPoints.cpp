// Return points: the state of play saved at each branch point into a return-point file (slot =
// depth), and the return function that goes back one branch point.
#include "core/CTessera.h"
#include "core/SaveData.h"
#include "engine/Cp932Literal.h"
#include "script/AdvStep.h"
#include "script/SysFlag.h"

bool CTessera::LoadReturnPoint(int32_t fileNo, int32_t slot) {
    return LoadGame(slot, ReturnPointFileName(static_cast<uint32_t>(fileNo)).c_str());
}

bool CTessera::ReturnToBranchPoint() {
    const int32_t file = SPTGetFlagValue(SysFlag::ReturnFile);
    const int32_t depth = SPTGetFlagValue(SysFlag::ReturnDepth);
    ResetGameState();
    BeginPlaySession();
    if (!LoadReturnPoint(file, depth - 1)) {
        ShowSystemError("リターン処理が失敗しましたのでタイトルに戻ります"_sj);
        SetStage(kStageTitle);
        m_state.step[kStageTitle] = 0;
        return false;
    }
    ClearStageStack();
    ResumeAdv();
    ShowCalendar(IsCalendarShown());
    ResetMessageWindowLayout();
    // Showing the background reset the viewport; the restored state's own is applied again.
    ViewportFromFlags();
    m_state.step[kStageAdv] = kAdvStepStart;
    return true;
}
