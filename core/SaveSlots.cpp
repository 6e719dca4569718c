// Save slots in gamesave.sav and the return-point files. Every operation waits for the render
// thread, works in the save folder and makes the install folder current again before it returns.
// Files are changed in memory and replaced in one step, so a failed write keeps the old file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "core/CTessera.h"
#include "engine/ByteReader.h"
#include "engine/Cp932Literal.h"
#include "platform/File.h"
#include "platform/Time.h"

namespace {

constexpr auto& kCannotOpen = "セーブデータ(gamesave.sav)が開けませんでした"_sj;
constexpr auto& kDamaged = "セーブデータ(gamesave.sav)が異常です"_sj;

// The save folder made current for the slot files' relative names.
class SaveFolderScope {
public:
    explicit SaveFolderScope(CTessera& game) : m_game(game) {
        m_game.WaitRenderIdle();
        m_entered = platform::SetCurrentDirectory(m_game.m_settings.saveFolder.GetString());
    }
    // False when the save folder could not be made current (nothing may be read or written).
    bool Entered() const { return m_entered; }
    ~SaveFolderScope() {
        platform::SetCurrentDirectory(m_game.m_settings.installFolder.GetString());
    }
    SaveFolderScope(const SaveFolderScope&) = delete;
    SaveFolderScope& operator=(const SaveFolderScope&) = delete;

private:
    CTessera& m_game;
    bool m_entered = false;
};

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kSaveSlotCount;
}

// Month × 100 + day of the calendar flags. The flags are data (a record read back can hold any
// values), so the date is formed wide and held within an int.
int32_t CalendarDate(int32_t month, int32_t day) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{month} * 100 + day, INT32_MIN, INT32_MAX));
}

// Loads the slot file; false, after the box, unless it can be used. Anything wrong after
// opening is damage.
bool LoadSlotFile(CTessera& game, const SaveFolderScope& scope, SaveSlotFile& slots,
                  const char* name) {
    if (!scope.Entered()) {
        game.ShowSystemError(kCannotOpen);
        return false;
    }
    switch (slots.Load(name)) {
        case SaveSlotFile::Status::Ok:
            return true;
        case SaveSlotFile::Status::Missing:
        case SaveSlotFile::Status::Unreadable:
            game.ShowSystemError(kCannotOpen);
            return false;
        case SaveSlotFile::Status::Short:
        case SaveSlotFile::Status::Damaged:
            game.ShowSystemError(kDamaged);
            return false;
    }
    return false;
}

// The damage message naming the slots as the save screen shows them: page and row, from 1.
std::string DamagedSlotsMessage(const std::bitset<kSaveSlotCount>& damaged) {
    constexpr size_t kNamed = 16;
    constexpr int kRows = 8;
    // Records whose directory entry names no slot cannot be named.
    if (damaged.none()) return kDamaged;
    std::string text = std::string(kDamaged) + "\n読み込めないデータ: "_sj;
    size_t named = 0;
    for (int slot = 0; slot < kSaveSlotCount; ++slot) {
        if (!damaged[static_cast<size_t>(slot)] || named++ >= kNamed) continue;
        char entry[48];
        snprintf(entry, sizeof entry, "%s%dページの%d番"_sj, named > 1 ? "、"_sj : "",
                 slot / kRows + 1, slot % kRows + 1);
        text += entry;
    }
    if (named > kNamed) {
        char rest[32];
        snprintf(rest, sizeof rest, " ほか%zu件"_sj, named - kNamed);
        text += rest;
    }
    return text;
}

bool Later(const SystemTime& a, const SystemTime& b) {
    const uint16_t at[] = {a.year, a.month, a.day, a.hour, a.minute, a.second, a.milliseconds};
    const uint16_t bt[] = {b.year, b.month, b.day, b.hour, b.minute, b.second, b.milliseconds};
    return std::lexicographical_compare(std::begin(bt), std::end(bt), std::begin(at), std::end(at));
}

// The slot of `first` .. `first + count - 1` saved last (by the time its record holds) whose
// record reads back; -1 when none does. Of two saved in the same millisecond, the later record.
int NewestSlot(const SaveSlotFile& slots, int first, int count) {
    int newest = -1;
    SystemTime newestTime;
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        const int slot = slots.SlotAt(i);
        SaveRecord record;
        if (slot < first || slot >= first + count || !slots.ReadRecord(i, record)) continue;
        if (newest < 0 || !Later(newestTime, record.time)) {
            newest = slot;
            newestTime = record.time;
        }
    }
    return newest;
}

// The slot's record when it reads back.
bool ReadSlot(const SaveSlotFile& slots, int slot, SaveRecord& record) {
    const int index = slots.Find(slot);
    return index >= 0 && slots.ReadRecord(static_cast<uint32_t>(index), record);
}

// Whether record `a` was surely saved after `b` in the same play: its clock is later and its
// play time is not less. Either alone can mislead: a clock can go back, and the play time starts
// again from 0 with new system data, below the records of the earlier play.
bool SavedAfter(const SaveRecord& a, const SaveRecord& b) {
    return a.playSeconds >= b.playSeconds && Later(a.time, b.time);
}

// The slot saved last of a ring whose stored position names `last`. A clock can go back (summer
// time ends, the time is set right), and the times of the records then tell nothing of their
// order: so the stored position counts while its record reads back, followed on along the ring
// over records surely saved after it, which a kill can leave system.dat not knowing of. The times
// count only without such a position. -1 when the ring holds no record that reads back.
int LastOfRing(const SaveSlotFile& slots, int64_t last, int first, int count) {
    SaveRecord current;
    if (last < first || last >= first + count || !ReadSlot(slots, static_cast<int>(last), current))
        return NewestSlot(slots, first, count);
    int slot = static_cast<int>(last);
    for (int step = 1; step < count; ++step) {
        const int next = first + (slot - first + 1) % count;
        SaveRecord record;
        if (!ReadSlot(slots, next, record) || !SavedAfter(record, current)) break;
        slot = next;
        current = record;
    }
    return slot;
}

// A file that cannot be written is told as one that cannot be opened: the data in it is sound.
bool SaveSlotFileOrReport(CTessera& game, SaveSlotFile& slots, const char* name) {
    if (slots.Save(name)) return true;
    game.ShowSystemError(kCannotOpen);
    return false;
}

}  // namespace

void CTessera::RecordPlayState(SaveRecord& r) {
    r.size = kSaveRecordSize;
    r.time = GetLocalSystemTime();
    r.calendarDate = CalendarDate(SPTGetFlagValue(21), SPTGetFlagValue(22));
    r.playSeconds = AddPlaySeconds(m_sysData.playSeconds, platform::timeGetTime() - m_sessionStart);
    r.registers = m_state.display;
    // An empty position keeps no position key.
    for (int p = 0; p < GameState::kPositions; ++p)
        if (r.registers.kgNo[p] == -1) r.registers.charaId[p] = -1;
    for (int i = 0; i < GameState::kFlagCount; ++i) r.flags[i] = SPTGetFlagValue(i);
}

bool CTessera::WriteSaveRecord(int slot, SaveRecord& record, const char* file) {
    if (!ValidSlot(slot)) return false;
    SaveFolderScope scope(*this);
    const char* name = file ? file : kSaveFileName;
    SaveSlotFile slots;
    const SaveSlotFile::Status status =
        scope.Entered() ? slots.Load(name) : SaveSlotFile::Status::Unreadable;
    if (status == SaveSlotFile::Status::Unreadable) {
        ShowSystemError(kCannotOpen);
        return false;
    }
    const bool damaged =
        status == SaveSlotFile::Status::Short || status == SaveSlotFile::Status::Damaged;
    if (damaged) slots = SaveSlotFile();
    int index = slots.FindOrAppend(slot);
    if (index < 0) {
        ShowSystemError(kDamaged);
        return false;
    }
    // A locked slot stays locked when saved over (in the record and in memory alike).
    record.lock = file || damaged ? 0 : m_slotInfo[slot].locked;
    slots.WriteRecord(static_cast<uint32_t>(index), record, DrawScrambleSeed());
    std::string kept;
    if (damaged) {
        // A file whose header cannot be read would refuse every save for ever: a new one takes
        // its place, and the damaged one stays in the save folder under a kept name of its own.
        if (!slots.SaveKeepingAside(name, &kept)) {
            ShowSystemError(kCannotOpen);
            return false;
        }
        if (!file) {
            // The slots of the kept file are none of the new one's.
            for (SaveSlotInfo& info : m_slotInfo) info = SaveSlotInfo();
            m_damagedSlotsReported.reset();
            m_unslottedRecordsReported = 0;
            m_sysData.quickSaveRing = -1;
            m_sysData.lastSaveSlot = -1;
        }
    } else if (!SaveSlotFileOrReport(*this, slots, name)) {
        return false;
    }
    if (!file) {
        SaveSlotInfo& info = m_slotInfo[slot];
        info.present = 1;
        info.locked = record.lock;
        info.time = record.time;
        info.calendarDate = record.calendarDate;
        info.playSeconds = record.playSeconds;
        memcpy(info.comment, record.comment, sizeof info.comment);
        info.flag50 = record.flags[50];
        if (slot < kAutoSaveFirstSlot) m_sysData.lastSaveSlot = slot;
        // A failed thumbnail leaves none rather than the picture of an earlier save.
        if (!SaveThumbnail(*this, slot, m_textures[kThumbnailSlot])) DeleteThumbnail(slot);
    }
    // Told only when the save is whole: a kill while the box is open loses none of it.
    if (!kept.empty()) {
        const std::string text = std::string(kDamaged) + "\n異常なファイルはセーブフォルダに「"_sj +
                                 kept + "」として残し、新しいファイルにセーブしました"_sj;
        ShowSystemError(text.c_str());
    }
    return true;
}

bool CTessera::ReadSaveRecord(int slot, const char* file, SaveRecord& out) {
    SaveFolderScope scope(*this);
    SaveSlotFile slots;
    if (!LoadSlotFile(*this, scope, slots, file ? file : kSaveFileName)) return false;
    int index = ValidSlot(slot) ? slots.Find(slot) : -1;
    if (index < 0 || !slots.ReadRecord(static_cast<uint32_t>(index), out)) {
        ShowSystemError(kDamaged);
        return false;
    }
    return true;
}

void CTessera::RestoreSaveRegisters(const SaveRecord& r) {
    // The standing registers follow the characters as RestoreStanding places them; the ones a
    // slot does not keep stay as they are.
    GameState::DisplayRegisters& d = m_state.display;
    const GameState::DisplayRegisters& saved = r.registers;
    d.bgCg = saved.bgCg;
    d.bgm = saved.bgm;
    d.kgSlot14 = saved.kgSlot14;
    d.bgVoice = saved.bgVoice;
    d.loopSe = saved.loopSe;
    d.fcg = saved.fcg;
    d.fcgParam = saved.fcgParam;
    // Flags 0-19 are persistent and stay as the system data has them.
    for (int i = kPersistentFlagCount; i < GameState::kFlagCount; ++i)
        SPTSetFlagValue(i, r.flags[i]);
}

bool CTessera::ReadSaveSlotInfo() {
    int32_t savedFlags[GameState::kFlagCount];
    memcpy(savedFlags, m_state.flags, sizeof savedFlags);
    for (SaveSlotInfo& info : m_slotInfo) info.present = 0;

    bool ok = true;
    {
        SaveFolderScope scope(*this);
        SaveSlotFile slots;
        SaveSlotFile::Status status =
            scope.Entered() ? slots.Load(kSaveFileName) : SaveSlotFile::Status::Missing;
        if (status == SaveSlotFile::Status::Missing) return false;
        if (status != SaveSlotFile::Status::Ok) {
            ShowSystemError(status == SaveSlotFile::Status::Unreadable ? kCannotOpen : kDamaged);
            return false;
        }
        std::bitset<kSaveSlotCount> damaged;
        uint32_t unslotted = 0;
        for (uint32_t i = 0; i < slots.Count(); ++i) {
            // A bad record or directory entry costs its own record only; the records after it
            // are still listed.
            const int slot = slots.SlotAt(i);
            if (slot < 0) {
                ++unslotted;
                continue;
            }
            SaveRecord record;
            if (!slots.ReadRecord(i, record)) {
                damaged.set(static_cast<size_t>(slot));
                continue;
            }
            // The getters read the record's flags while its information is taken.
            memcpy(m_state.flags, record.flags, sizeof m_state.flags);
            SaveSlotInfo& info = m_slotInfo[slot];
            info.present = 1;
            info.time = record.time;
            info.calendarDate = CalendarDate(SPTGetFlagValue(21), SPTGetFlagValue(22));
            info.playSeconds = record.playSeconds;
            memcpy(info.comment, record.comment, sizeof info.comment);
            info.flag50 = SPTGetFlagValue(50);
            info.locked = record.lock;
        }
        ok = damaged.none() && unslotted == 0;
        // The screen reads the list at every page it builds: each damage is told once.
        if ((damaged & ~m_damagedSlotsReported).any() || unslotted > m_unslottedRecordsReported)
            ShowSystemError(DamagedSlotsMessage(damaged).c_str());
        m_damagedSlotsReported = damaged;
        m_unslottedRecordsReported = unslotted;
    }
    memcpy(m_state.flags, savedFlags, sizeof savedFlags);
    return ok;
}

void CTessera::FollowSaveRings() {
    SaveFolderScope scope(*this);
    SaveSlotFile slots;
    const SaveSlotFile::Status status =
        scope.Entered() ? slots.Load(kSaveFileName) : SaveSlotFile::Status::Unreadable;
    if (status == SaveSlotFile::Status::Missing) m_sysData.quickSaveRing = -1;
    if (status != SaveSlotFile::Status::Ok) return;
    const int quick = LastOfRing(slots, int64_t{kQuickSaveFirstSlot} + m_sysData.quickSaveRing,
                                 kQuickSaveFirstSlot, kQuickSaveSlotCount);
    m_sysData.quickSaveRing = quick < 0 ? -1 : quick - kQuickSaveFirstSlot;
    // The automatic save stores the slot after its own (past the last slot wraps there); any
    // other value, as the 0 of new system data, names no slot saved last.
    const int automatic = LastOfRing(slots, int64_t{m_sysData.nextAutoSaveSlot} - 1,
                                     kAutoSaveFirstSlot, kAutoSaveSlotCount);
    if (automatic >= 0) m_sysData.nextAutoSaveSlot = automatic + 1;
}

bool CTessera::WriteQuickSave() {
    const int32_t ring = m_sysData.quickSaveRing;
    const int32_t next = ring < 0 || ring + 1 >= kQuickSaveSlotCount ? 0 : ring + 1;
    if (!SaveGame(kQuickSaveFirstSlot + next, "クイックセーブ"_sj, nullptr)) return false;
    m_sysData.quickSaveRing = next;
    return true;
}

int CTessera::QuickLoadSlot() const {
    return kQuickSaveFirstSlot + m_sysData.quickSaveRing;
}

bool SaveThumbnail(CTessera& game, int slot, CDD9Texture& texture) {
    return game.SaveScreenCapture(texture, CQnString(ThumbnailFileName(slot).c_str()));
}

bool CTessera::CopySaveSlot(int from, int to) {
    if (!ValidSlot(from) || !ValidSlot(to)) return false;
    SaveFolderScope scope(*this);
    SaveSlotFile slots;
    SaveRecord check;
    uint8_t raw[kSaveRecordStride];
    int fromIndex = -1;
    if (!scope.Entered() || slots.Load(kSaveFileName) != SaveSlotFile::Status::Ok ||
        (fromIndex = slots.Find(from)) < 0 ||
        !slots.ReadRecord(static_cast<uint32_t>(fromIndex), check) ||
        !slots.ReadRaw(static_cast<uint32_t>(fromIndex), raw)) {
        ShowSystemError(kCannotOpen);
        return false;
    }
    int toIndex = slots.FindOrAppend(to);
    if (toIndex < 0) {
        ShowSystemError(kDamaged);
        return false;
    }
    slots.WriteRaw(static_cast<uint32_t>(toIndex), raw);
    if (!SaveSlotFileOrReport(*this, slots, kSaveFileName)) return false;
    m_slotInfo[to] = m_slotInfo[from];
    if (m_sysData.lastSaveSlot == from) m_sysData.lastSaveSlot = to;
    CopyThumbnail(to, from);
    return true;
}

bool CTessera::DeleteSaveSlot(int slot) {
    if (!ValidSlot(slot) || !m_slotInfo[slot].present || m_slotInfo[slot].locked) return false;
    SaveFolderScope scope(*this);
    SaveSlotFile slots;
    if (!LoadSlotFile(*this, scope, slots, kSaveFileName)) return false;
    const int index = slots.Find(slot);
    if (index < 0 || !slots.Remove(static_cast<uint32_t>(index))) {
        ShowSystemError(kDamaged);
        return false;
    }
    if (!SaveSlotFileOrReport(*this, slots, kSaveFileName)) return false;
    m_slotInfo[slot].present = 0;
    if (m_sysData.lastSaveSlot == slot) m_sysData.lastSaveSlot = -1;
    DeleteThumbnail(slot);
    return true;
}

bool CTessera::WriteSaveSlotLock(int slot) {
    if (!ValidSlot(slot)) return false;
    SaveFolderScope scope(*this);
    SaveSlotFile slots;
    if (!LoadSlotFile(*this, scope, slots, kSaveFileName)) return false;
    int index = slots.Find(slot);
    uint8_t raw[kSaveRecordStride];
    if (index < 0 || !slots.ReadRaw(static_cast<uint32_t>(index), raw)) {
        ShowSystemError(kDamaged);
        return false;
    }
    // Only the lock byte changes; the record keeps its seed and every other byte.
    uint32_t seed = ByteReader::LoadU32LE(raw + kSaveRecordSize);
    ScrambleBuffer(seed, raw, kSaveRecordSize);
    if (ByteReader::LoadU32LE(raw) != kSaveRecordSize) {
        ShowSystemError(kDamaged);
        return false;
    }
    raw[SaveRecord::kLockOffset] = m_slotInfo[slot].locked;
    ScrambleBuffer(seed, raw, kSaveRecordSize);
    slots.WriteRaw(static_cast<uint32_t>(index), raw);
    return SaveSlotFileOrReport(*this, slots, kSaveFileName);
}
