// The Windows-style base types every layer shares: integer widths, handles, points and
// rectangles. The records behind the handles belong to the services that hand them out.
#pragma once

#include <cstdint>

using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using HRESULT = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace platform {
struct WindowRecord;
struct ModuleRecord;
struct CursorRecord;
struct MenuRecord;
struct BrushRecord;
struct FontRecord;
}  // namespace platform

using HWND = platform::WindowRecord*;
using HINSTANCE = platform::ModuleRecord*;
// Cursors and icons share their file format and their record.
using HCURSOR = platform::CursorRecord*;
using HICON = platform::CursorRecord*;
using HMENU = platform::MenuRecord*;
using HBRUSH = platform::BrushRecord*;
using HFONT = platform::FontRecord*;
// A monitor is identified by its display index + 1 (0 = none).
using HMONITOR = uintptr_t;

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A device context: a window's (for painting), or one over the 32-bit pixels of a surface
// (for copying them with BitBlt); a window's has no pixels.
struct DeviceContext {
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    HWND hwnd = nullptr;
};
using HDC = DeviceContext*;
