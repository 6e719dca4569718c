// Drawing the standing characters on the render thread: places, moves, motions, the shake, the
// aura overlay and the decorations, all from the render copies.
#include <algorithm>
#include <cmath>

#include "core/CTessera.h"
#include "script/SysFlag.h"

namespace {

constexpr int32_t kFlagKeyBase = 100;
constexpr int32_t kFallFrames = 60;
constexpr int32_t kAuraColumnHalfWidth = 191;
constexpr int32_t kAuraColumnHeight = 200;
constexpr int kBlendAdditive = 1;
// Rotation steps per turn over degrees, as the decorations have always been turned.
constexpr int64_t kAngleSteps = 256;
constexpr int64_t kAngleDegrees = 369;

// A flag number out of range reads as 0.
int32_t FlagOf(const GameState& state, int64_t flag) {
    return flag >= 0 && flag < GameState::kFlagCount ? state.flags[flag] : 0;
}

int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(v);
}

struct Size {
    int32_t w;
    int32_t h;
};

// The logical size wins when either of its sides is not 0.
Size SizeOf(const CDD9Texture& t) {
    if (t.m_logicalWidth != 0 || t.m_logicalHeight != 0)
        return {t.m_logicalWidth, t.m_logicalHeight};
    return {t.m_width, t.m_height};
}

// A float size factor applied to a length, truncated; NaN and huge results stay bounded.
int32_t Scaled(int32_t length, float scale) {
    const double v = static_cast<double>(length) * static_cast<double>(scale);
    // Only NaN fails v == v, and it gives 0.
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -1048576.0, 1048576.0));
}

// Every draw first resets alpha, tint, angle and pivot, since the same texture is drawn several
// times per frame with different settings.
void ResetDrawState(CDD9Texture& t, int32_t alpha) {
    t.m_alpha = alpha;
    t.SetTint(0);
    t.m_angle = 0;
    t.m_pivotX = 0;
    t.m_pivotY = 0;
}

// The fall: a stagger left, right and left again, then a drop while turning.
void FallOffsets(int32_t t, int32_t& dx, int32_t& dy, int32_t& r) {
    if (t < 3) {
        dx = -(58 * t / 3);
        dy = 14 * t / 3;
    } else if (t < 9) {
        // The stagger goes from -58 at t 3 toward +58, while dy grows from 14.
        dx = (116 * t - 348) / 6 - 58;
        dy = (28 * t - 84) / 6 + 14;
    } else if (t < 12) {
        dx = -58 - (116 * t - 1044) / 3;
        dy = (14 * t - 126) / 3 + 42;
    } else {
        // The drop: at t 36 dy is 1280 * 24 / 48 + 56 = 696 and r is 22 * 24 / 48 = 11; the turn
        // is about the bottom centre of the picture (see DrawStanding).
        dx = 0;
        dy = 1280 * (t - 12) / 48 + 56;
        r = 22 * (t - 12) / 48;
    }
}

}  // namespace

int32_t StandingPositionX(int32_t key, int32_t width, const GameState& state) {
    // A flag key returns flag `key` itself as the centre x.
    if (key >= kFlagKeyBase) return FlagOf(state, key);
    if (key < 0) return 400;
    // The last digit picks the column; 3 and 4 centre the picture a full width beyond the left or
    // right edge.
    switch (key % 10) {
        case 0:
            return 320;
        case 1:
            return 640;
        case 2:
            return 960;
        case 3:
            return -width;
        case 4:
            return Wrap(int64_t{1280} + width);
        case 5:
            return 480;
        case 6:
            return 800;
        case 7:
            return 160;
        case 8:
            return 1120;
        default:
            return 400;
    }
}

int32_t StandingPositionY(int32_t key, int32_t height, const GameState& state) {
    if (key >= kFlagKeyBase) {
        // The y comes from the next flag, key + 1; with FlagPositionFromBottom set to 1 it is
        // taken as the bottom edge, so the height is subtracted.
        int64_t y = FlagOf(state, int64_t{key} + 1);
        if (FlagOf(state, SysFlag::FlagPositionFromBottom) == 1) y -= height;
        return Wrap(y);
    }
    const int32_t screenH = 720;
    // The tens digit picks the row: 1 sets the bottom edge at the top of the screen, 2 sets the
    // top edge at its bottom, 3 shows the upper half, anything else stands on the bottom edge.
    switch (key >= 0 ? key / 10 : 0) {
        case 1:
            return -height;
        case 2:
            return screenH;
        case 3:
            return screenH - height / 2;
        default:
            return screenH - height;
    }
}

int32_t InterpolateMove(int32_t from, int32_t to, int32_t duration, int32_t elapsed,
                        int32_t curve) {
    if (from == to || elapsed == 0 || duration == 0) return from;
    // 64-bit intermediates: large places or long moves must not overflow.
    const int64_t f = from;
    const int64_t e = elapsed;
    if (curve == 0) return Wrap(f + (to - f) * e / duration);
    // Curves other than 0 and 1 do not move at all.
    if (curve != 1) return from;
    const int64_t h = duration / 2;
    if (h == 0) return from;
    // With curve 1, from 0 to 400 over 30 frames: h is 15 and m is 300, so frame 10 gives 200 and
    // frame 20 gives 300 + 100 * 5 / 15 = 333.
    const int64_t m = f + (to - f) * 3 / 4;
    if (e <= h) return Wrap(f + (m - f) * e / h);
    return Wrap(m + (to - m) * (e - h) / h);
}

void CTessera::DrawStanding(int frame) {
    const GameState& state = m_renderState;
    const int32_t screenH = m_settings.screenHeight;
    // Later entries in the drawing order are drawn over earlier ones; -1 and out-of-range entries
    // are skipped.
    for (int32_t index : state.display.drawOrder) {
        if (index < 0 || index >= GameState::kPositions) continue;
        const StandingImageSlot& s = m_renderStanding[index];
        if (!s.used) continue;
        // t and d count frames since the move started and the move's length, from unsigned frame
        // counters.
        const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(frame) - s.moveStart);
        const int32_t d = static_cast<int32_t>(s.moveEnd - s.moveStart);

        CDD9Texture* picture = m_kgCache.Get(s.pictureName);
        const auto [w, h] = SizeOf(*picture);
        int32_t x = StandingPositionX(s.positionKey, w, state);
        int32_t y = StandingPositionY(s.positionKey, h, state);
        // A finished fall is no longer drawn; a frame before moveStart wraps to a large unsigned t
        // and is skipped as well.
        if (s.motion == kMotionFall && static_cast<uint32_t>(t) >= kFallFrames) continue;

        // During a move the place is interpolated from the positionKey place to the targetKey
        // place, both computed with this picture's size.
        if (s.targetKey != -1 && d != 0) {
            const int32_t fromX = x;
            const int32_t fromY = y;
            const int32_t toX = StandingPositionX(s.targetKey, w, state);
            const int32_t toY = StandingPositionY(s.targetKey, h, state);
            x = InterpolateMove(fromX, toX, d, t, s.moveCurve);
            y = InterpolateMove(fromY, toY, d, t, s.moveCurve);
            // The afterimage trails 3 frames behind at alpha 64 with a full blue tint, and is
            // drawn before the picture so it lies under it.
            if (s.motion == kMotionAfterimage) {
                const int32_t earlier = t < 3 ? 0 : t - 3;
                const int32_t ax = InterpolateMove(fromX, toX, d, earlier, s.moveCurve);
                const int32_t ay = InterpolateMove(fromY, toY, d, earlier, s.moveCurve);
                ResetDrawState(*picture, 64);
                picture->SetTint(255);
                picture->SetTintColor(0, 0, 255);
                RECT to = {ax - w / 2, ay, ax - w / 2 + w, ay + h};
                picture->Draw(&to, nullptr, true);
            }
        }

        int32_t dx = 0;
        int32_t dy = 0;
        int32_t r = 0;
        CDD9Texture& aura = m_textures[kAuraSlot];
        RECT column{};
        const bool auraColumn =
            (s.motion == kMotionAuraSink || s.motion == kMotionAuraRise) && d != 0;
        switch (s.motion) {
            case kMotionDip:
            case kMotionSlowDip:
                if (d > 1 && t <= d) {
                    const int64_t depth = s.motion == kMotionDip ? 200 : 100;
                    // Down and back up: with d 30 and kMotionDip, t 10 gives 10 * 200 / 30 = 66
                    // and t 20 gives 10 * 200 / 30 = 66. Keys 20-29, whose pictures sit below the
                    // screen, dip upward instead.
                    dy = Wrap((t < d / 2 ? int64_t{t} : int64_t{d} - t) * depth / d);
                    if (s.positionKey >= 20 && s.positionKey <= 29) dy = -dy;
                }
                break;
            case kMotionFall:
                FallOffsets(t, dx, dy, r);
                break;
            default:
                break;
        }
        if (auraColumn) {
            // The column travels h + 200 pixels over the move; kMotionAuraSink's top starts h
            // above the bottom edge and goes down, kMotionAuraRise's top starts at the bottom edge
            // and goes up.
            const int32_t travel = Wrap((int64_t{h} + kAuraColumnHeight) * t / d);
            column = {x - kAuraColumnHalfWidth,
                      s.motion == kMotionAuraSink ? screenH + travel - h : screenH - travel,
                      x + kAuraColumnHalfWidth, screenH};
            ResetDrawState(aura, 128);
            RECT back = {0, 0, 2 * kAuraColumnHalfWidth, kAuraColumnHeight};
            // The upper 200 rows of the aura texture are drawn additively behind the picture; its
            // lower 200 rows are drawn in front further down.
            aura.DrawBlend(&column, &back, 0, kBlendAdditive);
        }
        if (s.shake) {
            // The shake adds -4 to 3 pixels to x and 0 to 7 pixels to y on each draw.
            dx += static_cast<int32_t>(m_shakeRandom.Next() & 7) - 4;
            dy += static_cast<int32_t>(m_shakeRandom.Next() & 7);
        }

        int32_t alpha = 255;
        if (s.motion == kMotionFadeOut) {
            // The fade goes linearly from 255 to 0: with d 30, t 10 gives 20 * 255 / 30 = 170.
            alpha =
                d <= 0
                    ? 0
                    : static_cast<int32_t>(std::clamp<int64_t>((int64_t{d} - t) * 255 / d, 0, 255));
        }
        ResetDrawState(*picture, alpha);
        if (r > 0) {
            picture->m_angle = r;
            picture->m_pivotX = w / 2;
            picture->m_pivotY = h;
        }
        const int32_t left = x - w / 2 + dx;
        RECT to = {left, y + dy, left + w, y + dy + h};
        picture->Draw(&to, nullptr, true);

        if (s.aura && s.auraPeriod > 0) {
            const auto [auraW, auraH] = SizeOf(aura);
            // The phase runs over the aura period and is scaled to 0..254 for DrawMasked: with
            // period 60, phase 30 gives 127.
            const uint32_t phase = (static_cast<uint32_t>(m_builtFrame) - s.auraStart) %
                                   static_cast<uint32_t>(s.auraPeriod);
            ResetDrawState(aura, 255);
            RECT overlay = {x - auraW / 2, 0, x + auraW / 2, auraH};
            aura.DrawMasked(&overlay, nullptr, &m_textures[kAuraMaskSlot],
                            static_cast<int>(phase * 255 / static_cast<uint32_t>(s.auraPeriod)));
        }
        if (auraColumn) {
            ResetDrawState(aura, 128);
            RECT front = {0, kAuraColumnHeight, 2 * kAuraColumnHalfWidth, 2 * kAuraColumnHeight};
            aura.DrawBlend(&column, &front, 0, kBlendAdditive);
        }

        const DecorationPlacement& deco = s.decoration;
        // No decoration when id is -1.
        if (deco.id == -1) continue;
        CDD9Texture& decoTexture = m_textures[kFirstDecorationSlot + index];
        const auto [wd, hd] = SizeOf(decoTexture);
        const auto [ox, oy] = DecorationTable::AnchorOffset(&deco, w, h);
        const int32_t drawW = Scaled(wd, deco.scale);
        const int32_t drawH = Scaled(hd, deco.scale);
        // The decoration is centred on the picture's centre x and bottom edge, moved by the same
        // shake and fall offsets and by the table's anchor offset.
        const int32_t cx = Wrap(int64_t{x} + dx + ox);
        const int32_t cy = Wrap(int64_t{y} + h + dy + oy);
        // The scaled size stays centred on cx, cy.
        RECT place = {cx - drawW / 2, cy - drawH / 2, cx - drawW / 2 + drawW,
                      cy - drawH / 2 + drawH};
        ResetDrawState(decoTexture, 255);
        decoTexture.m_filter = D3DTEXF_LINEAR;
        decoTexture.m_angle = Wrap(-(int64_t{deco.angle} * kAngleSteps) / kAngleDegrees);
        decoTexture.m_pivotX = wd / 2;
        // The decoration turns about its own centre.
        decoTexture.m_pivotY = hd / 2;
        decoTexture.Draw(&place, nullptr, true);
    }
}
