// Save slots: "gamesave.sav" holds up to 160 slot records, the return-point files "rs%08x.dat"
// use the same format, and each slot of gamesave.sav has a thumbnail "thumb%03d.thm". Records
// are scrambled each with its own seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/GameState.h"

inline constexpr int kSaveSlotCount = 160;
inline constexpr int kAutoSaveFirstSlot = 136;  // 136-151: the automatic-save ring
inline constexpr int kAutoSaveSlotCount = 16;
inline constexpr int kQuickSaveFirstSlot = 152;  // 152-159: the quick-save ring
inline constexpr int kQuickSaveSlotCount = 8;
inline constexpr uint32_t kSaveRecordSize = 4380;
inline constexpr uint32_t kSaveRecordStride = kSaveRecordSize + 4;      // record and its seed
inline constexpr size_t kSlotFileHeaderSize = 12 + 2 * kSaveSlotCount;  // header and directory
inline constexpr const char kSaveFileName[] = "gamesave.sav";
inline constexpr int kSaveCommentSize = 40;
inline constexpr int kDecorationBlockSize = 24;

// A local date and time as the system gives it: 8 u16 fields, 16 bytes on disk.
struct SystemTime {
    uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
    uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};
SystemTime GetLocalSystemTime();

// One slot record in plain form (4,380 bytes on disk).
struct SaveRecord {
    uint32_t size = kSaveRecordSize;
    SystemTime time;
    int32_t calendarDate = 0;  // month × 100 + day
    int32_t playSeconds = 0;
    char comment[kSaveCommentSize] = {};
    uint8_t lock = 0;
    // A slot keeps the display registers but the BGM's loop flag, the movie and the background
    // offset (listed in SaveData.cpp).
    GameState::DisplayRegisters registers;
    int32_t sceneKey[3] = {};     // act, scene and jump key of the current scene record
    int32_t commandPosition = 0;  // script position + 1, 0 = from the scene start
    // The decoration block of each standing position; its first int is the decoration id.
    uint8_t decorations[GameState::kPositions][kDecorationBlockSize] = {};
    int32_t flags[GameState::kFlagCount] = {};

    // Offset of the lock byte in the plain record.
    static constexpr size_t kLockOffset = 0x44;

    void Encode(uint8_t* out) const;  // kSaveRecordSize bytes
    void Decode(const uint8_t* in);
    // The comment cut to 39 bytes, never through the middle of a double-byte character.
    void SetComment(const char* text);
};

// What the save/load screen shows of a slot.
struct SaveSlotInfo {
    uint8_t present = 0;
    uint8_t locked = 0;
    SystemTime time;
    int32_t calendarDate = 0;
    int32_t playSeconds = 0;
    char comment[kSaveCommentSize] = {};
    int32_t flag50 = 0;  // game flag 50 at the save
};

// A slot file held whole in memory. Records are dense: 0 to count - 1 are valid, and directory
// entry i names the slot of record i.
class SaveSlotFile {
public:
    // Unreadable: present but cannot be opened. Short: opened, but the header and directory
    // cannot be read whole.
    enum class Status { Ok, Missing, Unreadable, Short, Damaged };

    // A new file: no records.
    SaveSlotFile();
    // Reads and checks the file (in the current folder or a path).
    Status Load(const char* name);
    // Checks the header: magic "MOCL", record size 4,384, at most 160 records. Records, and the
    // directory entries naming them, are checked when used.
    Status Parse(std::span<const uint8_t> bytes);
    // Replaces the file in one step.
    bool Save(const char* name);
    // The same in place of a damaged file, which is kept aside (platform::ReplaceKeepingAside):
    // `kept` gets its kept name.
    bool SaveKeepingAside(const char* name, std::string* kept);

    uint32_t Count() const { return m_count; }
    // The slot of a record; -1 when its directory entry names no slot (one above 159). Such a
    // record is no slot's, but it stays in the file as it is.
    int SlotAt(uint32_t index) const;
    // The record index of the slot among the valid records, -1 when absent.
    int Find(int slot) const;
    // The slot's record index; a slot not in the file gets a new record at the end. -1 when the
    // file already holds 160 records.
    int FindOrAppend(int slot);

    // Record and seed as stored; false when the file ends before it.
    bool ReadRaw(uint32_t index, uint8_t* out) const;
    // Unscrambled and checked (size field 4,380).
    bool ReadRecord(uint32_t index, SaveRecord& out, uint32_t* seed = nullptr) const;
    // Puts a stored record at the index (growing the file when needed).
    void WriteRaw(uint32_t index, const uint8_t* raw);
    void WriteRecord(uint32_t index, const SaveRecord& record, uint32_t seed);
    // Removes a record: the last one moves into its place with its directory entry, and the file
    // keeps its length. False when the last record lies beyond the end of the file.
    bool Remove(uint32_t index);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    void StoreHeader();

    std::vector<uint8_t> m_bytes;  // the whole file; header and directory kept in step on save
    uint32_t m_count = 0;
    uint16_t m_directory[kSaveSlotCount] = {};
};

class CTessera;
class CDD9Texture;

// "thumb%03d.thm" of the slot.
std::string ThumbnailFileName(int slot);
// "rs%08x.dat" of the return-point file number.
std::string ReturnPointFileName(uint32_t fileNo);
// Whether the name is one that ReturnPointFileName gives: "rs", eight lower-case hexadecimal
// digits, ".dat", nothing else.
bool IsReturnPointFileName(std::string_view name);
// The picture of the capture texture as the slot's thumbnail in the current folder (JPEG,
// quality 80); the writer's result.
bool SaveThumbnail(CTessera& game, int slot, CDD9Texture& texture);
// Writes 32-bit pixels (0x00RRGGBB, rows from the top) as the JPEG thumbnail of the slot, in the
// current folder, at quality 80.
bool WriteThumbnailFile(int slot, const uint32_t* pixels, int width, int height);
// Deletes the slot's thumbnail in the current folder.
bool DeleteThumbnail(int slot);
// Copies the thumbnail of `from` over that of `to`; false for the same slot.
bool CopyThumbnail(int to, int from);
// Whether the slot's thumbnail in the current folder exists and is no larger than a thumbnail can
// be: a larger file is not a thumbnail and is never read.
bool ThumbnailFileFits(int slot);
// Reads a thumbnail back as 0x00RRGGBB pixels; false when missing or not a picture.
bool ReadThumbnailFile(int slot, std::vector<uint32_t>& pixels, int& width, int& height);
