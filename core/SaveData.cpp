/*
 * Converts slot records to and from a fixed little-endian byte layout, keeps a whole slot file in
 * memory, and names, writes and reads the thumbnail and return-point files. A SaveRecord is
 * encoded to plain bytes, scrambled with its own seed by WriteRecord, and stored with that seed in
 * the four bytes after it; ReadRecord reverses this and checks the size field before decoding. The
 * count and directory live in m_count and m_directory, and StoreHeader copies them into the front
 * of m_bytes before each save, so FindOrAppend and Remove reach disk only then. Thumbnails are
 * JPEG files written whole, and read back only up to a size limit.
 */
#include "core/SaveData.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/SystemData.h"
#include "engine/ByteReader.h"
#include "engine/ByteWriter.h"
#include "platform/File.h"
#include "platform/ProcessEnd.h"
#include "platform/StagedFile.h"
#include "platform/Text.h"
#include "platform/image/Jpeg.h"

namespace {

constexpr char kMagic[4] = {'M', 'O', 'C', 'L'};
constexpr int kThumbnailQuality = 80;
constexpr int kMaxThumbnailSide = 4096;
// The largest slot file: header, directory and 160 records. Nothing is ever written past it.
constexpr int64_t kMaxSlotFileSize = kSlotFileHeaderSize + kSaveSlotCount * kSaveRecordStride;
// A thumbnail is our own JPEG of a 1280x720 capture, some 600 KB even of pure noise; a larger
// file is no thumbnail of ours and is not read into memory.
constexpr int64_t kMaxThumbnailFileSize = 4 << 20;

// Record i starts after the 332-byte header (12 + 2 × 160); index 2 gives 332 + 2 × 4,384 = 9,100.
// The index is widened before the multiply.
size_t RecordOffset(uint32_t index) {
    return kSlotFileHeaderSize + size_t{index} * kSaveRecordStride;
}

// Eight u16 fields in declaration order, 16 bytes; GetTime must read them in this same order.
void PutTime(ByteWriter& w, const SystemTime& t) {
    for (uint16_t v :
         {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds})
        w.U16LE(v);
}

void GetTime(ByteReader& r, SystemTime& t) {
    for (uint16_t* v :
         {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second, &t.milliseconds})
        r.ReadU16LE(*v);
}

// The array and scalar overloads let one generic lambda write or read every register, whatever its
// shape.
template <size_t N>
void PutS32(ByteWriter& w, const int32_t (&a)[N]) {
    for (int32_t v : a) w.S32LE(v);
}
void PutS32(ByteWriter& w, int32_t v) {
    w.S32LE(v);
}
template <size_t N>
void GetS32(ByteReader& r, int32_t (&a)[N]) {
    for (int32_t& v : a) r.ReadS32LE(v);
}
void GetS32(ByteReader& r, int32_t& v) {
    r.ReadS32LE(v);
}

// Calls `each` with every register a slot keeps, in the order of the record. Every register is
// bound by name, so a new one does not compile until it is placed here or left out on purpose
// (and, when a load takes it back, in CTessera::RestoreSaveRegisters).
template <class Registers, class Each>
void ForEachSavedRegister(Registers& d, Each each) {
    // The binding needs exactly these 16 members, so a register added to DisplayRegisters stops
    // the build here. bgmLoop, movie, movieSkippable and bgOffset are bound but never passed on,
    // so a record does not hold them.
    [[maybe_unused]] auto& [bgCg, kgNo, charaId, drawOrder, positionSpare, kgFlags, kgSlot14, bgm,
                            bgmLoop, movie, movieSkippable, loopSe, bgVoice, fcg, fcgParam,
                            bgOffset] = d;
    each(bgCg);
    each(kgNo);
    each(charaId);
    each(drawOrder);
    each(positionSpare);
    each(kgFlags);
    // bgm is passed before kgSlot14 although the binding lists kgSlot14 first: the record's byte
    // order follows these calls, not the struct's order.
    each(bgm);
    each(kgSlot14);
    each(loopSe);
    each(bgVoice);
    each(fcg);
    each(fcgParam);
}

}  // namespace

// tm counts years from 1900 and months from 0, so both are shifted; dayOfWeek keeps tm's 0 for
// Sunday; milliseconds come from the nanoseconds of the same reading.
SystemTime GetLocalSystemTime() {
    timespec ts = {};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local = {};
    localtime_r(&ts.tv_sec, &local);
    SystemTime t;
    t.year = static_cast<uint16_t>(local.tm_year + 1900);
    t.month = static_cast<uint16_t>(local.tm_mon + 1);
    t.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    t.day = static_cast<uint16_t>(local.tm_mday);
    t.hour = static_cast<uint16_t>(local.tm_hour);
    t.minute = static_cast<uint16_t>(local.tm_min);
    t.second = static_cast<uint16_t>(local.tm_sec);
    t.milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
    return t;
}

// out must hold kSaveRecordSize bytes. Decode reads the fields in exactly this order, so the two
// must change together.
void SaveRecord::Encode(uint8_t* out) const {
    ByteWriter w;
    w.U32LE(size);
    PutTime(w, time);
    w.S32LE(calendarDate);
    w.S32LE(playSeconds);
    w.Bytes(comment, sizeof comment);
    // Bytes before this one are 4 + 16 + 4 + 4 + 40 = 68, which is kLockOffset; WriteSaveSlotLock
    // patches this byte in place, so the fields before it must keep their sizes and order.
    w.U8(lock);
    w.Zeros(3);
    ForEachSavedRegister(registers, [&w](const auto& v) { PutS32(w, v); });
    PutS32(w, sceneKey);
    w.S32LE(commandPosition);
    w.Bytes(decorations, sizeof decorations);
    PutS32(w, flags);
    memcpy(out, w.Bytes().data(), kSaveRecordSize);
}

void SaveRecord::Decode(const uint8_t* in) {
    ByteReader r(in, kSaveRecordSize);
    r.ReadU32LE(size);
    GetTime(r, time);
    r.ReadS32LE(calendarDate);
    r.ReadS32LE(playSeconds);
    r.ReadBytes(comment, sizeof comment);
    comment[sizeof comment - 1] = 0;  // at most 39 bytes, whatever the file holds
    r.ReadU8(lock);
    r.Skip(3);
    ForEachSavedRegister(registers, [&r](auto& v) { GetS32(r, v); });
    GetS32(r, sceneKey);
    r.ReadS32LE(commandPosition);
    r.ReadBytes(decorations, sizeof decorations);
    GetS32(r, flags);
}

void SaveRecord::SetComment(const char* text) {
    memset(comment, 0, sizeof comment);
    if (!text) return;
    size_t n = 0;
    // A lead byte followed by NUL counts as one byte, so the terminator is never stepped over.
    // With 38 single bytes and then a double-byte character, n = 38 and step = 2, so 40 > 39
    // breaks the loop and 38 bytes are kept.
    while (text[n] && n < sizeof comment - 1) {
        size_t step = platform::IsLeadByte(text[n]) && text[n + 1] ? 2 : 1;
        if (n + step > sizeof comment - 1) break;
        n += step;
    }
    memcpy(comment, text, n);
}

// The buffer starts at header size with a count of 0, so Save writes a file that holds only a
// header.
SaveSlotFile::SaveSlotFile() : m_bytes(kSlotFileHeaderSize, 0) {
    StoreHeader();
}

SaveSlotFile::Status SaveSlotFile::Load(const char* name) {
    platform::File f;
    // A file that exists but cannot be opened is told apart from one that is absent.
    if (!f.Open(name, platform::OpenMode::Read))
        return platform::FileExists(name) ? Status::Unreadable : Status::Missing;
    int64_t size = f.Size();
    if (size < static_cast<int64_t>(kSlotFileHeaderSize)) return Status::Short;
    // Sizes outside header size .. kMaxSlotFileSize are refused before any buffer is allocated.
    if (size > kMaxSlotFileSize) return Status::Damaged;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (f.Read(bytes.data(), bytes.size()) != size) return Status::Short;
    return Parse(bytes);
}

// Everything is read and checked into locals first and stored only on success, so a failed parse
// leaves the object as it was. The records are not checked here: count may name records beyond the
// end of the bytes, and ReadRaw refuses those later.
SaveSlotFile::Status SaveSlotFile::Parse(std::span<const uint8_t> bytes) {
    ByteReader r(bytes);
    uint8_t magic[4];
    uint32_t count = 0, stride = 0;
    if (!r.ReadBytes(magic, 4) || !r.ReadU32LE(count) || !r.ReadU32LE(stride)) return Status::Short;
    uint16_t directory[kSaveSlotCount];
    for (uint16_t& slot : directory)
        if (!r.ReadU16LE(slot)) return Status::Short;
    if (memcmp(magic, kMagic, 4) != 0 || stride != kSaveRecordStride || count > kSaveSlotCount)
        return Status::Damaged;
    m_bytes.assign(bytes.begin(), bytes.end());
    m_count = count;
    memcpy(m_directory, directory, sizeof m_directory);
    return Status::Ok;
}

bool SaveSlotFile::Save(const char* name) {
    // The header is refreshed first so that the bytes on disk carry the current count and
    // directory.
    StoreHeader();
    const platform::MainThreadWrite writing;
    return platform::WriteWholeFileAtomic(name, m_bytes.data(), m_bytes.size());
}

bool SaveSlotFile::SaveKeepingAside(const char* name, std::string* kept) {
    StoreHeader();
    const platform::MainThreadWrite writing;
    return platform::ReplaceKeepingAside(name, m_bytes.data(), m_bytes.size(), kept);
}

int SaveSlotFile::SlotAt(uint32_t index) const {
    // The index is checked against the directory's size, not against m_count.
    const int slot = index < kSaveSlotCount ? m_directory[index] : -1;
    return slot < kSaveSlotCount ? slot : -1;
}

int SaveSlotFile::Find(int slot) const {
    if (slot < 0 || slot >= kSaveSlotCount) return -1;
    // Only the first m_count entries are searched, so an entry left past the count by Remove is
    // never found.
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_directory[i] == slot) return static_cast<int>(i);
    return -1;
}

int SaveSlotFile::FindOrAppend(int slot) {
    int index = Find(slot);
    if (index >= 0) return index;
    // The new entry gets no record bytes here: the caller writes the record at the returned index,
    // or ReadRaw finds the file too short.
    if (m_count >= kSaveSlotCount) return -1;
    m_directory[m_count] = static_cast<uint16_t>(slot);
    return static_cast<int>(m_count++);
}

bool SaveSlotFile::ReadRaw(uint32_t index, uint8_t* out) const {
    size_t offset = RecordOffset(index);
    // The copy holds the scrambled record and its four seed bytes.
    if (index >= kSaveSlotCount || offset + kSaveRecordStride > m_bytes.size()) return false;
    memcpy(out, m_bytes.data() + offset, kSaveRecordStride);
    return true;
}

bool SaveSlotFile::ReadRecord(uint32_t index, SaveRecord& out, uint32_t* seed) const {
    uint8_t raw[kSaveRecordStride];
    if (!ReadRaw(index, raw)) return false;
    // The seed is stored unscrambled after the record. The same ScrambleBuffer call that
    // WriteRecord makes, with the same seed, undoes the scramble here.
    uint32_t key = ByteReader::LoadU32LE(raw + kSaveRecordSize);
    ScrambleBuffer(key, raw, kSaveRecordSize);
    // The size field is the only check: a wrong seed or damaged bytes make it differ from 4,380.
    if (ByteReader::LoadU32LE(raw) != kSaveRecordSize) return false;
    out.Decode(raw);
    if (seed) *seed = key;
    return true;
}

void SaveSlotFile::WriteRaw(uint32_t index, const uint8_t* raw) {
    size_t offset = RecordOffset(index);
    // Growing fills with zeros: writing index 5 into a file of two records also adds zeroed
    // records 2 to 4, whose size fields do not read back.
    if (m_bytes.size() < offset + kSaveRecordStride) m_bytes.resize(offset + kSaveRecordStride, 0);
    memcpy(m_bytes.data() + offset, raw, kSaveRecordStride);
}

void SaveSlotFile::WriteRecord(uint32_t index, const SaveRecord& record, uint32_t seed) {
    uint8_t raw[kSaveRecordStride];
    record.Encode(raw);
    ScrambleBuffer(seed, raw, kSaveRecordSize);
    // The seed's low byte comes first, matching LoadU32LE in ReadRecord.
    for (int i = 0; i < 4; ++i) raw[kSaveRecordSize + i] = static_cast<uint8_t>(seed >> (8 * i));
    WriteRaw(index, raw);
}

bool SaveSlotFile::Remove(uint32_t index) {
    if (index >= m_count) return false;
    const uint32_t last = m_count - 1;
    if (index != last) {
        uint8_t raw[kSaveRecordStride];
        if (!ReadRaw(last, raw)) return false;
        WriteRaw(index, raw);
        // The entry as stored, also one that names no slot.
        m_directory[index] = m_directory[last];
    }
    // The file keeps its length, so the moved record's old bytes stay after the count and are
    // ignored by Find.
    m_count = last;
    return true;
}

void SaveSlotFile::StoreHeader() {
    ByteWriter w;
    w.Bytes(kMagic, 4);
    w.U32LE(m_count);
    w.U32LE(kSaveRecordStride);
    for (uint16_t slot : m_directory) w.U16LE(slot);
    // 4 + 4 + 4 + 320 = 332 bytes, exactly kSlotFileHeaderSize, overwrite the front of m_bytes.
    memcpy(m_bytes.data(), w.Bytes().data(), kSlotFileHeaderSize);
}

std::string ThumbnailFileName(int slot) {
    char name[32];
    // Slot 7 gives "thumb007.thm".
    snprintf(name, sizeof name, "thumb%03d.thm", slot);
    return name;
}

std::string ReturnPointFileName(uint32_t fileNo) {
    char name[32];
    snprintf(name, sizeof name, "rs%08x.dat", fileNo);
    return name;
}

bool IsReturnPointFileName(std::string_view name) {
    constexpr size_t kDigitsAt = 2;
    constexpr size_t kDigits = 8;
    if (name.size() < kDigitsAt + kDigits) return false;
    const char* digits = name.data() + kDigitsAt;
    uint32_t fileNo = 0;
    // "rs0000001A.dat" parses to 0x1a, but formats back to "rs0000001a.dat", so the name is
    // refused.
    const auto [end, error] = std::from_chars(digits, digits + kDigits, fileNo, 16);
    // Formatting the number back gives the name only when every digit was written as the
    // program writes it, in lower case, and the rest of the name is exactly the program's.
    return error == std::errc() && end == digits + kDigits && name == ReturnPointFileName(fileNo);
}

bool DeleteThumbnail(int slot) {
    const platform::MainThreadWrite writing;
    return platform::DeleteFile(ThumbnailFileName(slot));
}

bool CopyThumbnail(int to, int from) {
    if (to == from) return false;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(ThumbnailFileName(from), bytes, kMaxThumbnailFileSize))
        return false;
    const platform::MainThreadWrite writing;
    return platform::WriteWholeFileAtomic(ThumbnailFileName(to), bytes.data(), bytes.size());
}

bool WriteThumbnailFile(int slot, const uint32_t* pixels, int width, int height) {
    std::vector<uint8_t> bytes;
    if (!EncodeJpeg(pixels, width, height, width, kThumbnailQuality, bytes)) return false;
    const platform::MainThreadWrite writing;
    return platform::WriteWholeFileAtomic(ThumbnailFileName(slot), bytes.data(), bytes.size());
}

bool ThumbnailFileFits(int slot) {
    platform::File f;
    // A negative size is refused as well as one above the limit.
    return f.Open(ThumbnailFileName(slot), platform::OpenMode::Read) && f.Size() >= 0 &&
           f.Size() <= kMaxThumbnailFileSize;
}

bool ReadThumbnailFile(int slot, std::vector<uint32_t>& pixels, int& width, int& height) {
    std::vector<uint8_t> bytes;
    // An empty file is refused before it reaches the decoder.
    if (!platform::ReadWholeFile(ThumbnailFileName(slot), bytes, kMaxThumbnailFileSize) ||
        bytes.empty())
        return false;
    return DecodeJpeg(bytes.data(), bytes.size(), kMaxThumbnailSide, pixels, width, height);
}
