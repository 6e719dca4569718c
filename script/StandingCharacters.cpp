// The six standing-character slots: placing and clearing pictures, moves and the timed changes
// that finish them, and the decoration pictures of the slots.
#include <algorithm>

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"
#include "script/SysFlag.h"

namespace {

constexpr int32_t kDefaultMoveFrames = 30;
constexpr int32_t kFlagShake = 1;
constexpr int32_t kFlagAura = 2;

// Takes the slot out of the drawing order: the entries after it move up, the last becomes -1.
void RemoveFromDrawOrder(int32_t (&order)[GameState::kPositions], int slot) {
    // std::remove drops every copy of the slot and shifts the later entries up in their order, and
    // the tail is refilled with -1; removing 0 from {2,0,5,-1,-1,-1} gives {2,5,-1,-1,-1,-1}.
    auto end = std::remove(std::begin(order), std::end(order), slot);
    std::fill(end, std::end(order), -1);
}

}  // namespace

// Matches on positionKey, so during a move a picture is found by the place it started from until
// UpdateStandingCharacters commits the target; -1 when no used slot matches.
int CTessera::FindStandingSlot(int32_t key) const {
    for (int i = 0; i < GameState::kPositions; ++i) {
        if (m_standing[i].used && m_standing[i].positionKey == key) return i;
    }
    return -1;
}

// The slot is chosen in two passes: first a used slot whose display charaId equals key, which
// MoveStanding sets to the destination at once, then the first unused slot; with neither, the
// script error is shown.
bool CTessera::SetKG(int32_t kg, int32_t key, int32_t flags) {
    int slot = -1;
    for (int i = 0; i < GameState::kPositions && slot < 0; ++i) {
        if (m_standing[i].used && m_state.display.charaId[i] == key) slot = i;
    }
    for (int i = 0; i < GameState::kPositions && slot < 0; ++i) {
        if (!m_standing[i].used) slot = i;
    }
    if (slot < 0) {
        ShowScriptError(
            "SetKG Error\n指定位置にKGが見つからないか、KGがいっぱいです\nKGNo: %d\nPos: %d"_sj, kg,
            key);
        return false;
    }
    StandingImageSlot& s = m_standing[slot];
    // Replacing a picture also drops any pending move, picture change and motion of the slot.
    if (s.used) {
        m_state.display.kgNo[slot] = -1;
        s.used = 0;
    }
    // Also a slot that is not used: a restored drawing order must not list it twice.
    RemoveFromDrawOrder(m_state.display.drawOrder, slot);

    m_state.display.kgNo[slot] = kg;
    m_state.display.charaId[slot] = key;
    m_state.display.kgFlags[slot] = flags;
    s.used = 1;
    s.kgNo = kg;
    s.positionKey = key;
    s.shake = (flags & kFlagShake) != 0;
    s.aura = (flags & kFlagAura) != 0;
    s.pendingKg = -1;
    s.targetKey = -1;
    s.motion = kMotionNone;
    s.cgKind = kg >= 0 && kg < kCgTableSize ? m_cgTable[kg].kind : 0;
    s.decoration.id = -1;
    // The aura phase starts at the current frame, so DrawStanding's overlay begins at phase 0.
    if (s.aura) {
        s.auraStart = m_frameCount;
        s.auraPeriod = StandingImageSlot::kAuraPeriod;
    }
    // The slot goes into the first free entry of the drawing order, after all others, so it is
    // drawn on top of them.
    int32_t* free =
        std::find(std::begin(m_state.display.drawOrder), std::end(m_state.display.drawOrder), -1);
    if (free != std::end(m_state.display.drawOrder)) *free = slot;
    return true;
}

void CTessera::ClearKG(int slot) {
    if (slot < 0 || slot >= GameState::kPositions) return;
    StandingImageSlot& s = m_standing[slot];
    m_state.display.kgNo[slot] = -1;
    m_state.display.charaId[slot] = -1;
    s.used = 0;
    s.positionKey = -1;
    s.motion = kMotionNone;
    s.shake = 0;
    s.aura = 0;
    s.decoration.id = -1;
    RemoveFromDrawOrder(m_state.display.drawOrder, slot);
}

void CTessera::ClearAllStanding() {
    for (int i = 0; i < GameState::kPositions; ++i) ClearKG(i);
}

// Fails when no used slot has `key` as its positionKey.
bool CTessera::MoveStanding(int32_t key, int32_t target, int32_t kg) {
    const int slot = FindStandingSlot(key);
    if (slot < 0) {
        ShowSystemError("指定位置には立ちキャラがありません"_sj);
        return false;
    }
    StandingImageSlot& s = m_standing[slot];
    // A move still running jumps to its end.
    if (s.targetKey != -1) s.positionKey = s.targetKey;
    s.targetKey = target;
    // pendingKg stays -1 when the picture does not change; the display picture number changes at
    // once, while s.kgNo takes the new picture only when UpdateStandingCharacters ends the move.
    s.pendingKg = kg == m_state.display.kgNo[slot] ? -1 : kg;
    s.moveStart = m_frameCount;
    s.moveEnd = m_frameCount + static_cast<uint32_t>(GetCharaMoveFrames());
    // The curve goes to InterpolateMove: 0 is linear, 1 covers three quarters of the way in the
    // first half.
    s.moveCurve = SPTGetFlagValue(SysFlag::MoveStyle);
    if (kg != -1) m_state.display.kgNo[slot] = kg;
    m_state.display.charaId[slot] = target;
    return true;
}

// True until UpdateStandingCharacters clears targetKey after moveEnd has passed.
bool CTessera::IsStandingMoving() const {
    return std::any_of(std::begin(m_standing), std::end(m_standing),
                       [](const StandingImageSlot& s) { return s.used && s.targetKey != -1; });
}

int CTessera::GetCharaMoveFrames() {
    int frames = kDefaultMoveFrames;
    // Milliseconds become frames at 60 per second, at least 1: 500 ms gives 30 frames, 10 ms gives
    // 0 and so 1.
    const int32_t ms = SPTGetFlagValue(SysFlag::CharaMoveMs);
    if (ms != 0) {
        frames = static_cast<int>(std::max<int64_t>(int64_t{ms} * 60 / 1000, 1));
        // The flag is reset, so the time applies to the next move only.
        SPTSetFlagValue(SysFlag::CharaMoveMs, 0);
    }
    return SkipScaledFrames(frames);
}

int CTessera::SkipScaledFrames(int frames) const {
    // Shortened to a quarter, at least 1: 30 frames become 7, 3 become 1.
    const bool shortened = m_sysData.fastEffects || (m_run.skipMode && m_sysData.fastEffectsInSkip);
    return shortened ? std::max(frames / 4, 1) : frames;
}

void CTessera::UpdateStandingCharacters() {
    bool clear[GameState::kPositions] = {};
    for (int i = 0; i < GameState::kPositions; ++i) {
        StandingImageSlot& s = m_standing[i];
        // Only slots whose move has ended (moveEnd not after the current frame) are finished.
        if (!s.used || s.moveEnd > m_frameCount) continue;
        // A fall or fade-out ends by clearing the slot; the slots are collected here and cleared
        // after the scan.
        if (s.motion == kMotionFall || s.motion == kMotionFadeOut) {
            clear[i] = true;
            continue;
        }
        if (s.pendingKg != -1) s.kgNo = s.pendingKg;
        if (s.targetKey != -1) s.positionKey = s.targetKey;
        s.pendingKg = -1;
        s.targetKey = -1;
        s.motion = kMotionNone;
    }
    for (int i = 0; i < GameState::kPositions; ++i) {
        if (clear[i]) ClearKG(i);
    }
}

// Loads the decoration's texture into slot kFirstDecorationSlot + position, which DrawStanding
// reads for that position; false for a position out of range or an id with no record.
bool CTessera::LoadDecorationTexture(int position, int32_t id) {
    if (position < 0 || position >= GameState::kPositions) return false;
    const DecorationRecord* record = m_decorations.Find(id);
    if (!record) return false;
    return LoadChip(record->texture, kFirstDecorationSlot + position, "kgdeco.fpk");
}
