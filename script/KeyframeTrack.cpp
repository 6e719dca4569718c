/*
 * Segment tables are merged into a list kept in start-frame order. Each frame the list is walked
 * from its front: segments whose end frame has passed are dropped, and the others write
 * interpolated values into the sprite's from-fields. EvaluateKeyframes stops at the first segment
 * not yet started, so it relies on the order that InsertKeyframes keeps.
 */
#include "script/KeyframeTrack.h"

#include <algorithm>

#include "script/SpriteSlot.h"

int InsertKeyframes(const KeyframeTrack* table, KeyframeList* list) {
    if (!table || !list) return 0;
    for (const KeyframeTrack* segment = table; segment->startFrame != -1; ++segment) {
        // Finds the first strictly later start, so a new segment lands after existing ones with
        // the same start.
        auto later = std::find_if(list->begin(), list->end(), [&](const KeyframeTrack& entry) {
            return entry.startFrame > segment->startFrame;
        });
        list->insert(later, *segment);
    }
    return static_cast<int>(list->size());
}

namespace {

int32_t* PropertyField(SpriteSlot& sprite, int32_t property) {
    switch (property) {
        case kKeyX:
            return &sprite.xFrom;
        case kKeyY:
            return &sprite.yFrom;
        case kKeyAlpha:
            return &sprite.alphaFrom;
        case kKeyWidth:
            return &sprite.widthFrom;
        case kKeyHeight:
            return &sprite.heightFrom;
        case kKeyAngle:
            return &sprite.angleFrom;
        case kKeyPivotX:
            return &sprite.pivotXFrom;
        case kKeyPivotY:
            return &sprite.pivotYFrom;
        default:
            return nullptr;
    }
}

}  // namespace

bool EvaluateKeyframes(int frame, KeyframeList* list, SpriteSlot* sprite) {
    if (!list || !sprite) return false;
    for (auto it = list->begin(); it != list->end() && it->startFrame <= frame;) {
        // A segment is still written on its end frame and is removed on the next evaluation.
        if (it->endFrame < frame) {
            it = list->erase(it);
            continue;
        }
        int32_t d = static_cast<int32_t>(static_cast<uint32_t>(it->endFrame) -
                                         static_cast<uint32_t>(it->startFrame));
        int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(frame) -
                                               static_cast<uint32_t>(it->startFrame));
        // A segment with no length writes `from` without calling Interpolate32.
        int32_t value = d > 0 ? Interpolate32(it->from, it->to, elapsed, d) : it->from;
        // Angles wrap into 0-255: -10 becomes 246.
        if (it->property == kKeyAngle) value = (value + 256) % 256;
        if (int32_t* field = PropertyField(*sprite, it->property)) *field = value;
        ++it;
    }
    return list->empty();
}
