/*
 * Converts system.dat between its scrambled file bytes and a SystemDataImage. The header's Encode
 * and Decode walk the same fields in the same order with the same padding, so each field has one
 * fixed offset. DecodeSystemData unscrambles everything before the trailing 4-byte seed. It then
 * checks the header and block size fields against the file, checks the title and mode, and reads
 * the flag banks. EncodeSystemData builds the same layout, scrambles it and appends the seed.
 * ScrambleBuffer is a plain XOR, so the one function serves both directions.
 */
#include "core/SystemData.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/SaveData.h"
#include "engine/ByteReader.h"
#include "engine/ByteWriter.h"
#include "engine/RandomSequence.h"
#include "platform/Time.h"

namespace {

// Only A to Z are folded; every other byte, including the bytes of multibyte text, must match
// exactly.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// strnlen stops at `size`, so a field with no zero byte yields all `size` characters and nothing
// past the field.
std::string_view FixedText(const char* field, size_t size) {
    return std::string_view(field, strnlen(field, size));
}

// N comes from the array type, so bytes after a terminator are written too, and a read followed by
// a write keeps them.
template <size_t N>
void PutBytes(ByteWriter& w, const uint8_t (&a)[N]) {
    w.Bytes(a, N);
}
template <size_t N>
void PutChars(ByteWriter& w, const char (&a)[N]) {
    w.Bytes(a, N);
}
template <size_t N>
void PutInts(ByteWriter& w, const int32_t (&a)[N]) {
    for (int32_t v : a) w.S32LE(v);
}
template <size_t N>
void GetBytes(ByteReader& r, uint8_t (&a)[N]) {
    r.ReadBytes(a, N);
}
template <size_t N>
void GetChars(ByteReader& r, char (&a)[N]) {
    r.ReadBytes(a, N);
}
template <size_t N>
void GetInts(ByteReader& r, int32_t (&a)[N]) {
    for (int32_t& v : a) r.ReadS32LE(v);
}

template <size_t N>
void ClampInts(int32_t (&a)[N], int32_t low, int32_t high) {
    for (int32_t& v : a) v = std::clamp(v, low, high);
}
// Readers of a text field stop at its end only when a zero byte is there.
template <size_t N>
void TerminateText(char (&a)[N]) {
    a[N - 1] = '\0';
}

}  // namespace

// Both directions walk the fields in file order, so one table of offsets serves both.
void SystemDataHeader::Encode(uint8_t* out) const {
    ByteWriter w;
    w.U32LE(size);
    PutBytes(w, mute);
    // This pad byte puts `volume` at offset 12, a multiple of four; every Zeros here must match a
    // Skip in Decode.
    w.Zeros(1);
    PutInts(w, volume);
    w.U8(voiceCancel);
    w.U8(voiceLoop);
    PutBytes(w, charaVoiceMute);
    PutInts(w, charaVoiceVolume);
    for (uint8_t v : {unused124, skipUnread, readColour, unused127, fastEffects, fastEffectsInSkip})
        w.U8(v);
    PutBytes(w, noConfirm);
    for (uint8_t v : {unused139, fontAntialias, showDate, calendarSlidOut, unused13D,
                      keepAutoAfterChoice, keepSkipAfterChoice, scaleMode})
        w.U8(v);
    w.Zeros(3);
    w.S32LE(screenMode);
    w.U8(fontShadow);
    w.Zeros(3);
    w.S32LE(fontEdge);
    w.U8(autoCancel);
    w.U8(autoSaveAtChoice);
    w.Zeros(2);
    for (int32_t v : {useBmp2, unused158, unused15C, unused160}) w.S32LE(v);
    PutInts(w, textSpeed);
    PutInts(w, autoWait);
    for (int32_t v : {windowOpacity, unused178, rightClickFunction, finishMode}) w.S32LE(v);
    w.U8(choiceWindowShown);
    w.U8(showCount);
    w.Zeros(2);
    w.S32LE(navigator);
    PutChars(w, computerName);
    PutChars(w, userName);
    PutChars(w, title);
    PutChars(w, mode);
    PutChars(w, dataVersion);
    PutChars(w, fontFace);
    for (int32_t v : {saveLoadPage, playSeconds, quickSaveRing, lastSaveSlot, nextAutoSaveSlot})
        w.S32LE(v);
    // The walk above totals exactly kSize (for example, unused124 lands at 0x124 = 292), so this
    // copy takes the whole header.
    memcpy(out, w.Bytes().data(), kSize);
}

void SystemDataHeader::Decode(const uint8_t* in) {
    ByteReader r(in, kSize);
    r.ReadU32LE(size);
    GetBytes(r, mute);
    r.Skip(1);
    GetInts(r, volume);
    r.ReadU8(voiceCancel);
    r.ReadU8(voiceLoop);
    GetBytes(r, charaVoiceMute);
    GetInts(r, charaVoiceVolume);
    for (uint8_t* v :
         {&unused124, &skipUnread, &readColour, &unused127, &fastEffects, &fastEffectsInSkip})
        r.ReadU8(*v);
    GetBytes(r, noConfirm);
    for (uint8_t* v : {&unused139, &fontAntialias, &showDate, &calendarSlidOut, &unused13D,
                       &keepAutoAfterChoice, &keepSkipAfterChoice, &scaleMode})
        r.ReadU8(*v);
    r.Skip(3);
    r.ReadS32LE(screenMode);
    r.ReadU8(fontShadow);
    r.Skip(3);
    r.ReadS32LE(fontEdge);
    r.ReadU8(autoCancel);
    r.ReadU8(autoSaveAtChoice);
    r.Skip(2);
    for (int32_t* v : {&useBmp2, &unused158, &unused15C, &unused160}) r.ReadS32LE(*v);
    GetInts(r, textSpeed);
    GetInts(r, autoWait);
    for (int32_t* v : {&windowOpacity, &unused178, &rightClickFunction, &finishMode})
        r.ReadS32LE(*v);
    r.ReadU8(choiceWindowShown);
    r.ReadU8(showCount);
    r.Skip(2);
    r.ReadS32LE(navigator);
    GetChars(r, computerName);
    GetChars(r, userName);
    GetChars(r, title);
    GetChars(r, mode);
    GetChars(r, dataVersion);
    GetChars(r, fontFace);
    for (int32_t* v :
         {&saveLoadPage, &playSeconds, &quickSaveRing, &lastSaveSlot, &nextAutoSaveSlot})
        r.ReadS32LE(*v);
}

// A quickSaveRing of -1 is kept; anything below -1, or at or beyond kQuickSaveSlotCount, becomes
// -1.
void SystemDataHeader::ClampSettings() {
    constexpr int32_t kPercent = 100;
    // The music room places its knob at volume times the knob's travel.
    volume[kSoundBgm] = std::clamp(volume[kSoundBgm], 0, kPercent);
    // Typing and the auto mode count frames unsigned: a negative speed or wait would count
    // some four billion. A long one counts as long as it says.
    ClampInts(textSpeed, 0, INT32_MAX);
    ClampInts(autoWait, 0, INT32_MAX);
    // The window's alpha is the opacity times 256.
    windowOpacity = std::clamp(windowOpacity, 0, kPercent);
    // The face is handed on as a string.
    TerminateText(fontFace);
    // The save screen takes the play time's digits from its digit strip.
    playSeconds = std::max(playSeconds, 0);
    // The quick save counts on from the ring position and adds it to the ring's first slot.
    if (quickSaveRing < -1 || quickSaveRing >= kQuickSaveSlotCount) quickSaveRing = -1;
}

SystemDataStatus DecodeSystemData(std::span<const uint8_t> file, const char* title,
                                  const char* mode, SystemDataImage& out) {
    if (file.size() < SystemDataHeader::kSize) return SystemDataStatus::TooShort;
    // Cannot underflow, since the file holds at least 672 bytes; the last 4 bytes are the seed,
    // which is stored unscrambled.
    size_t bodySize = file.size() - 4;
    std::vector<uint8_t> plain(file.begin(), file.begin() + static_cast<ptrdiff_t>(bodySize));
    ScrambleBuffer(ByteReader::LoadU32LE(file.data() + bodySize), plain.data(), plain.size());

    // The header's size field and the block's own size field must describe the file exactly.
    uint32_t headerSize = ByteReader::LoadU32LE(plain.data());
    // This ensures the block's 4-byte size field lies inside the body before it is loaded.
    if (headerSize > bodySize || bodySize - headerSize < 4) return SystemDataStatus::Broken;
    uint32_t blockSize = ByteReader::LoadU32LE(plain.data() + headerSize);
    // The sum is widened so that a huge blockSize cannot wrap around to match. For the normal
    // 32,180-byte file: body 32,176 = header 672 + block 31,504.
    if (static_cast<uint64_t>(headerSize) + blockSize != bodySize || blockSize < kSystemBlockSize)
        return SystemDataStatus::Broken;

    SystemDataHeader header;
    // Safe only after the checks above: they force the body to at least 31,504 bytes, more than
    // the 672 that Decode reads.
    header.Decode(plain.data());
    if (!EqualNoCase(FixedText(header.title, sizeof header.title), title) ||
        !EqualNoCase(FixedText(header.mode, sizeof header.mode), mode))
        return SystemDataStatus::OtherTitle;
    // This runs after the title check, so another game's short header reports OtherTitle rather
    // than OldVersion.
    if (headerSize < SystemDataHeader::kSize) return SystemDataStatus::OldVersion;

    out.header = header;
    // Reading starts past the block's own size field. Anything beyond the five banks in a larger
    // block is ignored.
    ByteReader r(plain.data() + headerSize + 4, blockSize - 4);
    r.ReadBytes(out.cgSeen.data(), out.cgSeen.size());
    r.ReadBytes(out.sceneSeen.data(), out.sceneSeen.size());
    // These 20 bytes are neither kept nor returned; EncodeSystemData writes zeros there.
    r.Skip(20);
    for (uint16_t& v : out.textRead) r.ReadU16LE(v);
    for (uint32_t& v : out.bankD) r.ReadU32LE(v);
    for (uint32_t& v : out.persistent) r.ReadU32LE(v);
    return SystemDataStatus::Ok;
}

std::vector<uint8_t> EncodeSystemData(const SystemDataImage& image, uint32_t seed) {
    ByteWriter w;
    // The header space is reserved first so that Encode can write its 672 bytes in place at the
    // buffer's start.
    w.Zeros(SystemDataHeader::kSize);
    image.header.Encode(w.Bytes().data());
    w.U32LE(kSystemBlockSize);
    w.Bytes(image.cgSeen.data(), kCgSeenCount);
    w.Bytes(image.sceneSeen.data(), kSceneSeenCount);
    w.Zeros(20);
    for (int i = 0; i < kTextReadCount; ++i) w.U16LE(image.textRead[static_cast<size_t>(i)]);
    for (int i = 0; i < kBankDCount; ++i) w.U32LE(image.bankD[static_cast<size_t>(i)]);
    for (int i = 0; i < kPersistentFlagCount; ++i)
        w.U32LE(image.persistent[static_cast<size_t>(i)]);
    // The header and block are scrambled together, and the seed is appended afterwards in plain
    // form; that is the form DecodeSystemData expects.
    ScrambleBuffer(seed, w.Bytes().data(), w.Size());
    w.U32LE(seed);
    return std::move(w.Bytes());
}

void ScrambleBuffer(uint32_t seed, uint8_t* buffer, size_t length) {
    if (!buffer) return;
    RandomSequence keys(seed);
    size_t i = 0;
    // Each draw keys two bytes, its low byte and then its second byte. A 5-byte buffer takes three
    // draws, and the last byte uses only the low byte of the third.
    for (; i + 1 < length; i += 2) {
        uint32_t key = keys.Next();
        buffer[i] ^= static_cast<uint8_t>(key);
        buffer[i + 1] ^= static_cast<uint8_t>(key >> 8);
    }
    if (i < length) buffer[i] ^= static_cast<uint8_t>(keys.Next());
}

uint32_t DrawScrambleSeed() {
    // Seeding with 0 takes the clock instead, so a file with seed 0 could never be read back.
    for (;;) {
        RandomSequence draws(platform::timeGetTime());
        // The first draw gives the seed's upper 16 bits and the second its lower 16 bits. The loop
        // repeats only when both are zero.
        uint32_t high = draws.Next() & 0xFFFF;
        uint32_t low = draws.Next() & 0xFFFF;
        if (uint32_t seed = high << 16 | low) return seed;
    }
}

int32_t AddPlaySeconds(int32_t stored, uint32_t runMilliseconds) {
    // The division truncates, so 2,999 ms adds 2 s. The 64-bit sum cannot overflow, and it is
    // capped at INT32_MAX.
    return static_cast<int32_t>(
        std::min<int64_t>(int64_t{stored} + runMilliseconds / 1000, INT32_MAX));
}
