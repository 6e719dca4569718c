// The game's sound calls: BGM with a fading change, sound effects once or looping, character
// voices, interface sounds and the navigator, background voices. They apply the player's mutes
// and volumes, record what plays in the state of play so that a loaded game can restore it,
// and show a message when a file cannot be opened.
#include <cmath>
#include <iterator>

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"
#include "engine/Random.h"

namespace {

// Characters 0 to 119 pass the range check in VoiceSilenced; those from 62 up still have no slot
// in GetVoiceSlot, so they are silenced too.
constexpr int32_t kVoiceCharacters = 120;
// Game flag with the length of the next BGM fade in milliseconds (0: 120 ticks).
constexpr int kBgmFadeFlag = 42;
// Used when flag 42 holds 0; other values are converted from milliseconds at 60 ticks a second.
constexpr uint32_t kDefaultFadeFrames = 120;
// While m_state.stage equals this, UpdateBackgroundVoicePause neither stops nor restarts the
// background voice.
constexpr int32_t kConfigStage = 8;

// The sound of each interface event: an SE number, -1 nothing; 5 plays on the SE channel and 6
// is a navigator voice.
constexpr int32_t kSysSeNumbers[7] = {130, 133, 131, 133, -1, 211, -1};
constexpr int32_t kSysSeOnSeChannel = 5;
constexpr int32_t kSysSeNavigator = 6;
// PlaySysSE sends index 6 here, so the test sound of the configuration screen is a navigator line
// picked by PlaySystemVoice.
constexpr int32_t kNavigatorTestEvent = 14;

// Voice character of each navigator setting (0-12); -1 none.
constexpr int32_t kNavigatorCharacters[13] = {-1, 1, 2, -1, 15, 15, 15, 15, 15, 15, 15, 15, 8};

// Events 0-41 index NavigatorRow::voices; PlaySystemVoice ignores any event outside that range.
constexpr int kNavigatorEvents = 42;
constexpr int kNavigatorRows = 30;
// One navigator's lines: a row with character -1 is unused, and a voice of -1 means that navigator
// has no line for the event.
struct NavigatorRow {
    int32_t character;
    int32_t voices[kNavigatorEvents];
};

// All -1, so PlaySystemVoice skips an empty row both in the lookup by character and in the random
// fallback.
constexpr NavigatorRow EmptyRow() {
    NavigatorRow row{-1, {}};
    for (int32_t& v : row.voices) v = -1;
    return row;
}

// Both navigators say the same lines, except the test line of the configuration screen (event
// 14), which only the first has.
constexpr NavigatorRow MakeRow(int32_t character, bool withTestVoice) {
    NavigatorRow row = EmptyRow();
    row.character = character;
    const struct {
        int event;
        int32_t voice;
    } kVoices[] = {{0, 9001},  {3, 9024},  {6, 9026},  {7, 9027},  {11, 9031}, {12, 9030},
                   {13, 9032}, {14, 9000}, {15, 9049}, {16, 9051}, {17, 9025}, {18, 9040},
                   {19, 9041}, {20, 9042}, {21, 9043}, {22, 9044}, {24, 9045}, {25, 9052},
                   {26, 9050}, {30, 9035}, {31, 9033}, {36, 9053}, {40, 9003}, {41, 9034}};
    // Only event 14 depends on withTestVoice; for MakeRow(2, false) voices[14] stays -1, so
    // character 2 falls back to the random pick, where row 0 is then the only candidate.
    for (const auto& entry : kVoices)
        if (entry.event != kNavigatorTestEvent || withTestVoice)
            row.voices[entry.event] = entry.voice;
    return row;
}

struct NavigatorTable {
    NavigatorRow rows[kNavigatorRows];
};

constexpr NavigatorTable MakeNavigatorTable() {
    // Rows 2 to 29 stay empty; only characters 1 and 2 have rows.
    NavigatorTable table{};
    for (NavigatorRow& row : table.rows) row = EmptyRow();
    table.rows[0] = MakeRow(1, true);
    table.rows[1] = MakeRow(2, false);
    return table;
}

// Evaluated at compile time, so the table needs no start-up work and is never written.
constexpr NavigatorTable kNavigator = MakeNavigatorTable();

// Decibels of each percentage, built once.
struct DecibelTable {
    // Index is a percentage 0-100; each value is 100 × 20·log10(p/100), e.g. 50 → -602 and 10 →
    // -2000, with 0 set to -10000.
    int32_t values[101];
    DecibelTable() {
        values[0] = -10000;
        for (int i = 1; i <= 100; ++i) {
            double v = 2000.0 * std::log10(i / 100.0);
            // Exact decades (1, 10, 100) must not lose a unit to rounding in log10.
            double nearest = std::round(v);
            // Other values are truncated toward zero: 50% gives -602.06, stored as -602.
            values[i] =
                static_cast<int32_t>(std::fabs(v - nearest) < 1e-9 ? nearest : std::trunc(v));
        }
    }
};

// The effective percentage master x percent / 100, kept inside the table.
int32_t Scaled(int32_t master, int32_t percent) {
    // Widened to 64 bits so the product cannot overflow, then clamped to 0-100; master 80 and
    // percent 50 give 40, master 150 and percent 100 give 150, stored as 100.
    int64_t v = int64_t{master} * percent / 100;
    return static_cast<int32_t>(v < 0 ? 0 : v > 100 ? 100 : v);
}

// Starts a channel's sound, looping or once.
void Start(CDSBObj* object, bool loop) {
    // A channel with no loaded object is silently skipped, so callers need not test for null.
    if (!object) return;
    if (loop)
        object->PlayLoop();
    else
        object->Play();
}

void SetChannelVolume(CSoundWrap& channel, int32_t decibels) {
    // Only the active object is changed; with nothing loaded the call does nothing.
    if (channel.m_active) channel.m_active->SetVolume(decibels);
}

}  // namespace

// The table is a function-local static, built on the first call; any percentage outside 0-100 is
// clamped before the lookup.
int32_t VolumeToDecibels(int32_t percent) {
    static const DecibelTable table;
    return table.values[percent < 0 ? 0 : percent > 100 ? 100 : percent];
}

// Maps a voice character to an index of charaVoiceMute and charaVoiceVolume: 1 → 0, 2 → 1, 3-20 →
// 2, 21-61 → 3, anything else → -1.
int GetVoiceSlot(int32_t c) {
    if (c == 1) return 0;
    if (c == 2) return 1;
    if (c >= 3 && c <= 20) return 2;
    if (c >= 21 && c <= 61) return 3;
    return -1;
}

// ---- volumes ----------------------------------------------------------------------------------

namespace {

int SetVolumeOf(CTessera& game, CSoundWrap& channel, int32_t percent) {
    // A rejected percentage returns -1 and leaves the channel volume unchanged.
    if (percent < 0 || percent > 100) return -1;
    SetChannelVolume(channel,
                     VolumeToDecibels(Scaled(game.m_sysData.volume[kSoundMaster], percent)));
    return 0;
}

bool Muted(const CTessera& game, SoundSetting setting) {
    // Either the setting's own mute or the master mute silences it.
    return game.m_sysData.mute[setting] || game.m_sysData.mute[kSoundMaster];
}

// The volume step of the SE and system channels: skipped for a volume above 100 (or below 0).
void ApplySoundVolume(CTessera& game, CSoundWrap& channel, SoundSetting setting) {
    const int32_t percent = game.m_sysData.volume[setting];
    // Unlike SetVolumeOf, an out-of-range setting is not reported; the channel keeps its previous
    // volume.
    if (percent < 0 || percent > 100) return;
    SetChannelVolume(channel,
                     VolumeToDecibels(Scaled(game.m_sysData.volume[kSoundMaster], percent)));
}

// The character-voice mute of the voice's slot; characters without a slot never play.
bool VoiceSilenced(const CTessera& game, int32_t c) {
    if (c < 0 || c >= kVoiceCharacters) return true;
    const int slot = GetVoiceSlot(c);
    return slot < 0 || game.m_sysData.charaVoiceMute[slot];
}

void ShowVoiceError(CTessera& game, int32_t c, int32_t v) {
    CQnString text;
    game.ShowSystemError(
        text.Format("音声が開けません\n Char : %d\n No.  : %d"_sj, c, v).GetString());
}

}  // namespace

int CTessera::SetBGMVolume(int32_t percent) {
    return SetVolumeOf(*this, m_bgm, percent);
}

int CTessera::SetSEVolume(int32_t percent) {
    return SetVolumeOf(*this, m_se, percent);
}

// System sounds and system voices share m_voice2, so this volume covers both.
int CTessera::SetSystemSoundVolume(int32_t percent) {
    return SetVolumeOf(*this, m_voice2, percent);
}

int CTessera::SetBackgroundVoiceVolume(int32_t percent) {
    return SetVolumeOf(*this, m_bgVoice, percent);
}

int CTessera::SetMovieVolume(int32_t percent) {
    if (percent < 0 || percent > 100) return -1;
    m_video.SetVolume(VolumeToDecibels(Scaled(m_sysData.volume[kSoundMaster], percent)));
    return 0;
}

int CTessera::SetVoiceVolume(int32_t percent, int32_t c) {
    if (percent < 0 || percent > 100) return -1;
    // Two scalings: master × percent, then × the slot's character volume; master 80, voice 50 and
    // slot 50 give 20, i.e. -1397. Characters without a slot get only the first scaling.
    int32_t v = Scaled(m_sysData.volume[kSoundMaster], percent);
    const int slot = GetVoiceSlot(c);
    if (slot >= 0) v = Scaled(m_sysData.charaVoiceVolume[slot], v);
    m_voice.SetVolume(VolumeToDecibels(v));
    return 0;
}

// ---- BGM ----------------------------------------------------------------------------------------

namespace {

int StartBgm(CTessera& game, int32_t n, bool loop) {
    // While muted, the requested track and loop flag are still recorded in the state, so they
    // survive a save and load, but nothing plays.
    if (Muted(game, kSoundBgm)) {
        game.m_state.display.bgm = n;
        game.m_state.display.bgmLoop = loop ? 1 : 0;
        game.m_bgm.Stop();
        return 0;
    }
    // During a fade the request only replaces the pending track; UpdateBGMFade loads it and sets
    // bgmLoop when the fade ends.
    if (g_bgmFade.fading) {
        g_bgmFade.pending = n;
        g_bgmFade.pendingLoop = loop;
        game.m_state.display.bgm = n;
        return 0;
    }
    if (n == -1) {
        game.m_bgm.Stop();
        game.m_state.display.bgm = -1;
        game.m_state.display.bgmLoop = 1;
        return 0;
    }
    // bgmLoop is recorded before the load result is known; on failure bgm becomes -1 and 0 is
    // still returned.
    const bool loaded = game.LoadBGM(n);
    game.m_state.display.bgmLoop = loop ? 1 : 0;
    if (!loaded) {
        game.m_state.display.bgm = -1;
        return 0;
    }
    game.m_state.display.bgm = n;
    // The volume is set before Start so the track does not begin at the previous channel volume.
    game.SetBGMVolume(game.m_sysData.volume[kSoundBgm]);
    Start(game.m_bgm.m_active, loop);
    return 0;
}

}  // namespace

int CTessera::PlayBGM(int32_t n) {
    return StartBgm(*this, n, true);
}

int CTessera::PlayBGMOnce(int32_t n) {
    return StartBgm(*this, n, false);
}

void CTessera::StopBGM() {
    // Setting pending to -1 makes UpdateBGMFade stop the music instead of loading a track when the
    // fade ends.
    if (g_bgmFade.fading) {
        g_bgmFade.pending = -1;
        m_state.display.bgm = -1;
        return;
    }
    m_bgm.Stop();
}

void CTessera::ChangeBGM(int32_t n) {
    if (Muted(*this, kSoundBgm)) {
        m_state.display.bgm = n;
        return;
    }
    // m_state.display.bgm already holds the target during a fade, so repeating the same ChangeBGM
    // then changes nothing.
    if (n == m_state.display.bgm) return;
    if (g_bgmFade.fading) {
        g_bgmFade.pending = n;
        g_bgmFade.pendingLoop = true;
        m_state.display.bgm = n;
        return;
    }
    // With no current track there is nothing to fade out, so the new one starts at once, looping.
    if (m_state.display.bgm == -1) {
        PlayBGM(n);
        return;
    }
    g_bgmFade.fading = true;
    g_bgmFade.from = m_state.display.bgm;
    g_bgmFade.pending = n;
    g_bgmFade.pendingLoop = true;
    g_bgmFade.startFrame = m_frameCount;
    const int32_t ms = m_state.flags[kBgmFadeFlag];
    if (ms == 0) {
        g_bgmFade.frames = kDefaultFadeFrames;
    } else {
        // Milliseconds to ticks at 60 a second: 500 ms gives 30 ticks, while 10 ms gives 0, raised
        // to 1.
        const int64_t frames = int64_t{ms} * 60 / 1000;
        g_bgmFade.frames = frames < 1 ? 1u : static_cast<uint32_t>(frames);
        // Only a non-zero flag is cleared, so the custom length applies to this change alone.
        m_state.flags[kBgmFadeFlag] = 0;  // one change only
    }
    g_bgmFade.endFrame = g_bgmFade.startFrame + g_bgmFade.frames;
    m_state.display.bgm = n;
}

void CTessera::UpdateBGMFade() {
    if (!g_bgmFade.fading) return;
    const int32_t bgmVolume = m_sysData.volume[kSoundBgm];
    // Cast to signed so that reaching or passing endFrame gives 0 or less and ends the fade.
    const int32_t left = static_cast<int32_t>(g_bgmFade.endFrame - m_frameCount);
    if (left > 0) {
        // Volume falls linearly: with 120 frames, a BGM volume of 80 and 60 ticks left it is set
        // to 40.
        SetBGMVolume(static_cast<int32_t>(int64_t{left} * bgmVolume / g_bgmFade.frames));
        return;
    }
    g_bgmFade.fading = false;
    if (g_bgmFade.pending == -1) {
        m_bgm.Stop();
    } else if (!LoadBGM(g_bgmFade.pending)) {
        m_state.display.bgm = -1;
        CQnString text;
        ShowSystemError(
            text.Format("BGMが開けませんでした\nBGM: %d"_sj, g_bgmFade.pending).GetString());
    } else {
        Start(m_bgm.m_active, g_bgmFade.pendingLoop);
        m_state.display.bgmLoop = g_bgmFade.pendingLoop ? 1 : 0;
    }
    // The full BGM volume is restored after every fade, including one that ended in a stop or a
    // failed load.
    SetBGMVolume(bgmVolume);
}

// ---- sound effects ------------------------------------------------------------------------------

namespace {

int StartSe(CTessera& game, int32_t n, bool loop) {
    // The previous effect is stopped and released before the mute test, so a muted request still
    // silences it and clears the looping record.
    game.m_state.display.loopSe = -1;
    game.m_se.Stop();
    game.m_se.ReleaseObjects();
    if (Muted(game, kSoundSe)) return 0;
    if (!game.LoadSE(n) || !game.m_se.m_active) {
        CQnString text;
        game.ShowSystemError(text.Format("SEが開けません\nNo: %d"_sj, n).GetString());
        return -1;
    }
    // Only a looping effect is recorded, so a loaded game restarts loops and never one-shot
    // effects.
    if (loop) game.m_state.display.loopSe = n;
    ApplySoundVolume(game, game.m_se, kSoundSe);
    Start(game.m_se.m_active, loop);
    return 0;
}

}  // namespace

int CTessera::PlaySE(int32_t n) {
    return StartSe(*this, n, false);
}

int CTessera::PlayLoopSE(int32_t n) {
    return StartSe(*this, n, true);
}

void CTessera::StopSE() {
    // Unlike StartSe, the objects stay loaded; only playback and the looping record are cleared.
    m_state.display.loopSe = -1;
    m_se.Stop();
}

// ---- voices -------------------------------------------------------------------------------------

int CTessera::PlayVoice(int32_t c, int32_t v, bool loop) {
    m_voice.Stop();
    m_voice.Release();
    // The old voice is stopped and released before the mute checks, so a silenced request still
    // ends the previous line.
    if (Muted(*this, kSoundVoice) || VoiceSilenced(*this, c)) return 0;
    if (!LoadVoice(c, v, false)) {
        ShowVoiceError(*this, c, v);
        return -1;
    }
    // Per-character volume is applied through SetVoiceVolume, which scales by the character's
    // slot.
    SetVoiceVolume(m_sysData.volume[kSoundVoice], c);
    Start(&m_voice, loop);
    return 0;
}

void CTessera::StopVoice() {
    m_voice.Stop();
}

// Always plays once on m_voice2, using the system-sound mute and volume together with the
// character's own mute.
int CTessera::PlaySysVoice(int32_t c, int32_t v) {
    m_voice2.Stop();
    m_voice2.ReleaseObjects();
    if (Muted(*this, kSoundSysSe) || VoiceSilenced(*this, c)) return 0;
    if (!LoadVoice(c, v, true) || !m_voice2.m_active) {
        ShowVoiceError(*this, c, v);
        return -1;
    }
    ApplySoundVolume(*this, m_voice2, kSoundSysSe);
    m_voice2.m_active->Play();
    return 0;
}

int CTessera::PlaySysSE(int32_t n) {
    // Index 6 is handled before the range and table checks, since its table entry is -1.
    if (n == kSysSeNavigator) return PlaySystemVoice(kNavigatorTestEvent);
    if (n < 0 || n >= static_cast<int32_t>(std::size(kSysSeNumbers))) return 0;
    const int32_t se = kSysSeNumbers[n];
    if (se < 0) return 0;
    // Index 5 goes through PlaySE, so it replaces the current effect and clears any looping
    // effect.
    if (n == kSysSeOnSeChannel) return PlaySE(se);
    // Other system sounds stop any system voice on m_voice2 before loading.
    m_voice2.Stop();
    m_voice2.ReleaseObjects();
    if (Muted(*this, kSoundSysSe)) return 0;
    if (!LoadSysSE(se) || !m_voice2.m_active) {
        CQnString text;
        ShowSystemError(text.Format("SysSEが開けません\nNo: %d"_sj, se).GetString());
        return -1;
    }
    ApplySoundVolume(*this, m_voice2, kSoundSysSe);
    m_voice2.m_active->Play();
    return 0;
}

int32_t NavigatorVoiceCharacter(int32_t navigator) {
    // Settings 1-12 map through the table, e.g. 4-11 → 15 and 12 → 8; 0, 3 and anything out of
    // range give -1.
    return navigator >= 1 && navigator <= 12 ? kNavigatorCharacters[navigator] : -1;
}

int CTessera::PlaySystemVoice(int32_t event) {
    if (event < 0 || event >= kNavigatorEvents) return 0;
    const int32_t character = NavigatorVoiceCharacter(m_sysData.navigator);
    // The navigator's own row wins only if it has a line for the event; otherwise the search falls
    // through to the random pick.
    if (character >= 0) {
        for (const NavigatorRow& row : kNavigator.rows) {
            if (row.character != character) continue;
            if (row.voices[event] != -1) return PlaySysVoice(character, row.voices[event]);
            break;
        }
    }
    // At most one entry per row, so kNavigatorRows bounds the array.
    const NavigatorRow* candidates[kNavigatorRows];
    int count = 0;
    for (const NavigatorRow& row : kNavigator.rows)
        if (row.character != -1 && row.voices[event] != -1) candidates[count++] = &row;
    if (count == 0) return 0;
    // A uniform-ish pick among rows with a line; for event 14 only row 0 qualifies, so character
    // 1's voice 9000 plays.
    const NavigatorRow& chosen = *candidates[(Random() & 0xFFFF) % static_cast<uint32_t>(count)];
    return PlaySysVoice(chosen.character, chosen.voices[event]);
}

// ---- background voices --------------------------------------------------------------------------

int CTessera::PlayBackgroundVoice(int32_t n, bool loop) {
    m_bgVoice.Stop();
    if (n == -1) {
        m_state.display.bgVoice = -1;
        return 0;
    }
    // The number is recorded before the mute and zero-volume checks, so the state keeps it even
    // when nothing plays.
    m_state.display.bgVoice = n;
    if (Muted(*this, kSoundBgVoice) || m_sysData.volume[kSoundBgVoice] == 0) return 0;
    if (!LoadBGCV(n) || !m_bgVoice.m_active) {
        CQnString text;
        ShowSystemError(text.Format("背景音声が開けません\n No.  : %d"_sj, n).GetString());
        return -1;
    }
    SetBackgroundVoiceVolume(m_sysData.volume[kSoundBgVoice]);
    Start(m_bgVoice.m_active, loop);
    return 0;
}

void CTessera::StopBackgroundVoice() {
    m_state.display.bgVoice = -1;
    m_bgVoice.Stop();
}

// Pauses the background voice while a character voice plays and restarts it looping afterwards,
// unless muted; with no background voice recorded it does nothing.
void CTessera::UpdateBackgroundVoicePause() {
    if (m_state.display.bgVoice == -1 || m_state.stage == kConfigStage) return;
    if (m_voice.IsPlaying()) {
        if (m_bgVoice.IsPlaying()) m_bgVoice.Stop();
    } else if (!m_bgVoice.IsPlaying() && !Muted(*this, kSoundBgVoice)) {
        m_bgVoice.PlayLoop();
    }
}
