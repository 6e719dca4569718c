// Performing the draw lists on the render thread, and the draw items of buttons.
#include "script/DrawList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/CTessera.h"

namespace {

// Text items whose font index lies outside 0 to kFontCount - 1 are skipped, and so are surface
// items outside 0 to kSurfaceCount - 1.
constexpr int kFontCount = 6;
constexpr int kSurfaceCount = 7;
// A leaving button's hover alpha is its remaining frames times 256 / kButtonFadeFrames, so 30 or
// more remaining frames give at least 256 and only the hover look is drawn.
constexpr int kButtonFadeFrames = 30;
// Font holder used for every button label.
constexpr int kLabelFont = 2;
// Outline of button labels: red 56, green 11, blue 11.
constexpr RECT kLabelOutline = {56, 11, 11, 0};
// One full-width space in Shift-JIS stands in for an inline picture.
constexpr char kFullWidthSpace[] = "\x81\x40";

// Packs the channels as 0x00BBGGRR, masking each to 8 bits: red 56, green 11, blue 11 gives
// 0x000B0B38.
uint32_t GdiColor(int red, int green, int blue) {
    return static_cast<uint32_t>(blue & 0xFF) << 16 | static_cast<uint32_t>(green & 0xFF) << 8 |
           static_cast<uint32_t>(red & 0xFF);
}

int ClampAlpha(int alpha) {
    return std::clamp(alpha, 0, 255);
}

}  // namespace

void CTessera::MakePictureItem(DrawItem* item, int texture, int x, int y, const RECT* source,
                               int alpha) {
    // A null item or source leaves the item untouched.
    if (!item || !source) return;
    item->valid = 1;
    item->layer = 1;
    item->kind = kSpritePicture;
    item->blend = 0;
    item->texture = texture;
    item->x = x;
    item->y = y;
    item->source = *source;
    item->alpha = alpha;
    // The drawn size starts as the source size, so the picture is unscaled unless width or height
    // is changed later.
    item->width = source->right - source->left;
    item->height = source->bottom - source->top;
    item->tint = item->red = item->green = item->blue = 0;
    item->angle = item->pivotX = item->pivotY = 0;
    item->clipOn = 0;
    // Clipping starts off, with the whole screen as its rectangle; callers turn it on and replace
    // the rectangle.
    item->clip = {0, 0, m_settings.screenWidth, m_settings.screenHeight};
}

namespace {

RECT ToRect(const ButtonRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

void CTessera::AddButtonDrawItems() {
    // The lock is held for the whole walk so the button set cannot change while its items are
    // built.
    std::lock_guard lock(m_buttons.Lock());
    if (!m_buttons.IsEnabled()) return;
    for (const ButtonItem& button : m_buttons.Top().buttons) {
        // A negative id ends the list; buttons after it are not drawn.
        if (button.id < 0) break;
        // Each button is copied because AddButtonDrawItem takes it by value and its lambdas
        // capture that copy.
        AddButtonDrawItem(ButtonItem(button));
    }
}

void CTessera::AddButtonDrawItem(ButtonItem button) {
    // Each call appends one picture item to draw list 1, clipped to the button's exclusion
    // rectangle when the button has one.
    auto picture = [&](int look, int alpha) {
        DrawItem item;
        RECT source = ToRect(button.source[look]);
        MakePictureItem(&item, button.texture[look], button.dest[look].left, button.dest[look].top,
                        &source, alpha);
        if (button.excluded) {
            item.clipOn = 1;
            item.clip = ToRect(button.exclusion);
        }
        m_drawList1.push_back(std::move(item));
    };
    // Labels sit at the look's position moved by the button's label offset.
    auto label = [&](int look, int shift) {
        if (button.text.IsEmpty()) return;
        DrawItem item;
        item.valid = 1;
        item.layer = 1;
        item.kind = kSpriteText;
        item.texture = kLabelFont;
        item.x = button.dest[look].left + button.labelOffset[0] + shift;
        item.y = button.dest[look].top + button.labelOffset[1] + shift;
        // The colour is unpacked with red in the low byte, then green, then blue.
        item.red = static_cast<int32_t>(button.color & 0xFF);
        item.green = static_cast<int32_t>(button.color >> 8 & 0xFF);
        item.blue = static_cast<int32_t>(button.color >> 16 & 0xFF);
        item.alpha = 255;
        item.blend = 1;
        // The outline colour travels in source, and DrawTextItem reads it as red from left, green
        // from right and blue from top.
        item.source = kLabelOutline;
        item.clip = {0, 0, m_settings.screenWidth, m_settings.screenHeight};
        item.text = button.text;
        m_drawList1.push_back(std::move(item));
    };

    switch (button.state) {
        case kButtonNormal:
            // Slot 0 means no normal picture: hover-only buttons.
            if (button.texture[kLookNormal] > 0) picture(kLookNormal, 255);
            label(kLookNormal, 0);
            break;
        case kButtonHover:
            if (button.texture[kLookHover] >= 0) picture(kLookHover, 255);
            label(kLookHover, 0);
            break;
        case kButtonLeaving: {
            // Frame numbers are cut to 32 bits here; a changeEnd at or before the built frame
            // gives a = 0.
            uint32_t built = static_cast<uint32_t>(m_builtFrame);
            // Example: changeEnd 15 frames after the built frame gives 15 * 256 / 30 = 128, so the
            // normal look is drawn opaque with the hover look over it at 128. With fading off, a
            // is 0 and only the normal look is drawn.
            int a = m_buttonFadeOn
                        ? static_cast<int>((button.changeEnd - std::min(built, button.changeEnd)) *
                                           256 / kButtonFadeFrames)
                        : 0;
            if (a < 255) {
                if (button.texture[kLookNormal] >= 0) picture(kLookNormal, 255);
                label(kLookNormal, 0);
            }
            if (a > 0) {
                if (button.texture[kLookHover] > 0) picture(kLookHover, a);
                label(kLookHover, 0);
            }
            break;
        }
        case kButtonPressed:
            if (button.texture[kLookPressed] >= 0) picture(kLookPressed, 255);
            // The pressed label is shifted one pixel right and one pixel down.
            label(kLookPressed, 1);
            break;
        default:
            break;
    }
}

namespace {

// A picture item: the texture slot, or the picture slot drawn through the mask slot.
void DrawPictureItem(CTessera& game, const DrawItem& item) {
    // The low 16 bits pick the picture slot and the high 16 bits the mask slot; a mask slot of 0
    // means no mask.
    uint32_t packed = static_cast<uint32_t>(item.texture);
    int pictureSlot = static_cast<int>(packed & 0xFFFFu);
    int maskSlot = static_cast<int>(packed >> 16);
    bool masked = maskSlot != 0;
    if (pictureSlot >= kTextureSlotCount || (masked && maskSlot >= kTextureSlotCount)) return;
    CDD9Texture& picture = game.m_textures[pictureSlot];
    // With a mask the texture itself is drawn opaque, and the item's alpha goes to DrawMasked
    // instead.
    picture.m_alpha = masked ? 255 : ClampAlpha(item.alpha);
    picture.SetTintColor(item.red, item.green, item.blue);
    picture.SetTint(item.tint);
    picture.m_angle = item.angle;
    picture.m_pivotX = item.pivotX;
    picture.m_pivotY = item.pivotY;

    int w = std::abs(item.width), h = std::abs(item.height);
    int sw = std::abs(item.source.right - item.source.left);
    int sh = std::abs(item.source.bottom - item.source.top);
    // A zero size in either the item or its source draws nothing, which also keeps the pivot
    // scaling below from dividing by zero.
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return;
    RECT to;
    // The pivot is in source pixels and is scaled to the drawn size: source width 100, width 200
    // and pivotX 50 put the left edge at x - 100.
    to.left = item.x - item.pivotX * w / sw;
    to.top = item.y - item.pivotY * h / sh;
    to.right = to.left + w;
    to.bottom = to.top + h;
    if (item.clipOn) {
        picture.m_clip = true;
        picture.m_clipRect = item.clip;
    }
    if (masked) {
        picture.DrawMasked(&to, &item.source, &game.m_textures[maskSlot], item.alpha);
    } else if (item.blend == 0) {
        picture.Draw(&to, &item.source, true);
    } else {
        picture.DrawBlend(&to, &item.source, 1, item.blend);
    }
    // Later items share the texture slot, so clipping is switched off again after this draw.
    if (item.clipOn) picture.m_clip = false;
}

// A text item; every "&keyword;" becomes a full-width space with the keyword's picture over it.
void DrawTextItem(CTessera& game, const DrawItem& item, int offsetCount) {
    if (item.texture < 0 || item.texture >= kFontCount) return;
    FontHolder& font = game.m_fonts[item.texture];
    font.SetColor(GdiColor(item.red, item.green, item.blue));
    font.SetAlpha(item.alpha);
    bool outline = item.blend != 0;
    uint32_t outlineColor = GdiColor(item.source.left, item.source.right, item.source.top);
    if (outline) {
        // Twelve outline offsets come with an outline width of 3, and four with a width of 1.
        font.SetOutline(true, offsetCount == 12 ? 3 : 1);
        font.SetOutlineColor(outlineColor);
    } else {
        font.SetOutline(false, 1);
    }

    // Read through the pointer only: the string's buffer is shared with the main thread's
    // copies, whose reference counts are not ours to touch.
    const char* text = item.text.GetString();
    const size_t length = strlen(text);
    const int s = font.GetSize();
    std::string shown;
    int pen = item.x;
    size_t pos = 0;
    while (true) {
        const char* amp = static_cast<const char*>(memchr(text + pos, '&', length - pos));
        if (!amp) {
            shown.append(text + pos, length - pos);
            break;
        }
        size_t at = static_cast<size_t>(amp - text);
        shown.append(text + pos, at - pos);
        // The full-width space takes the picture's place so the text after it lines up with the
        // pen.
        shown += kFullWidthSpace;
        // The pen moves half the font size per byte of plain text: with size 24, "ab&x;" draws the
        // picture at x + 24 and moves the pen on to x + 48.
        pen += static_cast<int>(at - pos) * s / 2;
        const char* semicolon = static_cast<const char*>(memchr(amp + 1, ';', length - at - 1));
        // An '&' with no later ';' ends the text there: its space is kept and the rest is not
        // shown.
        if (!semicolon) break;
        std::string keyword(amp + 1, semicolon);
        // An empty or unknown keyword still leaves its space and advances the pen, but draws no
        // picture.
        CDD9Texture* picture = keyword.empty() ? nullptr : game.m_spChara.Find(keyword.c_str());
        if (picture) {
            picture->SetTint(255);
            picture->m_alpha = ClampAlpha(item.alpha);
            RECT to = {pen, item.y, pen + s, item.y + s};
            // The outline is drawn as copies of the picture, tinted with the outline colour at
            // each offset, before the picture itself is drawn in its own colour.
            if (outline) {
                picture->SetTintColor(item.source.left, item.source.right, item.source.top);
                for (int i = 0; i < offsetCount; ++i) {
                    RECT moved = {to.left + kOutlineOffsets[i].dx, to.top + kOutlineOffsets[i].dy,
                                  to.right + kOutlineOffsets[i].dx,
                                  to.bottom + kOutlineOffsets[i].dy};
                    picture->Draw(&moved, nullptr, true);
                }
            }
            picture->SetTintColor(item.red, item.green, item.blue);
            picture->Draw(&to, nullptr, true);
        }
        pen += s;
        pos = static_cast<size_t>(semicolon - text) + 1;
    }
    // Length -1 passes the text as zero-terminated.
    font.DrawText(shown.c_str(), -1, item.x, item.y);
}

}  // namespace

void CTessera::DrawDrawList(int list) {
    // Only lists 0 and 1 exist; any other number draws nothing.
    if (list != 0 && list != 1) return;
    const DrawList& items = list == 0 ? m_drawList0 : m_drawList1;
    // System data picks 12 or 4 outline offsets for every text item of the list.
    const int offsetCount = m_sysData.fontEdge != 0 ? 12 : 4;
    for (const DrawItem& item : items) {
        if (!item.valid) continue;
        switch (item.kind) {
            case kSpritePicture:
                DrawPictureItem(*this, item);
                break;
            case kSpriteText:
                DrawTextItem(*this, item, offsetCount);
                break;
            case kSpriteSurface:
                if (item.texture >= 0 && item.texture < kSurfaceCount) {
                    m_surfaces[item.texture].DrawToRenderTarget(item.x, item.y, &item.source);
                }
                break;
            default:
                break;
        }
    }
}
