// Cursors and icons: Windows cursor (.cur) and icon (.ico) files turned into SDL colour
// cursors and window icons, the system arrow, and the cursor shown over our windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/WindowTypes.h"

struct SDL_Window;

namespace platform {

struct CursorImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    std::vector<uint8_t> rgba;  // top row first, 4 bytes a pixel
};

// Reads a .cur or .ico file and picks the image closest to 32 × 32 (the larger colour depth
// among equals). Bitmap images of 1, 4, 8, 24 and 32 bits and PNG images are understood.
// False for anything malformed or truncated.
bool ParseCursorFile(const uint8_t* data, size_t size, CursorImage* out);

constexpr int IDC_ARROW = 32512;

// Null when the file cannot be read or parsed.
HCURSOR LoadCursorFromFileA(const char* gamePath);
// System cursors (IDC_ARROW); the instance is ignored.
HCURSOR LoadCursorA(HINSTANCE instance, int id);
HCURSOR CreateCursorFromImage(const CursorImage& image);
HICON CreateIconFromImage(const CursorImage& image);
bool DestroyCursor(HCURSOR cursor);
// The image behind a cursor or icon; null for system cursors.
const CursorImage* GetCursorImage(HCURSOR cursor);

// Shows the cursor over our windows; null hides it. Returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Gives the window the icon's picture (null leaves the desktop's default).
bool ApplyWindowIcon(SDL_Window* window, HICON icon);

}  // namespace platform
