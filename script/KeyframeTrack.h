// Keyframe tracks: sorted lists of one-property segments that write a sprite's from-values
// frame by frame.
#pragma once

#include <cstdint>
#include <list>

struct SpriteSlot;

// Properties a segment writes.
enum : int32_t {
    kKeyX = 1,
    kKeyY = 2,
    kKeyAlpha = 3,
    kKeyWidth = 4,
    kKeyHeight = 5,
    kKeyAngle = 6,
    kKeyPivotX = 7,
    kKeyPivotY = 8,
};

struct KeyframeTrack {
    int32_t startFrame;  // -1 ends a table
    int32_t endFrame;
    int32_t property;
    int32_t from;
    int32_t to;
};

using KeyframeList = std::list<KeyframeTrack>;

// Inserts every segment of the table (up to the one starting at -1) in start-frame order, after
// the segments with the same start; returns the list's length (0 for a null table or list).
int InsertKeyframes(const KeyframeTrack* table, KeyframeList* list);

// Writes the segments that have started by `frame` into the sprite and drops the finished ones;
// true once the list is empty. False for a null list or sprite.
bool EvaluateKeyframes(int frame, KeyframeList* list, SpriteSlot* sprite);
