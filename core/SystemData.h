// The system data: what the game keeps across plays (configuration, seen CGs and scenes, read
// text, persistent flags, play time). In memory: CTessera::m_sysData and the flag banks; on disk:
// "system.dat" in the save folder, scrambled, 32,180 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Entries of SystemDataHeader::mute and SystemDataHeader::volume.
enum SoundSetting : int {
    kSoundMaster,
    kSoundBgm,
    kSoundVoice,
    kSoundSe,
    kSoundSysSe,
    kSoundMovie,
    kSoundBgVoice,
};

// The configuration part, 672 bytes on disk. u8 switches are 0 or 1. "unused" fields are kept so
// that a file written back holds what it was read with.
struct SystemDataHeader {
    static constexpr uint32_t kSize = 672;

    uint32_t size = 0;
    uint8_t mute[7] = {};  // master, BGM, voice, SE, system SE, movie, background voice
    int32_t volume[7] = {};
    uint8_t voiceCancel = 0;
    uint8_t voiceLoop = 0;
    uint8_t charaVoiceMute[50] = {};
    int32_t charaVoiceVolume[50] = {};
    uint8_t unused124 = 0;
    uint8_t skipUnread = 0;
    uint8_t readColour = 0;
    uint8_t unused127 = 0;
    uint8_t fastEffects = 0;
    uint8_t fastEffectsInSkip = 0;
    uint8_t noConfirm[15] = {};
    uint8_t unused139 = 0;
    uint8_t fontAntialias = 0;
    uint8_t showDate = 0;
    uint8_t calendarSlidOut = 0;
    uint8_t unused13D = 0;
    uint8_t keepAutoAfterChoice = 0;
    uint8_t keepSkipAfterChoice = 0;
    uint8_t scaleMode = 0;
    int32_t screenMode = 0;  // 0 window, 1 full screen, 2 scaled window
    uint8_t fontShadow = 0;
    int32_t fontEdge = 0;
    uint8_t autoCancel = 0;
    uint8_t autoSaveAtChoice = 0;
    int32_t useBmp2 = 0;
    int32_t unused158 = 0;
    int32_t unused15C = 0;
    int32_t unused160 = 0;
    int32_t textSpeed[2] = {};
    int32_t autoWait[2] = {};
    int32_t windowOpacity = 0;
    int32_t unused178 = 0;
    int32_t rightClickFunction = 0;
    int32_t finishMode = 0;
    uint8_t choiceWindowShown = 0;
    uint8_t showCount = 0;
    int32_t navigator = 0;
    char computerName[16] = {};
    char userName[16] = {};
    char title[64] = {};
    char mode[64] = {};
    char dataVersion[64] = {};
    char fontFace[32] = {};
    int32_t saveLoadPage = 0;
    int32_t playSeconds = 0;
    int32_t quickSaveRing = 0;
    int32_t lastSaveSlot = 0;
    int32_t nextAutoSaveSlot = 0;

    // The 672 bytes as stored (little-endian, padding zero).
    void Encode(uint8_t* out) const;
    // From at least 672 bytes.
    void Decode(const uint8_t* in);
    // Brings into range the settings whose stored value, being anything, would make the game
    // compute or index beyond its bounds. Every other byte is kept as stored.
    void ClampSettings();
};

// Sizes of the flag banks and of system.dat.
inline constexpr int kCgSeenCount = 20000;       // bank A, u8 each in the file
inline constexpr int kSceneSeenCount = 1000;     // bank B, u8 each
inline constexpr int kTextReadCount = 5000;      // bank C, u16 each
inline constexpr int kBankDCount = 100;          // bank D, u32 each
inline constexpr int kPersistentFlagCount = 20;  // bank E, u32 each
inline constexpr uint32_t kSystemBlockSize =
    31504;  // the block after the header, size field included
inline constexpr size_t kSystemDataFileSize = SystemDataHeader::kSize + kSystemBlockSize + 4;

// The plain contents of system.dat apart from the seed.
struct SystemDataImage {
    SystemDataHeader header;
    std::vector<uint8_t> cgSeen = std::vector<uint8_t>(kCgSeenCount);
    std::vector<uint8_t> sceneSeen = std::vector<uint8_t>(kSceneSeenCount);
    std::vector<uint16_t> textRead = std::vector<uint16_t>(kTextReadCount);
    std::vector<uint32_t> bankD = std::vector<uint32_t>(kBankDCount);
    std::vector<uint32_t> persistent = std::vector<uint32_t>(kPersistentFlagCount);
};

// Why a system.dat was not taken, in the order the checks run.
enum class SystemDataStatus {
    Ok,
    TooShort,    // below 672 bytes
    Broken,      // the header and block sizes do not describe the file
    OtherTitle,  // another game's or mode's data
    OldVersion,  // header smaller than 672 bytes
};

// Unscrambles and checks a whole system.dat; on Ok fills `out` (only the first 672 bytes of a
// larger header are taken). title and mode are compared without regard to ASCII case.
SystemDataStatus DecodeSystemData(std::span<const uint8_t> file, const char* title,
                                  const char* mode, SystemDataImage& out);
// The whole file: header and block scrambled with `seed`, the seed after them.
std::vector<uint8_t> EncodeSystemData(const SystemDataImage& image, uint32_t seed);

// The stored play time with the whole seconds of a run added. The stored time is data and may
// already be near the largest int; the sum is held there.
int32_t AddPlaySeconds(int32_t stored, uint32_t runMilliseconds);

// XORs the buffer with the key stream of a sequence of the engine generator's law seeded with
// `seed` (its own, so that no other thread or caller can shift it); applying it twice restores
// the data. A null buffer is left alone.
void ScrambleBuffer(uint32_t seed, uint8_t* buffer, size_t length);
// A fresh seed for a file: two draws of a sequence seeded from the clock.
uint32_t DrawScrambleSeed();
