// Saving and loading the state of play into a slot: the display registers, the game flags and
// the scene position of the script.
#include <cstring>

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"

bool CTessera::SaveGame(int slot, const char* comment, const char* file) {
    if (slot < 0 || slot >= kSaveSlotCount) return false;
    SaveRecord record;
    RecordPlayState(record);
    static_assert(sizeof(DecorationPlacement) == kDecorationBlockSize);
    for (int p = 0; p < GameState::kPositions; ++p)
        std::memcpy(record.decorations[p], &m_standing[p].decoration, kDecorationBlockSize);
    // Without a comment the record takes the caption at the start of the scene record.
    char caption[kSceneReservedSize + 1] = {};
    if (const SceneRecord* scene = m_script.CurrentScene(); !comment && scene) {
        std::memcpy(caption, scene->reserved, kSceneReservedSize);
        comment = caption;
    }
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

// The characters go back in their drawing order, each with its decoration. A character may land
// in another slot than it was saved from, so its decoration follows the slot SetKG chose.
void CTessera::RestoreStanding(const SaveRecord& record) {
    const GameState::DisplayRegisters& saved = record.registers;
    bool aura = false;
    for (int32_t p : saved.drawOrder) {
        if (p < 0 || p >= GameState::kPositions || saved.kgNo[p] == -1) continue;
        if (!SetKG(saved.kgNo[p], saved.charaId[p], saved.kgFlags[p])) continue;
        if (saved.kgFlags[p] & 2) aura = true;
        const int slot = FindStandingSlot(saved.charaId[p]);
        DecorationPlacement& decoration = m_standing[slot].decoration;
        std::memcpy(&decoration, record.decorations[p], kDecorationBlockSize);
        if (decoration.id != -1) {
            WaitRenderIdle();
            LoadDecorationTexture(slot, decoration.id);
        }
    }
    if (aura) {
        LoadChip("kiaiyuge.kg", kAuraSlot, nullptr);
        LoadChip("kiaiyuge_mask.kg", kAuraMaskSlot, nullptr);
    }
}

bool CTessera::LoadGame(int slot, const char* file) {
    SaveRecord record;
    if (!ReadSaveRecord(slot, file, record)) return false;
    RestoreSaveRegisters(record);
    RestoreStanding(record);
    if (!m_script.LoadAct(record.sceneKey[0], record.sceneKey[1], record.sceneKey[2])) {
        ShowSystemError("セーブデータ(gamesave.sav)が異常です"_sj);
        return false;
    }
    if (record.commandPosition > 0) m_script.Seek(record.commandPosition - 1);
    return true;
}
