// Reads arbitrary bytes as a cursor or icon file; nothing may read outside the bytes, and an
// accepted image must have the size it claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/Cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::CursorImage image;
    if (platform::ParseCursorFile(data, size, &image)) {
        const size_t expected =
            static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
        if (image.width <= 0 || image.height <= 0 || image.rgba.size() != expected ||
            image.hotX < 0 || image.hotX >= image.width || image.hotY < 0 ||
            image.hotY >= image.height) {
            std::abort();
        }
    }
    return 0;
}
