/*
 * Reads a JSON array of decoration records from an archive entry and looks them up by id. Load
 * reads the whole entry into a zero-ended buffer and hands it to Parse, which appends one
 * DecorationRecord for each element whose texture name fits. Keys missing from an element keep
 * their fallbacks. AnchorOffset turns a placement's offset and anchor into a position for a
 * picture of w × h.
 */
#include "script/Decorations.h"

#include <json-c/json.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/CFPK.h"
#include "engine/Trace.h"

namespace {

// Lets unique_ptr drop the parse tree with json_object_put.
struct JsonDeleter {
    void operator()(json_object* o) const { json_object_put(o); }
};

int32_t IntKey(json_object* element, const char* key, int32_t fallback) {
    json_object* value = nullptr;
    if (!json_object_object_get_ex(element, key, &value)) return fallback;
    // A present key is converted by json_object_get_int whatever its JSON type.
    return json_object_get_int(value);
}

// A record from one array element; false when its texture name does not fit the record.
bool ReadRecord(json_object* element, DecorationRecord& out) {
    // Missing keys fall back to id -1 and 0 for the rest; scale and texture keep whatever the
    // record already held.
    out.id = IntKey(element, "id", -1);
    out.offsetX = IntKey(element, "offsetx", 0);
    out.offsetY = IntKey(element, "offsety", 0);
    out.angle = IntKey(element, "angle", 0);
    out.anchor = IntKey(element, "anchor", 0);
    json_object* value = nullptr;
    if (json_object_object_get_ex(element, "scale", &value))
        out.scale = static_cast<float>(json_object_get_double(value));
    if (json_object_object_get_ex(element, "texture", &value)) {
        const char* name = json_object_get_string(value);
        if (!name) name = "";
        const size_t length = std::strlen(name);
        // The name needs room for its zero: a field of n bytes holds at most n - 1 characters.
        if (length >= sizeof out.texture) {
            Trace("def.json: texture name too long (id %d)\n", out.id);
            return false;
        }
        std::memcpy(out.texture, name, length + 1);
    }
    return true;
}

}  // namespace

bool DecorationTable::Load(const char* file, const char* archive) {
    CFPK fpk;
    if (!fpk.Create(archive) || !fpk.Open(file)) return false;
    const int size = fpk.GetFileSize();
    // A negative size fails; a size of zero goes on to Parse with empty text.
    if (size < 0) return false;
    // One extra byte, so the buffer ends with a zero even when the read fills it.
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    if (size > 0 && fpk.Read(text.data(), size) != size) return false;
    return Parse(text.data(), static_cast<size_t>(size));
}

bool DecorationTable::Parse(const char* text, size_t length) {
    // json_tokener_parse reads up to the first zero; an embedded one ends the text there.
    std::string copy(text, length);
    std::unique_ptr<json_object, JsonDeleter> root(json_tokener_parse(copy.c_str()));
    // Anything other than a top-level array is refused; an empty array succeeds with no records.
    if (!root || !json_object_is_type(root.get(), json_type_array)) return false;
    const size_t count = json_object_array_length(root.get());
    for (size_t i = 0; i < count; ++i) {
        json_object* element = json_object_array_get_idx(root.get(), i);
        if (!element) continue;
        DecorationRecord record;
        // A record whose texture name is too long is skipped while the others still load. Records
        // are appended, so a second Parse adds to the earlier ones.
        if (ReadRecord(element, record)) m_records.push_back(record);
    }
    return true;
}

const DecorationRecord* DecorationTable::Find(int32_t id) const {
    for (const DecorationRecord& record : m_records) {
        // When ids repeat, the first match wins.
        if (record.id == id) return &record;
    }
    return nullptr;
}

std::pair<int32_t, int32_t> DecorationTable::AnchorOffset(const DecorationPlacement* record,
                                                          int32_t w, int32_t h) {
    // Without a placement the offset is 0, 0.
    if (!record) return {0, 0};
    // In 64 bits, so that offsets near the int limits wrap instead of overflowing.
    const int64_t x = record->offsetX;
    const int64_t y = record->offsetY;
    // The halves round toward zero: w 5 gives 2.
    const int64_t halfW = w / 2;
    const int64_t halfH = h / 2;
    auto point = [](int64_t px, int64_t py) {
        return std::pair<int32_t, int32_t>(static_cast<int32_t>(px), static_cast<int32_t>(py));
    };
    // Anchor centre with offset 10, 20 and h 100 gives 10, -30.
    switch (record->anchor) {
        case kAnchorCentre:
            return point(x, y - halfH);
        case kAnchorTopCentre:
            return point(x, y - h);
        case kAnchorTopRight:
            return point(x + halfW, y - h);
        case kAnchorMiddleLeft:
            return point(x - halfW, y - halfH);
        case kAnchorMiddleRight:
            return point(x + halfW, y - halfH);
        case kAnchorBottomLeft:
            return point(x - halfW, y);
        case kAnchorBottomCentre:
            return point(x, y);
        case kAnchorBottomRight:
            return point(x + halfW, y);
        default:  // top left, and any unknown anchor
            return point(x - halfW, y - h);
    }
}
