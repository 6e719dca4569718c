// The game flags: 1000 integers of the state of play; 0 to 19 also live in the persistent bank
// of the system data, from which they are always read.
#include <cstdint>

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"
#include "script/SysFlag.h"

void CTessera::SPTSetFlagValue(int32_t flag, int32_t value) {
    if (static_cast<uint32_t>(flag) >= GameState::kFlagCount) {
        CQnString message;
        message.Format(
            "SPTSetFlagValue: フラグの範囲が正しくありません\n\tiFlag = %d\n\tiValue = %d"_sj, flag,
            value);
        ShowSystemError(message.GetString());
        return;
    }
    m_state.flags[flag] = value;
    if (flag < kPersistentFlagCount) m_persistentFlags[flag] = value;
}

int32_t CTessera::SPTGetFlagValue(int32_t flag) {
    if (static_cast<uint32_t>(flag) >= GameState::kFlagCount) {
        CQnString message;
        message.Format("SPTGetFlagValue: フラグの範囲が正しくありません\n\tiFlag = %d"_sj, flag);
        ShowSystemError(message.GetString());
        return -1;
    }
    if (flag < kPersistentFlagCount) return m_persistentFlags[flag].Get();
    return m_state.flags[flag];
}

bool CTessera::DecodeScriptOperand(int32_t type, int32_t value, int32_t& out) {
    out = 0;
    if (type == kOperandFlag) {
        if (value == kResultRegisterRef) {
            out = m_state.result;
            return true;
        }
        // Other negative numbers go to the getter, which reports them and reads -1.
        if (value < GameState::kFlagCount) {
            out = SPTGetFlagValue(value);
            return true;
        }
    } else if (type == kOperandImmediate) {
        out = value;
        return true;
    }
    // Every command decodes its operands, so the text is made only for an error.
    CQnString message;
    if (type == kOperandFlag)
        message.Format("フラグ範囲指定エラー(%d)"_sj, value);
    else
        message.Format("フラグ種類エラー(%d)"_sj, type);
    ShowSystemError(message.GetString());
    return false;
}

bool CTessera::IsAutoPageOnVoiceEnd() {
    return SPTGetFlagValue(SysFlag::AutoPageOnVoiceEnd) == 1;
}
