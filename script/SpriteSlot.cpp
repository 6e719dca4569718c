// The sprite layers: allocation, setting, and the evaluation of a slot into draw items.
#include "script/SpriteSlot.h"

#include "core/CTessera.h"

namespace {

// Manages the two sprite layers, m_layer0 and m_layer1, and turns a slot into draw items. A slot
// is taken with AllocSprite and filled by SetSprite or SetTextSprite, which reset its starting
// From values, clear animFlags and reset the clip. FreeSprite or ReleaseSprite gives it back.
// AddSpriteDrawItem evaluates a slot at m_builtFrame: each property flagged in animFlags is
// interpolated from its From to its To value between startFrame and endFrame, and a cross-fade
// adds a second item for texture2.
bool InLayer(int slot) {
    return slot >= 0 && slot < kSpriteSlotCount;
}

int32_t Lerp(int32_t from, int32_t to, uint32_t progress, uint32_t duration) {
    // Equal ends, progress 0 or a zero duration return the start value without calling
    // Interpolate32.
    if (from == to || progress == 0 || duration == 0) return from;
    return Interpolate32(from, to, static_cast<int32_t>(progress), static_cast<int32_t>(duration));
}

RECT LerpRect(const RECT& from, const RECT& to, uint32_t p, uint32_t d) {
    return {Lerp(from.left, to.left, p, d), Lerp(from.top, to.top, p, d),
            Lerp(from.right, to.right, p, d), Lerp(from.bottom, to.bottom, p, d)};
}

RECT ScreenRect(const Settings& settings) {
    return {0, 0, settings.screenWidth, settings.screenHeight};
}

}  // namespace

SpriteSlot* CTessera::GetSprite(int layer, int slot) {
    // An out-of-range slot gives nullptr; any layer other than 0 falls to layer 1.
    if (!InLayer(slot)) return nullptr;
    return layer == 0 ? &m_layer0[slot] : &m_layer1[slot];
}

int CTessera::AllocSprite(int layer, int startSlot) {
    if (layer != 0 && layer != 1) return -1;
    SpriteSlot* slots = layer == 0 ? m_layer0 : m_layer1;
    // Searches from startSlot, with a negative start read as 0, for the first free slot, e.g.
    // slots 0 to 2 used gives 3; -1 when the layer is full or not 0 or 1.
    for (int slot = startSlot < 0 ? 0 : startSlot; slot < kSpriteSlotCount; ++slot) {
        SpriteSlot& sprite = slots[slot];
        if (sprite.used) continue;
        sprite.used = 1;
        sprite.text.Clear();
        sprite.layer = layer;
        sprite.kind = kSpritePicture;
        sprite.blend = 0;
        return slot;
    }
    return -1;
}

int AcquireSprite(CTessera& game, int& slot, int& layerOut, int layer) {
    // The caller's current slot, if any, is freed in layer before a new one is taken from slot 0
    // and written back to slot; slot is -1 when the layer is full.
    if (slot != -1) game.FreeSprite(slot, layer);
    slot = game.AllocSprite(layer, 0);
    layerOut = layer;
    return slot;
}

void CTessera::FreeSprite(int slot, int layer) {
    // A slot of -1 means nothing is held; unlike GetSprite, layers other than 0 and 1 are refused
    // here.
    if (slot == -1 || (layer != 0 && layer != 1)) return;
    if (SpriteSlot* sprite = GetSprite(layer, slot)) {
        sprite->used = 0;
        sprite->layer = -1;
    }
}

void CTessera::ReleaseSprite(int& slot, int layer) {
    FreeSprite(slot, layer);
    slot = -1;
}

void CTessera::ReleaseSprite(HeldSprite& sprite) {
    FreeSprite(sprite.slot, sprite.layer);
    sprite = HeldSprite();
}

int CTessera::SetSprite(int layer, int slot, int texture, int x, int y, const RECT* source) {
    SpriteSlot* sprite = GetSprite(layer, slot);
    if (!sprite) return -1;
    sprite->used = 1;
    // With animFlags cleared, AddSpriteDrawItem uses only the From values until an animation is
    // set.
    sprite->animFlags = 0;
    sprite->kind = kSpritePicture;
    sprite->blend = 0;
    sprite->texture = texture;
    sprite->xFrom = x;
    sprite->yFrom = y;
    if (source) {
        sprite->sourceFrom = *source;
    } else if (texture < 0 || texture >= static_cast<int>(std::size(m_textures))) {
        sprite->sourceFrom = {0, 0, 1, 1};
    } else {
        const CDD9Texture& picture = m_textures[texture];
        bool logical = picture.m_logicalWidth != 0 || picture.m_logicalHeight != 0;
        sprite->sourceFrom = {0, 0, logical ? picture.m_logicalWidth : picture.m_width,
                              logical ? picture.m_logicalHeight : picture.m_height};
    }
    // Width and height start at the source size, e.g. source {0,0,64,32} gives 64 by 32.
    sprite->widthFrom = sprite->sourceFrom.right - sprite->sourceFrom.left;
    sprite->heightFrom = sprite->sourceFrom.bottom - sprite->sourceFrom.top;
    sprite->alphaFrom = 255;
    sprite->tintFrom = sprite->redFrom = sprite->greenFrom = sprite->blueFrom = 0;
    sprite->angleFrom = sprite->pivotXFrom = sprite->pivotYFrom = 0;
    // The clip is reset to the full screen, and it applies only when kSpriteClip is set.
    sprite->clip = ScreenRect(m_settings);
    return slot;
}

int CTessera::SetTextSprite(int layer, int slot, int font, int x, int y, CQnString text) {
    SpriteSlot* sprite = GetSprite(layer, slot);
    if (!sprite) return -1;
    sprite->used = 1;
    sprite->animFlags = 0;
    sprite->kind = kSpriteText;
    sprite->texture = font;
    sprite->xFrom = x;
    sprite->yFrom = y;
    sprite->text = text;
    sprite->alphaFrom = 255;
    // Text starts white and fully opaque at 28 by 28, with texture holding the font.
    sprite->redFrom = sprite->greenFrom = sprite->blueFrom = 255;
    sprite->tintFrom = sprite->angleFrom = sprite->pivotXFrom = sprite->pivotYFrom = 0;
    sprite->widthFrom = sprite->heightFrom = 28;
    sprite->blend = 0;
    sprite->clip = ScreenRect(m_settings);
    return slot;
}

bool CTessera::SetSpriteColor(int layer, int slot, int red, int green, int blue, int alpha) {
    SpriteSlot* sprite = GetSprite(layer, slot);
    // An unused slot is refused, whereas SetSprite marks its slot used.
    if (!sprite || !sprite->used) return false;
    sprite->redFrom = red;
    sprite->greenFrom = green;
    sprite->blueFrom = blue;
    sprite->alphaFrom = alpha;
    return true;
}

bool CTessera::AddSpriteDrawItem(const SpriteSlot* sprite, int list) {
    if (!sprite || !sprite->used) return false;
    // A picture sprite with texture -1 draws nothing; a text sprite is drawn whatever texture
    // holds.
    if (sprite->kind != kSpriteText && sprite->texture == -1) return false;

    const uint32_t flags = sprite->animFlags;
    const uint32_t frame = static_cast<uint32_t>(m_builtFrame);
    // d is the animation length, and p the elapsed frames, clamped to d and 0 before startFrame:
    // start 100, end 130 and built frame 115 give p 15 of 30.
    const uint32_t d = sprite->endFrame - sprite->startFrame;
    uint32_t p = 0;
    if (frame >= sprite->startFrame) p = std::min(frame - sprite->startFrame, d);
    auto value = [&](uint32_t flag, int32_t from, int32_t to) {
        return (flags & flag) ? Lerp(from, to, p, d) : from;
    };

    DrawItem item;
    item.valid = 1;
    item.layer = sprite->layer;
    item.kind = sprite->kind;
    item.blend = sprite->blend;
    if (sprite->kind == kSpriteText) item.text = sprite->text;
    item.texture = sprite->texture;
    item.x = value(kSpriteAnimX, sprite->xFrom, sprite->xTo);
    item.y = value(kSpriteAnimY, sprite->yFrom, sprite->yTo);
    item.width = value(kSpriteAnimWidth, sprite->widthFrom, sprite->widthTo);
    item.height = value(kSpriteAnimHeight, sprite->heightFrom, sprite->heightTo);
    item.alpha = value(kSpriteAnimAlpha, sprite->alphaFrom, sprite->alphaTo);
    // One flag, kSpriteAnimColor, drives tint and all three colour channels together, as
    // kSpriteAnimAngle drives the angle and both pivot values.
    item.tint = value(kSpriteAnimColor, sprite->tintFrom, sprite->tintTo);
    item.red = value(kSpriteAnimColor, sprite->redFrom, sprite->redTo);
    item.green = value(kSpriteAnimColor, sprite->greenFrom, sprite->greenTo);
    item.blue = value(kSpriteAnimColor, sprite->blueFrom, sprite->blueTo);
    item.angle = value(kSpriteAnimAngle, sprite->angleFrom, sprite->angleTo);
    item.pivotX = value(kSpriteAnimAngle, sprite->pivotXFrom, sprite->pivotXTo);
    item.pivotY = value(kSpriteAnimAngle, sprite->pivotYFrom, sprite->pivotYTo);
    item.source = (flags & kSpriteAnimSource) ? LerpRect(sprite->sourceFrom, sprite->sourceTo, p, d)
                                              : sprite->sourceFrom;
    item.clipOn = (flags & kSpriteClip) ? 1 : 0;
    item.clip = sprite->clip;

    // A masked sprite packs texture2 into the high 16 bits and texture into the low 16 bits, e.g.
    // 3 and 5 give 0x00030005.
    if (flags & kSpriteMasked) {
        item.texture =
            static_cast<int32_t>((static_cast<uint32_t>(sprite->texture2) & 0xFFFFu) << 16 |
                                 (static_cast<uint32_t>(sprite->texture) & 0xFFFFu));
    }
    // Lists 0 and 1 choose a draw list; any other value builds the item but stores nothing, and
    // still returns true.
    DrawList* target = list == 0 ? &m_drawList0 : list == 1 ? &m_drawList1 : nullptr;
    if (!(flags & kSpriteCrossFade)) {
        if (target) target->push_back(std::move(item));
        return true;
    }
    // Cross-fade: the second texture shows through with the remaining alpha, from the source-to
    // rectangle.
    DrawItem second = item;
    second.texture = sprite->texture2;
    // The second alpha is 256 minus the first, e.g. 200 leaves 56.
    second.alpha = 256 - item.alpha;
    second.source = sprite->sourceTo;
    if (target) {
        // At p 0 only the first item is pushed, at p>=d only the second, and in between both,
        // first then second; with d 0, p stays 0, so only the first is pushed.
        if (p == 0) {
            target->push_back(std::move(item));
        } else if (p >= d) {
            target->push_back(std::move(second));
        } else {
            target->push_back(std::move(item));
            target->push_back(std::move(second));
        }
    }
    return true;
}
