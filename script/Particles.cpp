// The two particle overlays: petals falling over the whole screen, and star sparkles flashing
// in a band above one standing position. Both record themselves in game flags 48 and 49 so that
// a loaded game starts them again.
#include "core/CTessera.h"
#include "engine/Random.h"
#include "script/SysFlag.h"

namespace {

// Within a cycle the animation frame is (elapsed % 25) / 5, giving 0 to 4 with each shown for 5
// frames, and each whole cycle moves the petal by the row's offset[0] once. For example, 57
// elapsed frames give cycle 2 and frame 1.
constexpr uint32_t kPetalCycle = 25;  // frames; five animation frames of 5
// An idle emitter spawns when RandomLow16() % 100 is 0 to 20, which is a chance of roughly 21 in
// 100 on each frame.
constexpr int32_t kPetalSpawnPercent = 21;
// Star sprites use a 38 by 38 source. UpdateStarEffect subtracts half of this, 19, so a star is
// centred on the point it picks in the band.
constexpr int32_t kStarSize = 38;
// The fade-in runs from spawn until 40 frames later. The fade-out then runs from frame 40 to frame
// 60, so it lasts 20 frames.
constexpr uint32_t kStarFadeIn = 40;
constexpr uint32_t kStarShown = 60;
constexpr int kBlendAdditive = 1;

// Index f of source is the picture for animation frame f. The offset array follows the layout
// given in its own comment.
struct PetalRow {
    RECT source[5];
    POINT offset[5];  // [0] the drift per cycle, [1..4] added in frames 1-4 of a cycle
};

// By layer, then variant.
constexpr PetalRow kPetalRows[2][3] = {
    {{{{0, 56, 20, 68}, {20, 56, 40, 68}, {40, 56, 60, 68}, {60, 56, 80, 68}, {80, 56, 100, 68}},
      {{0, 23}, {-8, 5}, {-22, 5}, {-6, 16}, {10, 16}}},
     {{{0, 68, 12, 86}, {12, 68, 24, 86}, {24, 68, 36, 86}, {36, 68, 48, 86}, {48, 68, 60, 86}},
      {{-23, 53}, {-6, 12}, {-9, 26}, {-13, 38}, {-20, 45}}},
     {{{0, 124, 15, 143},
       {15, 124, 30, 143},
       {30, 124, 45, 143},
       {45, 124, 60, 143},
       {60, 124, 75, 143}},
      {{55, 44}, {13, 9}, {24, 19}, {29, 30}, {36, 43}}}},
    {{{{0, 0, 40, 21}, {40, 0, 80, 21}, {80, 0, 120, 21}, {120, 0, 160, 21}, {160, 0, 200, 21}},
      {{0, 46}, {-25, 14}, {-62, 15}, {-16, 30}, {24, 30}}},
     {{{0, 21, 27, 56}, {27, 21, 54, 56}, {54, 21, 81, 56}, {81, 21, 108, 56}, {108, 21, 135, 56}},
      {{-73, 139}, {-11, 33}, {-19, 66}, {-35, 90}, {-56, 114}}},
     {{{0, 86, 30, 124},
       {30, 86, 60, 124},
       {60, 86, 90, 124},
       {90, 86, 120, 124},
       {120, 86, 150, 124}},
      {{87, 107}, {27, 18}, {48, 39}, {58, 61}, {72, 87}}}},
};

// Masking keeps only the low 16 bits, so the result is 0 to 65535 and is never negative. Every %
// taken on it is therefore non-negative.
int32_t RandomLow16() {
    return static_cast<int32_t>(Random() & 0xFFFFu);
}

// Any layer other than 1 maps to table row 0, and any variant outside 0 to 2 maps to 0, so the
// table index is always in range.
const PetalRow& RowOf(const PetalEmitter& emitter) {
    const int layer = emitter.layer == 1 ? 1 : 0;
    const int variant = emitter.variant >= 0 && emitter.variant < 3 ? emitter.variant : 0;
    return kPetalRows[layer][variant];
}

// Star bands: x0 by standing position; x1 = x0 + 300.
int32_t StarBandLeft(int position) {
    // Positions not listed give -150. StartStarEffect turns that into a band of zero width, and
    // UpdateStarEffect then spawns nothing.
    switch (position) {
        case 0:
            return 170;
        case 1:
            return 490;
        case 2:
            return 810;
        case 5:
            return 330;
        case 6:
            return 650;
        default:
            return -150;
    }
}

}  // namespace

// The first call resets every emitter and assigns layers: group 0 draws on layer 1 and group 1 on
// layer 0. Each call then frees the sprites and records the overlay flags. The variant argument
// only goes into the parameter flag, because each petal picks its own variant at random. The
// effect is switched on even when the chip fails to load.
bool CTessera::StartPetals(int variant) {
    if (!m_petalsSetUp) {
        for (int group = 0; group < 2; ++group) {
            for (PetalEmitter& emitter : m_petals[group]) {
                emitter = PetalEmitter();
                emitter.layer = group == 0 ? 1 : 0;
            }
        }
        m_petalsSetUp = true;
    }
    for (auto& group : m_petals) {
        for (PetalEmitter& emitter : group) {
            ReleaseSprite(emitter.sprite, emitter.layer);
            emitter.inUse = 0;
        }
    }
    SPTSetFlagValue(SysFlag::OverlayEffect, kOverlayPetals);
    SPTSetFlagValue(SysFlag::OverlayEffectParam, variant);
    const bool loaded = LoadChip("hanachip.kg", kPetalSlot, nullptr);
    m_petalEffectOn = true;
    return loaded;
}

// Group 1, which is layer 0, is processed before group 0 on each frame.
void CTessera::UpdatePetals() {
    const uint32_t now = m_frameCount;
    for (int group : {1, 0}) {
        for (PetalEmitter& emitter : m_petals[group]) {
            if (!emitter.inUse) {
                if (RandomLow16() % 100 >= kPetalSpawnPercent) continue;
                // Variant and start column are drawn before the sprite is allocated. When no
                // sprite is free, the emitter stays idle and both are drawn again on a later
                // frame.
                emitter.variant = RandomLow16() % 3;
                // Start columns are 0 to 1279.
                emitter.startX = RandomLow16() % 1280;
                emitter.startY = 0;
                emitter.sprite = AllocSprite(emitter.layer, 0);
                if (emitter.sprite < 0) continue;
                emitter.inUse = 1;
                emitter.startFrame = now;
                const PetalRow& row = RowOf(emitter);
                emitter.driftX = row.offset[0].x;
                emitter.driftY = row.offset[0].y;
                // On its spawn frame a petal shows frame 0 at the top edge without any drift.
                SetSprite(emitter.layer, emitter.sprite, emitter.texture, emitter.startX, 0,
                          &row.source[0]);
                continue;
            }
            // An emitter whose start frame is still ahead of the counter is left as it is.
            if (now < emitter.startFrame) continue;
            const uint32_t e = now - emitter.startFrame;
            const int32_t cycle = static_cast<int32_t>(e / kPetalCycle);
            const int f = static_cast<int>((e % kPetalCycle) / 5);
            const PetalRow& row = RowOf(emitter);
            // For layer 1, variant 0 the drift is (0, 46). With 57 elapsed frames, cycle 2 and
            // frame 1 give x = startX - 25 and y = 92 + 14 = 106.
            int32_t x = emitter.startX + emitter.driftX * cycle;
            int32_t y = emitter.startY + emitter.driftY * cycle;
            if (f > 0) {
                x += row.offset[f].x;
                y += row.offset[f].y;
            }
            // The unsigned casts turn negative coordinates into huge values. A petal is therefore
            // drawn only while x is in 0 to 1280 and y is in 0 to 720, and it is freed once it
            // leaves that area.
            if (static_cast<uint32_t>(x) <= 1280 && static_cast<uint32_t>(y) <= 720) {
                SetSprite(emitter.layer, emitter.sprite, emitter.texture, x, y, &row.source[f]);
            } else {
                ReleaseSprite(emitter.sprite, emitter.layer);
                emitter.inUse = 0;
            }
        }
    }
}

void CTessera::StopPetals() {
    // Waiting for the renderer comes before the sprites and the petal texture are freed. Only the
    // effect flag is reset; the parameter flag keeps its value.
    WaitRenderIdle();
    for (auto& group : m_petals) {
        for (PetalEmitter& emitter : group) {
            ReleaseSprite(emitter.sprite, emitter.layer);
            emitter.inUse = 0;
        }
    }
    m_textures[kPetalSlot].Release();
    SPTSetFlagValue(SysFlag::OverlayEffect, kOverlayNone);
    m_petalEffectOn = false;
}

void CTessera::StartStarEffect(int position) {
    const int32_t x0 = StarBandLeft(position);
    // The band runs from the top of the screen to screenHeight. For an unlisted position both
    // edges are -150, so its width is 0.
    m_starBand = {x0, 0, x0 == -150 ? -150 : x0 + 300, m_settings.screenHeight};
    const uint32_t now = m_frameCount;
    for (StarParticle& star : m_stars) {
        // A second start would otherwise leave the sprites of the first behind.
        if (star.spriteUsed) FreeSprite(star.sprite, 1);
        star = StarParticle();
        // Start times are spread over the next 0 to 59 frames so the stars do not all flash
        // together.
        star.t0 = now + static_cast<uint32_t>(RandomLow16() % 60);
    }
    LoadChip("star.kg", kStarSlot, nullptr);
    m_starEffectOn = true;
    SPTSetFlagValue(SysFlag::OverlayEffect, kOverlayStars);
    SPTSetFlagValue(SysFlag::OverlayEffectParam, position);
}

// Each star cycles through three states: 0 waits for t0, 1 fades in until t1, and any other value
// fades out until t2.
void CTessera::UpdateStarEffect() {
    const RECT& band = m_starBand;
    const int32_t width = band.right - band.left;
    const int32_t height = band.bottom - band.top;
    if (width <= 0 || height <= 0) return;
    const uint32_t now = m_frameCount;
    const RECT source = {0, 0, kStarSize, kStarSize};
    for (StarParticle& star : m_stars) {
        switch (star.state) {
            case 0: {
                if (now < star.t0) break;
                const int slot = AllocSprite(1, 0);
                if (slot < 0) break;
                // For position 0 the band is 170 to 470, so x is 151 plus 0 to 299, which is 151
                // to 450. The 38-pixel star is then centred on 170 to 469.
                star.x = band.left - 19 + RandomLow16() % width;
                star.y = band.top - 19 + RandomLow16() % height;
                star.t0 = now;
                star.t1 = now + kStarFadeIn;
                star.t2 = now + kStarShown;
                star.state = 1;
                star.sprite = slot;
                star.spriteUsed = true;
                SetSprite(1, slot, kStarSlot, star.x, star.y, &source);
                SpriteSlot* sprite = GetSprite(1, slot);
                sprite->blend = kBlendAdditive;
                sprite->alphaFrom = 0;
                sprite->alphaTo = 255;
                // The sprite animates its own alpha from 0 to 255 between t0 and t1, so later
                // frames only need to watch the times.
                sprite->startFrame = star.t0;
                sprite->endFrame = star.t1;
                sprite->animFlags = kSpriteAnimAlpha;
                break;
            }
            case 1:
                if (now <= star.t1) break;
                // If the sprite can no longer be found, the star still moves to the fade-out state
                // and is freed after t2.
                if (SpriteSlot* sprite = GetSprite(1, star.sprite)) {
                    sprite->alphaFrom = 255;
                    sprite->alphaTo = 0;
                    sprite->startFrame = star.t1;
                    sprite->endFrame = star.t2;
                }
                star.state = 2;
                break;
            default:
                if (now <= star.t2) break;
                star.state = 0;
                // After the fade-out ends, the sprite is freed and the next flash is scheduled 0
                // to 59 frames later.
                star.t0 = now + static_cast<uint32_t>(RandomLow16() % 60);
                ReleaseSprite(star.sprite, 1);
                star.spriteUsed = false;
                break;
        }
    }
}

// Sprites are freed before the wait for the renderer. The star texture is released only after that
// wait.
void CTessera::StopStarEffect() {
    m_starEffectOn = false;
    for (StarParticle& star : m_stars) {
        if (star.spriteUsed) FreeSprite(star.sprite, 1);
        star = StarParticle();
    }
    SPTSetFlagValue(SysFlag::OverlayEffect, kOverlayNone);
    WaitRenderIdle();
    m_textures[kStarSlot].Release();
}
