// Screen effects and transitions: at most one runs at a time, as a set of sprites plus the record
// of its type and frame range. Most animate through their sprites alone; the rest are stepped by
// UpdateEffect once per tick.
#include <algorithm>

#include "core/CTessera.h"
#include "engine/Random.h"
#include "script/GameKeys.h"
#include "script/SysFlag.h"

namespace {

// Surface that holds the copy of the background for the scene slide; EndEffect releases it.
constexpr int kSlideSurface = 2;
// Surface that the scene slide copies from.
constexpr int kBackgroundSurface = 0;
// Frames given to overlays that have no end of their own; only EndEffect or skipping stops them.
constexpr uint32_t kLongRunning = 60000;
// Frames by which the iris effect's end is pushed past the current frame on every update, so it
// never ends by time.
constexpr uint32_t kHeldExtension = 1000;
constexpr int kBlendAdditive = 1;
constexpr int kBlendSubtractive = 2;

// Keeps only the low 16 bits, so the result is never negative and % gives a non-negative
// remainder.
int32_t RandomLow16() {
    return static_cast<int32_t>(Random() & 0xFFFFu);
}

// A rectangle as position and size.
struct Box {
    int32_t x, y, w, h;
};

Box BoxOf(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

bool CTessera::IsSkipping() const {
    // Fast effects always skip; the skip-time setting skips only while skip mode is on or the skip
    // key is held.
    if (m_sysData.fastEffects) return true;
    return m_sysData.fastEffectsInSkip && (m_run.skipMode || IsKeyDown(GameKey::Skip));
}

uint32_t CTessera::GetEffectFrames(int defaultFrames) {
    // A nonzero override, in milliseconds, is used for one effect only and then cleared.
    const int32_t ms = SPTGetFlagValue(SysFlag::EffectMsOverride);
    if (ms == 0) return static_cast<uint32_t>(defaultFrames);
    SPTSetFlagValue(SysFlag::EffectMsOverride, 0);
    // Converted at 60 frames per second through 64 bits so the product cannot overflow: 500 ms
    // gives 30 frames, and 10 ms gives 0, which is raised to 1.
    const uint64_t frames = static_cast<uint64_t>(static_cast<uint32_t>(ms)) * 60 / 1000;
    return std::max<uint32_t>(1, static_cast<uint32_t>(frames));
}

void CTessera::BeginEffect(int type, int frames) {
    EffectState& e = m_effect;
    e.active = true;
    e.type = type;
    e.startFrame = m_frameCount;
    e.endFrame = m_frameCount + static_cast<uint32_t>(frames);
    std::fill(std::begin(e.params), std::end(e.params), 0);
    std::fill(std::begin(e.sprites), std::end(e.sprites), -1);
    // Layer 0 here; Begin sets the effect's own layer after this call.
    e.layer = 0;
    m_state.display.bgOffset[0] = m_state.display.bgOffset[1] = 0;
}

void CTessera::EndEffect() {
    // The star and petal overlays are stopped even when no effect record is active.
    if (m_starEffectOn) StopStarEffect();
    if (m_petalEffectOn) StopPetals();
    EffectState& e = m_effect;
    if (!e.active) return;
    e.active = false;
    // Waits for the render thread before releasing textures it may still be drawing from.
    WaitRenderIdle();
    m_textures[kEffectPictureSlot].Release();
    m_textures[kEffectRuleSlot].Release();
    for (int32_t& sprite : e.sprites) {
        // Slots of -1, left by a full layer, are skipped.
        if (sprite >= 0 && sprite < kSpriteSlotCount) FreeSprite(sprite, e.layer);
        sprite = -1;
    }
    e.layer = 1;
    m_state.display.bgOffset[0] = m_state.display.bgOffset[1] = 0;
    m_spriteTop.used = 0;
    SPTSetFlagValue(SysFlag::OverlayEffect, kOverlayNone);
    m_surfaces[kSlideSurface].Release();
}

void CTessera::StopPersistentEffect() {
    EndEffect();
    // Sets the flag again because EndEffect clears it only when an effect was active.
    SPTSetFlagValue(SysFlag::OverlayEffect, kOverlayNone);
}

void CTessera::ReapplyPersistentEffect() {
    const int32_t param = m_advLocal.overlayParam;
    switch (m_advLocal.overlayKind) {
        case kOverlayStars:
            StartStarEffect(param);
            break;
        case kOverlayWave:
            StartWaveOverlay(param);
            break;
        case kOverlayPetals:
            StartPetals(param);
            break;
        case kOverlaySpecial:
            // Unpacks the value that StartSpecialOverlay stores: the number in the low 16 bits and
            // the period in the high 16.
            StartSpecialOverlay(param & 0xFFFF, param >> 16);
            break;
        default:
            break;
    }
    // Reloads the picture insert when a slot was recorded for it.
    if (m_state.display.kgSlot14 != -1) LoadKG(m_state.display.kgSlot14, kPictureInsertSlot);
}

// ---- Sprites of the running effect --------------------------------------------------------

namespace {

// Takes a free slot of the effect's layer as effect sprite k and shows the picture's source
// rectangle at its place in the box; the slot, or -1 when the layer is full.
int EffectSprite(CTessera& game, int k, int texture, const Box& at, const RECT& source) {
    EffectState& e = game.m_effect;
    const int slot = game.AllocSprite(e.layer, 0);
    // The slot is stored even when it is -1, so EndEffect later skips it.
    e.sprites[k] = slot;
    if (slot < 0) return -1;
    game.SetSprite(e.layer, slot, texture, at.x, at.y, &source);
    SpriteSlot* sprite = game.GetSprite(e.layer, slot);
    // From and to values match, so the sprite stands still until an Animate call sets flags; its
    // frame range is the effect's unless the caller changes it.
    sprite->widthFrom = sprite->widthTo = at.w;
    sprite->heightFrom = sprite->heightTo = at.h;
    sprite->xTo = at.x;
    sprite->yTo = at.y;
    sprite->sourceTo = source;
    sprite->alphaTo = 255;
    sprite->startFrame = e.startFrame;
    sprite->endFrame = e.endFrame;
    return slot;
}

// Moves the sprite from one box to another over its frames.
void AnimateBox(SpriteSlot* sprite, const Box& to) {
    sprite->xTo = to.x;
    sprite->yTo = to.y;
    sprite->widthTo = to.w;
    sprite->heightTo = to.h;
    // Only the targets are set; the start values are the ones EffectSprite gave.
    sprite->animFlags |= kSpriteAnimX | kSpriteAnimY | kSpriteAnimWidth | kSpriteAnimHeight;
}

void AnimateAlpha(SpriteSlot* sprite, int32_t from, int32_t to) {
    sprite->alphaFrom = from;
    sprite->alphaTo = to;
    sprite->animFlags |= kSpriteAnimAlpha;
}

// A piece of the capture shown where it lies, then moving to another piece of it.
void AnimatePiece(SpriteSlot* sprite, const RECT& to) {
    AnimateBox(sprite, BoxOf(to));
    // The source rectangle moves with the box, so the sprite keeps showing the part of the capture
    // that lies under it.
    sprite->sourceTo = to;
    sprite->animFlags |= kSpriteAnimSource;
}

}  // namespace

// The first sprite of the effect, or null when it has none.
static SpriteSlot* FirstEffectSprite(CTessera& game) {
    return game.GetSprite(game.m_effect.layer, game.m_effect.sprites[0]);
}

void CTessera::UpdateEffect() {
    EffectState& e = m_effect;
    // The background offset is worked out again on each tick; only the slide and the shake set it.
    m_state.display.bgOffset[0] = m_state.display.bgOffset[1] = 0;
    // Ends on the first tick after endFrame, or at once while skipping.
    if (e.endFrame < m_frameCount || IsSkipping()) {
        EndEffect();
        return;
    }
    const uint32_t t = m_frameCount - e.startFrame;
    // At least 1 so the divisions below never divide by zero.
    const uint32_t d = std::max<uint32_t>(1, e.endFrame - e.startFrame);
    SpriteSlot* sprite = FirstEffectSprite(*this);
    const int32_t screenW = m_settings.screenWidth;
    const int32_t screenH = m_settings.screenHeight;
    switch (e.type) {
        case kEffectCrossFade:
            // Fades from 256 to 0 over the duration: d 18 and t 9 give 128.
            if (sprite) sprite->alphaFrom = static_cast<int32_t>(256 - t * 256 / d);
            break;
        case kEffectWave:
            // Steps 64 pixels left per frame and wraps every 20 frames, scrolling the 2560-wide
            // wave sprite.
            if (sprite) sprite->xFrom = -static_cast<int32_t>(t % 20) * 64;
            break;
        case kEffectSceneSlide: {
            const int32_t direction = e.params[0];
            // Directions 0 and 1 move vertically over the screen height; the others move
            // horizontally over the width.
            const uint32_t extent = static_cast<uint32_t>(direction < 2 ? screenH : screenW);
            // Example: height 720, d 120 and t 60 give p 360; for direction 0 the old scene sits
            // 360 pixels down and the new background at -360, and both finish their travel at the
            // end.
            const int32_t p = static_cast<int32_t>(extent * t / d);
            int32_t* offset = m_state.display.bgOffset;
            int32_t spriteX = 0, spriteY = 0;
            switch (direction) {
                case 0:
                    spriteY = p;
                    offset[1] = p - screenH;
                    break;
                case 1:
                    spriteY = -p;
                    offset[1] = screenH - p;
                    break;
                case 2:
                    spriteX = p;
                    offset[0] = p - screenW;
                    break;
                default:
                    spriteX = -p;
                    offset[0] = screenW - p;
                    break;
            }
            if (sprite) {
                sprite->xFrom = spriteX;
                sprite->yFrom = spriteY;
            }
            break;
        }
        case kEffectShake: {
            // The amplitude starts at 8 and falls to 1; at a = 8 the offsets range from -4 to 3.
            const int32_t a = std::max<int32_t>(1, static_cast<int32_t>(256 - t * 256 / d) >> 5);
            const int32_t variant = e.params[0];
            // Variant 0 shakes both axes, 1 shakes only vertically and 2 only horizontally.
            if (variant == 0 || variant == 2)
                m_state.display.bgOffset[0] = RandomLow16() % a - a / 2;
            if (variant == 0 || variant == 1)
                m_state.display.bgOffset[1] = RandomLow16() % a - a / 2;
            break;
        }
        case kEffectWhiteFlash:
            // After the 10-frame fade-in set by StartWhiteFlash, the top sprite fades out from 255
            // to 0 over the rest of the effect.
            if (t >= 10) {
                m_spriteTop.startFrame = e.startFrame + 10;
                m_spriteTop.endFrame = e.endFrame;
                AnimateAlpha(&m_spriteTop, 255, 0);
            }
            break;
        case kEffectIris:
            e.endFrame = m_frameCount + kHeldExtension;
            break;
        case kEffectSpecialOverlay: {
            // A negative period, like 0, leaves the overlay opaque.
            const int32_t period = e.params[1];
            if (sprite && period > 0) {
                const auto cycle = static_cast<uint32_t>(period);
                // Alpha rises from 0 to 254 once per period: period 60 and t 90 give 30 * 255 / 60
                // = 127.
                sprite->alphaFrom = static_cast<int32_t>((t % cycle) * 255 / cycle);
            }
            break;
        }
        case kEffectTremor: {
            const int32_t a = static_cast<int32_t>(256 - t * 256 / d);
            // The jitter width shrinks from 8 to 1 while alpha drops from 256; with m = 8 the
            // offsets run from -4 to 3, and with m = 1 they are always -4.
            int32_t m = a >> 5;
            if (m == 0) m = 1;
            if (sprite) {
                sprite->xFrom = RandomLow16() % m - 4;
                sprite->alphaFrom = a;
                sprite->yFrom = RandomLow16() % m - 4;
            }
            break;
        }
        default:
            break;
    }
}

// ---- Start functions ------------------------------------------------------------------------

namespace {

RECT ScreenRect(const CTessera& game) {
    return {0, 0, game.m_settings.screenWidth, game.m_settings.screenHeight};
}

// Ends what runs, then begins the effect in its sprite layer.
void Begin(CTessera& game, int type, uint32_t frames, int layer) {
    // The running effect's sprites are freed in their own layer before BeginEffect clears the
    // record.
    game.EndEffect();
    game.BeginEffect(type, static_cast<int>(frames));
    // Sprites made after this call go into the given layer.
    game.m_effect.layer = layer;
}

// The capture of the last frame as one sprite over the whole screen.
SpriteSlot* CaptureSprite(CTessera& game, int k, int slot) {
    const RECT screen = ScreenRect(game);
    const int s = EffectSprite(game, k, slot, BoxOf(screen), screen);
    return game.GetSprite(game.m_effect.layer, s);
}

// A picture sprite growing from the screen size to `percent` % around the centre while it
// fades from `alpha` to 0.
void ZoomSprite(CTessera& game, int k, int slot, int percent, int alpha, int blend) {
    SpriteSlot* sprite = CaptureSprite(game, k, slot);
    // Does nothing when the layer has no free slot.
    if (!sprite) return;
    const int32_t w = game.m_settings.screenWidth, h = game.m_settings.screenHeight;
    // Example: 1280 x 720 at 200 % gives a 2560 x 1440 box at (-640, -360).
    const int32_t nw = w * percent / 100, nh = h * percent / 100;
    AnimateBox(sprite, {(w - nw) / 2, (h - nh) / 2, nw, nh});
    AnimateAlpha(sprite, alpha, 0);
    sprite->blend = blend;
}

// Slot 31 as a 256 x 256 white render target.
void CreateWhitePicture(CTessera& game) {
    // The render thread must be idle before the slot's texture is released and created again.
    game.WaitRenderIdle();
    CDD9Texture& texture = game.m_textures[kEffectPictureSlot];
    texture.Release();
    if (!texture.Create(&game.m_d3d, 256, 256, false, true, D3DFMT_X8R8G8B8)) return;
    CDD9Surface surface;
    if (texture.GetSurface(surface)) surface.Fill(0xFFFFFFFFu, 0);
    surface.Detach();
}

RECT WholePicture(const CDD9Texture& texture) {
    // The logical size is used when either logical dimension is set; otherwise the texture size is
    // used.
    const bool logical = texture.m_logicalWidth != 0 || texture.m_logicalHeight != 0;
    return {0, 0, logical ? texture.m_logicalWidth : texture.m_width,
            logical ? texture.m_logicalHeight : texture.m_height};
}

}  // namespace

void CTessera::StartCrossFade(int32_t cg) {
    Begin(*this, kEffectCrossFade, GetEffectFrames(18), 1);
    CaptureScreen(kEffectCaptureSlot);
    // Starts at 256, which UpdateEffect lowers on each tick.
    if (SpriteSlot* sprite = CaptureSprite(*this, 0, kEffectCaptureSlot)) sprite->alphaFrom = 256;
    // The new background shows under the fading capture.
    m_displayDelta.pendingBg = cg;
}

void CTessera::StartMaskTransition(int mask, int32_t cg) {
    Begin(*this, kEffectMaskTransition, GetEffectFrames(60), 1);
    CQnString name;
    // Example: mask 3 loads "Mask03.KG" into the rule slot, which masks the capture as its alpha
    // falls.
    LoadChip(name.Format("Mask%02d.KG", mask).GetString(), kEffectRuleSlot, nullptr);
    CaptureScreen(kEffectCaptureSlot);
    if (SpriteSlot* sprite = CaptureSprite(*this, 0, kEffectCaptureSlot)) {
        sprite->texture2 = kEffectRuleSlot;
        sprite->animFlags |= kSpriteMasked;
        AnimateAlpha(sprite, 255, 0);
    }
    m_displayDelta.pendingBg = cg;
}

void CTessera::StartRadialZoom() {
    Begin(*this, kEffectRadialZoom, GetEffectFrames(180), 1);
    CaptureScreen(kEffectCaptureSlot);
    LoadChip("rad2.kg", kEffectPictureSlot, nullptr);
    const RECT source = WholePicture(m_textures[kEffectPictureSlot]);
    struct Turn {
        int32_t angleFrom, angleTo;
        int32_t colorFrom[3], colorTo[3];
    };
    // The first sprite keeps its colour; the second turns grey.
    static constexpr Turn kTurns[] = {{0, 256, {128, 0, 255}, {128, 0, 255}},
                                      {256, 0, {0, 255, 0}, {128, 128, 128}}};
    for (int k = 0; k < 2; ++k) {
        // Both sprites are 1536 pixels square with their pivot at the picture centre, placed at
        // (640, 360).
        const int slot = EffectSprite(*this, k, kEffectPictureSlot, {640, 360, 1536, 1536}, source);
        SpriteSlot* sprite = GetSprite(m_effect.layer, slot);
        if (!sprite) continue;
        const Turn& turn = kTurns[k];
        sprite->endFrame = m_effect.startFrame + 180;  // one turn, whatever the duration
        sprite->blend = kBlendAdditive;
        sprite->alphaFrom = sprite->alphaTo = 255;
        sprite->tintFrom = sprite->tintTo = 255;
        sprite->pivotXFrom = sprite->pivotXTo = (source.right - source.left) / 2;
        sprite->pivotYFrom = sprite->pivotYTo = (source.bottom - source.top) / 2;
        // The two angles run in opposite directions over the 180 frames.
        sprite->angleFrom = turn.angleFrom;
        sprite->angleTo = turn.angleTo;
        sprite->redFrom = turn.colorFrom[0];
        sprite->greenFrom = turn.colorFrom[1];
        sprite->blueFrom = turn.colorFrom[2];
        sprite->redTo = turn.colorTo[0];
        sprite->greenTo = turn.colorTo[1];
        sprite->blueTo = turn.colorTo[2];
        sprite->animFlags |= kSpriteAnimAngle | kSpriteAnimColor;
    }
}

bool CTessera::StartWaveOverlay(int variant) {
    static constexpr const char* kNames[] = {"wav.kg", "wav01.kg", "wav02.kg", "wav03.kg"};
    // A variant outside 0 to 3 returns false without ending the running effect.
    if (variant < 0 || variant > 3) return false;
    // Ending first makes Begin's own EndEffect find nothing active, so it does not release the
    // picture loaded next.
    EndEffect();
    if (!LoadChip(kNames[variant], kEffectPictureSlot, nullptr)) return false;
    Begin(*this, kEffectWave, kLongRunning, 0);
    m_effect.params[0] = variant;
    // The sprite is 2560 pixels wide, leaving room for UpdateEffect's shift of up to 1216 pixels.
    EffectSprite(*this, 0, kEffectPictureSlot, {0, 0, 2560, 720},
                 WholePicture(m_textures[kEffectPictureSlot]));
    // The flag and its parameter let ReapplyPersistentEffect start the overlay again after a load.
    SPTSetFlagValue(SysFlag::OverlayEffect, kOverlayWave);
    SPTSetFlagValue(SysFlag::OverlayEffectParam, variant);
    return true;
}

void CTessera::StartBullet(int n) {
    // Ended before loading for the same reason as in StartWaveOverlay; a failed load leaves no
    // effect running.
    EndEffect();
    if (!LoadChip("bullet.kg", kEffectPictureSlot, nullptr)) return;
    Begin(*this, kEffectBullet, 20, 1);
    BulletDef def;
    // An unknown bullet number keeps the all-zero definition.
    if (n >= 0 && static_cast<size_t>(n) < m_bulletDefs.size())
        def = m_bulletDefs[static_cast<size_t>(n)];
    int32_t* p = m_effect.params;
    p[0] = def.startX, p[1] = def.startY, p[2] = def.startSize;
    p[3] = def.endX, p[4] = def.endY, p[5] = def.endSize;
    const RECT source = WholePicture(m_textures[kEffectPictureSlot]);
    for (int k = 0; k < 4; ++k) {
        const int slot =
            EffectSprite(*this, k, kEffectPictureSlot,
                         {def.startX, def.startY, def.startSize, def.startSize}, source);
        SpriteSlot* sprite = GetSprite(m_effect.layer, slot);
        if (!sprite) continue;
        sprite->blend = kBlendAdditive;
        // Each of the four sprites starts and ends one frame after the one before, making a trail:
        // with start 100 and end 120, sprite 0 runs from 100 to 116 and sprite 3 from 103 to 119.
        sprite->startFrame = m_effect.startFrame + static_cast<uint32_t>(k);
        sprite->endFrame = m_effect.endFrame - 4 + static_cast<uint32_t>(k);
        AnimateBox(sprite, {def.endX, def.endY, def.endSize, def.endSize});
    }
}

void CTessera::StartBlinds(int variant, int32_t cg) {
    const bool rows = variant == 2;
    // Variant 2 cuts 12 rows of 60 pixels and any other variant 20 columns of 64 pixels; least is
    // the strip count plus the strip size, 72 or 84 frames.
    const uint32_t least = rows ? 72 : 84;
    const uint32_t d = std::max(GetEffectFrames(180), least);
    Begin(*this, kEffectBlinds, d, 1);
    m_effect.params[0] = variant;
    CaptureScreen(kEffectCaptureSlot);
    // s is frames per pixel: strip k starts k * s frames late and shrinks for size * s frames, so
    // the last one ends by (count - 1 + size) * s, within d. With d 180 for columns, s is 2 and
    // strip 19 runs from frame 38 to frame 166.
    const uint32_t s = std::max<uint32_t>(1, d / least);
    const int count = rows ? 12 : 20;
    const int32_t size = rows ? 60 : 64;
    const int32_t w = m_settings.screenWidth, h = m_settings.screenHeight;
    for (int k = 0; k < count; ++k) {
        const int32_t a = size * k;
        const RECT from = rows ? RECT{0, a, w, a + size} : RECT{a, 0, a + size, h};
        // Each strip collapses to zero size at its far edge.
        const RECT to = rows ? RECT{0, a + size, w, a + size} : RECT{a + size, 0, a + size, h};
        const int slot = EffectSprite(*this, k, kEffectCaptureSlot, BoxOf(from), from);
        SpriteSlot* sprite = GetSprite(m_effect.layer, slot);
        if (!sprite) continue;
        sprite->startFrame = m_effect.startFrame + static_cast<uint32_t>(k) * s;
        sprite->endFrame = sprite->startFrame + static_cast<uint32_t>(size) * s;
        AnimatePiece(sprite, to);
    }
    m_displayDelta.pendingBg = cg;
}

void CTessera::StartGradientWipe(int direction, int32_t cg) {
    Begin(*this, kEffectGradientWipe, GetEffectFrames(18), 1);
    // Any other direction becomes 0; directions 0 and 1 wipe horizontally, 2 and 3 vertically.
    if (direction < 0 || direction > 3) direction = 0;
    m_effect.params[0] = direction;
    CaptureScreen(kEffectCaptureSlot);
    // Along the axis of the wipe: the covered part [from, to) and its length. The seven strips
    // of 7 pixels lie on the uncovered side of the edge, the nearest one the most opaque; the
    // edge runs from 49 pixels in to the far side, so no strip ever leaves the capture.
    const bool vertical = direction >= 2;
    const bool forward = direction == 0 || direction == 2;  // the covered part shrinks forward
    const int32_t extent = vertical ? m_settings.screenHeight : m_settings.screenWidth;
    const int32_t across = vertical ? m_settings.screenWidth : m_settings.screenHeight;
    constexpr int32_t kStrip = 7, kStrips = 7, kGradient = kStrip * kStrips;
    auto rect = [&](int32_t a0, int32_t a1) {
        return vertical ? RECT{0, a0, across, a1} : RECT{a0, 0, a1, across};
    };
    const RECT mainFrom = forward ? rect(kGradient, extent) : rect(0, extent - kGradient);
    // The main piece shrinks to nothing at the far side going forward, or at 0 going backward.
    const RECT mainTo = forward ? rect(extent, extent) : rect(0, 0);
    if (SpriteSlot* sprite = GetSprite(
            m_effect.layer, EffectSprite(*this, 0, kEffectCaptureSlot, BoxOf(mainFrom), mainFrom)))
        AnimatePiece(sprite, mainTo);
    for (int j = 1; j <= kStrips; ++j) {
        // Going forward, strip 1 lies from 42 to 49, right beside the main piece, and strip 7 from
        // 0 to 7.
        const int32_t from0 =
            forward ? kGradient - kStrip * j : extent - kGradient + kStrip * (j - 1);
        const int32_t to0 = forward ? extent - kStrip * j : kStrip * (j - 1);
        const RECT from = rect(from0, from0 + kStrip);
        const RECT to = rect(to0, to0 + kStrip);
        SpriteSlot* sprite = GetSprite(
            m_effect.layer, EffectSprite(*this, j, kEffectCaptureSlot, BoxOf(from), from));
        if (!sprite) continue;
        AnimatePiece(sprite, to);
        // Each strip keeps a fixed alpha: 224 for strip 1, falling to 32 for strip 7.
        sprite->alphaFrom = sprite->alphaTo = 256 - 32 * j;
    }
    m_displayDelta.pendingBg = cg;
}

void CTessera::StartRays() {
    EndEffect();
    if (!LoadChip("ray.kg", kEffectPictureSlot, nullptr)) return;
    Begin(*this, kEffectRays, GetEffectFrames(120), 1);
    // All rays end 120 frames after the start, whatever the duration.
    const uint32_t end = m_effect.startFrame + 120;
    auto ray = [&](int k, const RECT& source, const Box& from, const Box& to, int32_t alphaFrom,
                   int32_t alphaTo) {
        SpriteSlot* sprite =
            GetSprite(m_effect.layer, EffectSprite(*this, k, kEffectPictureSlot, from, source));
        if (!sprite) return;
        sprite->endFrame = end;
        sprite->blend = kBlendAdditive;
        AnimateBox(sprite, to);
        AnimateAlpha(sprite, alphaFrom, alphaTo);
    };
    // The large ray grows from an empty box at the corner to 1280 pixels square while its alpha
    // rises from 64 to 256.
    ray(0, {0, 0, 256, 256}, {0, 0, 0, 0}, {0, 0, 1280, 1280}, 64, 256);
    const RECT small = {0, 256, 256, 512};
    for (int k = 0; k < 5; ++k) {
        const Box from = {20 + 20 * k, 20 + 20 * k, 0, 0};
        // Sizes grow with k: the first ray of a pair from 12 to 63 pixels, the second from 12 to
        // 50.
        const int32_t first = 64 * k / 5 + 12, second = 48 * k / 5 + 12;
        // Each pair starts as an empty box at (20 + 20k) and grows into two boxes, spaced 144
        // pixels apart per pair along x and 50 along y; effect sprites 1 to 10 hold them.
        ray(1 + 2 * k, small, from, {144 + 144 * k, 50 + 50 * k, first, first}, 80, 80);
        ray(2 + 2 * k, small, from, {168 + 144 * k, 74 + 50 * k, second, second}, 100, 100);
    }
}

void CTessera::StartSceneSlide(int direction, int32_t cg) {
    Begin(*this, kEffectSceneSlide, GetEffectFrames(120), 0);
    m_effect.params[0] = direction;
    // The render thread must be idle before the slide surface is released and created again.
    WaitRenderIdle();
    CDD9Surface& copy = m_surfaces[kSlideSurface];
    copy.Release();
    const RECT screen = ScreenRect(*this);
    if (copy.Create(&m_d3d, screen.right, screen.bottom, D3DFMT_X8R8G8B8, false))
        copy.Blt(0, 0, &m_surfaces[kBackgroundSurface], nullptr);
    const int slot = AllocSprite(m_effect.layer, 0);
    m_effect.sprites[0] = slot;
    if (SpriteSlot* sprite = GetSprite(m_effect.layer, slot)) {
        SetSprite(m_effect.layer, slot, kSlideSurface, 0, 0, &screen);
        // A surface sprite, which UpdateEffect moves out while the new background slides in
        // through bgOffset.
        sprite->kind = kSpriteSurface;
    }
    m_displayDelta.pendingBg = cg;
}

void CTessera::StartShake(int variant) {
    Begin(*this, kEffectShake, GetEffectFrames(60), 1);
    m_effect.params[0] = variant;
    // The capture is taken but no sprite is made; the shake moves the background through bgOffset
    // in UpdateEffect.
    CaptureScreen(kEffectCaptureSlot);
}

void CTessera::StartDarkFlash() {
    Begin(*this, kEffectDarkFlash, GetEffectFrames(30), 1);
    CreateWhitePicture(*this);
    // The white square is stretched over the screen and drawn subtractively, with no animation,
    // for the whole effect.
    if (SpriteSlot* sprite = GetSprite(
            m_effect.layer,
            EffectSprite(*this, 0, kEffectPictureSlot, BoxOf(ScreenRect(*this)), {0, 0, 256, 256})))
        sprite->blend = kBlendSubtractive;
}

void CTessera::StartWhiteFlash() {
    Begin(*this, kEffectWhiteFlash, GetEffectFrames(20), 1);
    CreateWhitePicture(*this);
    SpriteSlot& top = m_spriteTop;
    const RECT source = {0, 0, 256, 256};
    // The top sprite is reset first so that none of its earlier settings remain.
    top = SpriteSlot();
    top.used = 1;
    top.layer = 1;
    top.texture = kEffectPictureSlot;
    top.sourceFrom = top.sourceTo = source;
    top.widthFrom = top.widthTo = m_settings.screenWidth;
    top.heightFrom = top.heightTo = m_settings.screenHeight;
    top.clip = ScreenRect(*this);
    top.startFrame = m_effect.startFrame;
    // The fade-in lasts 10 frames; UpdateEffect then takes over for the fade-out.
    top.endFrame = m_effect.startFrame + 10;
    AnimateAlpha(&top, 0, 255);
}

void CTessera::StartIrisMask(int mode, int shape, int x, int y) {
    // The sprites finish after 60 frames, and UpdateEffect then holds the iris in place until
    // EndEffect.
    Begin(*this, kEffectIris, GetEffectFrames(1060), 0);
    m_effect.params[0] = mode;
    m_effect.params[1] = shape;
    m_effect.params[2] = x;
    m_effect.params[3] = y;
    LoadChip("mask.kg", kEffectPictureSlot, nullptr);
    const RECT circle = shape == 1 ? RECT{256, 0, 512, 256} : RECT{0, 0, 256, 256};
    // Shape 1 uses the second circle of the mask picture; the scale chosen per shape sets how far
    // r reaches.
    const int32_t scale = shape == 0 ? 90 : shape == 1 ? 39 : 128;
    const int32_t w = m_settings.screenWidth, h = m_settings.screenHeight;
    // r is the larger of the point's distances to the far side of 1280 across and 720 down, scaled
    // by 256 / scale: x 640, y 360 and shape 0 give 640 * 256 / 90 = 1820.
    const int32_t r = std::max(x < 640 ? 1280 - x : x, y < 360 ? 720 - y : y) * 256 / scale;
    // Circle, left, right, top and bottom cover: closed (the small circle) and open (the
    // whole screen) for modes 0 and 3; the black screen and the small circle for 1 and 2.
    const RECT big[5] = {{x - r, y - r, x + r, y + r},
                         {x - r, y - r, x - r, y + r},
                         {x + r, y - r, x + r, y + r},
                         {x - r, y - r, x + r, y - r},
                         {x - r, y + r, x + r, y + r}};
    const RECT ring[5] = {{x - 129, y - 129, x + 129, y + 129},
                          {x - r, y - r, x - 128, y + r},
                          {x + 128, y - r, x + r, y + r},
                          {x - r, y - r, x + r, y - 128},
                          {x - r, y + 128, x + r, y + r}};
    const RECT small[5] = {{x - 129, y - 129, x + 129, y + 129},
                           {0, 0, x - 128, h},
                           {x + 128, 0, w, h},
                           {0, 0, w, y - 128},
                           {0, y + 128, w, h}};
    const RECT black[5] = {
        {x, y, x, y}, {0, 0, x + 1, h}, {x - 1, 0, w, h}, {0, 0, w, y + 1}, {0, y - 1, w, h}};
    const RECT* from = big;
    const RECT* to = ring;
    if (mode == 3) from = ring, to = big;
    if (mode == 1) from = small, to = black;
    if (mode == 2) from = black, to = small;
    for (int k = 0; k < 5; ++k) {
        // Sprite 0 shows the circle, and the four covers stretch an 8 x 8 piece of the mask
        // picture.
        const RECT source = k == 0 ? circle : RECT{256, 256, 264, 264};
        SpriteSlot* sprite = GetSprite(
            m_effect.layer, EffectSprite(*this, k, kEffectPictureSlot, BoxOf(from[k]), source));
        if (!sprite) continue;
        sprite->endFrame = m_effect.startFrame + 60;
        AnimateBox(sprite, BoxOf(to[k]));
    }
}

void CTessera::StartZoomBurst() {
    Begin(*this, kEffectZoomBurst, GetEffectFrames(30), 1);
    CaptureScreen(kEffectCaptureSlot);
    static constexpr int kPercent[] = {200, 180, 160};
    static constexpr int kAlpha[] = {255, 225, 195};
    // The three captures zoom to 200, 180 and 160 % while fading from 255, 225 and 195.
    for (int k = 0; k < 3; ++k) ZoomSprite(*this, k, kEffectCaptureSlot, kPercent[k], kAlpha[k], 0);
}

void CTessera::StartZoomFlash() {
    Begin(*this, kEffectZoomFlash, GetEffectFrames(30), 1);
    CaptureScreen(kEffectCaptureSlot);
    ZoomSprite(*this, 0, kEffectCaptureSlot, 300, 255, kBlendAdditive);
}

void CTessera::StartZoomFlash2() {
    Begin(*this, kEffectZoomFlash, GetEffectFrames(30), 1);
    CaptureScreen(kEffectCaptureSlot);
    // Two captures of the same frame: one fades out in place while the other zooms to 300 %
    // additively.
    CaptureScreen(kEffectCapture2Slot);
    if (SpriteSlot* sprite = CaptureSprite(*this, 0, kEffectCapture2Slot))
        AnimateAlpha(sprite, 255, 0);
    ZoomSprite(*this, 1, kEffectCaptureSlot, 300, 255, kBlendAdditive);
    // The screen turns to white under them.
    m_displayDelta.pendingBg = GameState::kWhiteScreen;
}

bool CTessera::StartSpecialOverlay(int number, int period) {
    EndEffect();
    CQnString picture, mask;
    picture.Format("speffect%02d.kg", number);
    mask.Format("speffect%02dm.kg", number);
    // Both the picture and its mask must load; otherwise the call returns false with no effect
    // running.
    if (!LoadChip(picture.GetString(), kEffectPictureSlot, nullptr) ||
        !LoadChip(mask.GetString(), kEffectRuleSlot, nullptr))
        return false;
    Begin(*this, kEffectSpecialOverlay, kLongRunning, 1);
    m_effect.params[0] = number;
    // A period of 1 becomes 60 frames; 0 or a negative period leaves the overlay opaque.
    m_effect.params[1] = period == 1 ? 60 : period;
    const RECT screen = ScreenRect(*this);
    if (SpriteSlot* sprite =
            GetSprite(m_effect.layer, EffectSprite(*this, 0, kEffectPictureSlot, BoxOf(screen),
                                                   WholePicture(m_textures[kEffectPictureSlot])))) {
        sprite->texture2 = kEffectRuleSlot;
        sprite->animFlags |= kSpriteMasked;
    }
    SPTSetFlagValue(SysFlag::OverlayEffect, kOverlaySpecial);
    // Packed with the period in the high 16 bits and the number in the low 16, the form that
    // ReapplyPersistentEffect unpacks.
    SPTSetFlagValue(SysFlag::OverlayEffectParam,
                    static_cast<int32_t>(static_cast<uint32_t>(period) << 16 |
                                         (static_cast<uint32_t>(number) & 0xFFFFu)));
    return true;
}

void CTessera::StartTremor() {
    Begin(*this, kEffectTremor, GetEffectFrames(300), 1);
    CaptureScreen(kEffectCaptureSlot);
    // The capture is drawn additively, and UpdateEffect jitters and fades it.
    if (SpriteSlot* sprite = CaptureSprite(*this, 0, kEffectCaptureSlot))
        sprite->blend = kBlendAdditive;
}
