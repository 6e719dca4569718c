// The picture insert: game stage 14 loads the picture into texture slot 14 and waits for its
// entry animation or a click; the frame build draws it into draw list 1 while display switch 2
// is on. The drawing depends only on the frame number, so the animation plays out even when the
// stage is left early.
#include "script/PictureInsert.h"

#include <cmath>

#include "core/CTessera.h"
#include "script/GameKeys.h"

namespace {

// Mode 1 with direction 2, and mode 2, start the picture's centre at 520 + h / 2, which puts its
// top edge at 520.
constexpr int32_t kSlideBottom = 520;  // the lower edge that slides and curves start from
// Mode 3 cuts the picture into h / 32 whole strips, and any rows below the last whole strip are
// left out. Each strip is drawn as two 16-row halves that come in from opposite sides.
constexpr int32_t kStripHeight = 32;
constexpr int kBlendAdditive = 1;

// Each wait for the picture's animation or input passes through these steps, and step 900 returns
// to 0 so that the next push loads again.
enum PictureInsertStep : int32_t {
    kInsertLoad = 0,
    kInsertWait = 100,
    kInsertLeave = 900,
};

}  // namespace

// The logical size is used when either of its parts is non-zero. A logical size of 0 by 0 falls
// back to the texture's own size.
void PictureSize(const CDD9Texture& texture, int32_t& width, int32_t& height) {
    const bool logical = texture.m_logicalWidth != 0 || texture.m_logicalHeight != 0;
    width = logical ? texture.m_logicalWidth : texture.m_width;
    height = logical ? texture.m_logicalHeight : texture.m_height;
}

// The size read here comes from whatever texture the slot holds now. Step 0 of the stage replaces
// that texture and measures it again, and pictureInsertShown stays 0 until then.
void CTessera::SetPictureInsert(int pictureNo, int mode, int direction) {
    PictureInsertState& p = m_pictureInsert;
    p.pictureNo = pictureNo;
    p.mode = mode;
    p.direction = direction;
    p.startFrame = p.endFrame = m_frameCount;
    p.centreX = PictureInsertState::kCentreX;
    p.centreY = PictureInsertState::kCentreY;
    PictureSize(m_textures[m_message.pictureInsertSlot], p.width, p.height);
    m_message.pictureInsertShown = 0;
}

void CTessera::PictureInsertStage() {
    int32_t& step = m_state.step[kStagePictureInsert];
    PictureInsertState& p = m_pictureInsert;
    switch (step) {
        case kInsertLoad: {
            // The size is cleared first, so a failed load leaves a 0 by 0 picture.
            p.width = p.height = 0;
            p.centreX = PictureInsertState::kCentreX;
            p.centreY = PictureInsertState::kCentreY;
            // The renderer may still use the slot's texture, so waiting for it comes before the
            // release.
            WaitRenderIdle();
            CDD9Texture& texture = m_textures[m_message.pictureInsertSlot];
            texture.Release();
            if (LoadKG(p.pictureNo, m_message.pictureInsertSlot))
                PictureSize(texture, p.width, p.height);
            const int32_t w = p.width;
            const int32_t h = p.height;
            switch (p.mode) {
                case -1:
                case 0:
                case 5:
                    // Here the picture starts at its final place. For a 400 by 300 picture that is
                    // a top-left corner of (440, 110).
                    p.startX = p.centreX - w / 2;
                    p.startY = p.centreY - h / 2;
                    break;
                case 1:
                    p.startX = p.centreX;
                    p.startY = p.centreY;
                    // These values are the picture's centre. Direction 1 with h = 300 gives startY
                    // = -150, so the picture starts fully above the screen. A direction outside 1
                    // to 4 leaves it at the centre.
                    if (p.direction == 1) p.startY = -h / 2;
                    if (p.direction == 2) p.startY = kSlideBottom + h / 2;
                    if (p.direction == 3) p.startX = -w / 2;
                    if (p.direction == 4) p.startX = m_settings.screenWidth + w / 2;
                    break;
                case 2:
                    p.startX = p.centreX;
                    p.startY = kSlideBottom + h / 2;
                    p.controlX = p.centreX;
                    // The curve starts at the left or right screen edge, with its control point at
                    // x 320 or 960. Any other direction starts and bends from the centre column.
                    if (p.direction == 1 || p.direction == 3) {
                        p.startX = 0;
                        p.controlX = 320;
                    } else if (p.direction == 2 || p.direction == 4) {
                        p.startX = m_settings.screenWidth;
                        p.controlX = 960;
                    }
                    break;
                case 3:
                    // startX is the total distance the strips travel. With a screen width of 1280
                    // and w = 400 it is 840, so both halves end at x = 440, which centres them.
                    p.startX = (w + m_settings.screenWidth) / 2;
                    p.startY = p.centreY - h / 2;
                    p.stripCount = h / kStripHeight;
                    break;
                default:
                    break;
            }
            p.startFrame = m_frameCount;
            // Step 0 records both times, and the drawing keeps running from them after the stage
            // has been left.
            p.endFrame = m_frameCount + PictureInsertState::kFrames;
            m_message.pictureInsertShown = 1;
            step = kInsertWait;
            break;
        }
        case kInsertWait:
            // The stage ends when a click, touch or page key is released, when skipping is on, or
            // after the 30 frames.
            if (IsKeyReleased(GameKey::LeftButton | GameKey::Touch | GameKey::Page) ||
                IsSkipping() || m_frameCount >= p.endFrame)
                step = kInsertLeave;
            break;
        case kInsertLeave:
            step = kInsertLoad;
            PopStage();  // the picture stays
            break;
        default:
            break;
    }
}

void CTessera::DrawPictureInsert() {
    const PictureInsertState& p = m_pictureInsert;
    const int texture = m_message.pictureInsertSlot;
    // The drawing uses the frame being built rather than m_frameCount.
    const auto now = static_cast<uint32_t>(m_builtFrame);
    const int32_t w = p.width;
    const int32_t h = p.height;
    const RECT whole = {0, 0, w, h};
    auto add = [&](int x, int y, const RECT& source, int alpha) -> DrawItem& {
        DrawItem item;
        MakePictureItem(&item, texture, x, y, &source, alpha);
        m_drawList1.push_back(std::move(item));
        return m_drawList1.back();
    };
    // The signed difference still works across counter wrap. Once past endFrame, every mode draws
    // the picture centred and fully opaque.
    if (static_cast<int32_t>(now - p.endFrame) > 0) {
        add(p.centreX - w / 2, p.centreY - h / 2, whole, 255);
        return;
    }
    // t is clamped at 0 below and reaches 30 at endFrame.
    const int32_t t =
        static_cast<int32_t>(now - p.startFrame) < 0 ? 0 : static_cast<int32_t>(now - p.startFrame);
    constexpr auto kFrames = static_cast<int32_t>(PictureInsertState::kFrames);
    switch (p.mode) {
        case 0:
            // The alpha is t * 256 / 30: 128 at t = 15 and 256 at t = 30.
            add(p.startX, p.startY, whole, t * 256 / kFrames);
            break;
        case 1: {
            int32_t x = p.startX;
            int32_t y = p.startY;
            // The movement is a straight line, and an axis already at the centre stays there.
            if (x != p.centreX) x += (p.centreX - p.startX) * t / kFrames;
            if (y != p.centreY) y += (p.centreY - p.startY) * t / kFrames;
            add(x - w / 2, y - h / 2, whole, 255);
            break;
        }
        case 2: {
            const double u = static_cast<double>(t) / kFrames;
            const double v = 1.0 - u;
            // At u = 0 this gives startX, and at u = 1 it gives centreX. The last term is the sum
            // of the two upper cubic weights with the centre as the second control point.
            const auto x = static_cast<int32_t>(v * v * v * p.startX + 3 * u * v * v * p.controlX +
                                                (3 - 2 * u) * u * u * p.centreX);
            // The two weights here do not add up to 1 between the ends. At u = 0.5 with startY
            // 670, y is 670 / 8 + 260 / 8, which is 116.
            const auto y = static_cast<int32_t>(v * v * v * p.startY + u * u * u * p.centreY);
            add(x - w / 2, y - h / 2, whole, 255);
            break;
        }
        case 3: {
            // The product is taken unsigned, and shift grows linearly from 0 to startX.
            const auto shift = static_cast<int32_t>(static_cast<uint32_t>(t) *
                                                    static_cast<uint32_t>(p.startX) / kFrames);
            const int32_t half = kStripHeight / 2;
            for (int32_t k = 0; k < p.stripCount; ++k) {
                const int32_t top = kStripHeight * k;
                // The upper half of strip k slides in from the left, and the lower half slides in
                // from the right.
                add(shift - w, p.startY + top, RECT{0, top, w, top + half}, 255);
                add(m_settings.screenWidth - shift, p.startY + top + half,
                    RECT{0, top + half, w, top + kStripHeight}, 255);
            }
            break;
        }
        case 4: {
            // The picture is placed by its centre point with the pivot at its middle, and the
            // angle rises from 0 to 256 over the 30 frames.
            DrawItem& item = add(p.centreX, p.centreY, whole, 255);
            item.pivotX = w / 2;
            item.pivotY = h / 2;
            item.angle = t * 256 / kFrames;
            break;
        }
        case 5: {
            add(p.startX, p.startY, whole, 255);
            // A second copy is drawn over the picture with additive white, and its alpha falls
            // from 256 at t = 0 to 0 at t = 30.
            DrawItem& flash = add(p.startX, p.startY, whole, 256 - t * 256 / kFrames);
            flash.blend = kBlendAdditive;
            flash.red = flash.green = flash.blue = 255;
            // The tint takes the alpha that MakePictureItem set on the item.
            flash.tint = flash.alpha;
            break;
        }
        default:
            break;
    }
}
