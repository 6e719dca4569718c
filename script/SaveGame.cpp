// Saving and loading the state of play into a slot: the display registers, the game flags and
// the scene position of the script.
#include "core/CTessera.h"

bool CTessera::SaveGame(int slot, const char* comment, const char* file) {
    if (slot < 0 || slot >= kSaveSlotCount) return false;
    SaveRecord record;
    RecordPlayState(record);
    record.SetComment(comment);
    if (const SceneRecord* scene = m_script.CurrentScene()) {
        record.sceneKey[0] = scene->act;
        record.sceneKey[1] = scene->scene;
        record.sceneKey[2] = scene->jump;
    }
    // The position of the command fetched last, plus 1: a load runs that command again.
    record.commandPosition = m_script.GetProgramCounter();
    return WriteSaveRecord(slot, record, file);
}

bool CTessera::LoadGame(int slot, const char* file) {
    SaveRecord record;
    if (!ReadSaveRecord(slot, file, record)) return false;
    RestoreSaveRegisters(record);
    if (!m_script.LoadAct(record.sceneKey[0], record.sceneKey[1], record.sceneKey[2])) {
        ShowSystemError("セーブデータ(gamesave.sav)が異常です");
        return false;
    }
    if (record.commandPosition > 0) m_script.Seek(record.commandPosition - 1);
    return true;
}
