// Decorations of standing characters: small pictures drawn at a point of a character's picture,
// defined in "def.json" and attached to a standing slot by the script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>

// Where and how a decoration is drawn; a standing slot keeps a copy (24 bytes, as save slots
// store it). Id -1: none.
struct DecorationPlacement {
    int32_t id = -1;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    float scale = 1.0f;
    int32_t angle = 0;  // degrees
    int32_t anchor = 0;
};
static_assert(sizeof(DecorationPlacement) == 24);

struct DecorationRecord : DecorationPlacement {
    char texture[64] = {};
};

// Anchor points on a character's picture.
enum DecorationAnchor : int32_t {
    kAnchorCentre,
    kAnchorTopLeft,
    kAnchorTopCentre,
    kAnchorTopRight,
    kAnchorMiddleLeft,
    kAnchorMiddleRight,
    kAnchorBottomLeft,
    kAnchorBottomCentre,
    kAnchorBottomRight,
};

class DecorationTable {
public:
    // Appends one record per element of the JSON array in the archive entry; false when the
    // archive or entry cannot be opened or the text is no JSON array. Records already held stay.
    bool Load(const char* file, const char* archive);
    // The same from text already read.
    bool Parse(const char* text, size_t length);
    // The first record with the id, null when none.
    const DecorationRecord* Find(int32_t id) const;
    void Clear() { m_records.clear(); }
    const std::list<DecorationRecord>& Records() const { return m_records; }

    // The decoration's centre relative to the middle of the bottom edge of a w x h character;
    // (0, 0) for a null record.
    static std::pair<int32_t, int32_t> AnchorOffset(const DecorationPlacement* record, int32_t w,
                                                    int32_t h);

private:
    std::list<DecorationRecord> m_records;  // file order; the first of an id wins
};
