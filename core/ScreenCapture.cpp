// The picture of the capture texture written to an image file: copied from video memory into a
// system-memory surface, from there into a bitmap, and written as JPEG (quality 80) whatever the
// file name's extension.
#include "core/CTessera.h"
#include "engine/CSurface.h"
#include "platform/Gdi.h"
#include "platform/ProcessEnd.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/image/Jpeg.h"

bool CTessera::SaveScreenCapture(CDD9Texture& texture, const CQnString& fileName) {
    CDD9Surface level;
    if (!texture.GetSurface(level)) return false;
    CDD9Surface copy;
    if (!m_d3d.m_device ||
        !copy.Create(&m_d3d, level.m_width, level.m_height, D3DFMT_X8R8G8B8, true) ||
        FAILED(m_d3d.m_device->GetRenderTargetData(level.m_surface, copy.m_surface)))
        return false;
    CSurface bitmap;
    if (!bitmap.Create(copy.m_width, copy.m_height)) return false;
    HDC source = copy.GetDC();
    if (!source) return false;
    BitBlt(bitmap.GetDC(), 0, 0, copy.m_width, copy.m_height, source, 0, 0, SRCCOPY);
    bool saved = false;
    {
        const platform::MainThreadWrite writing;
        saved = SaveBitmapAsJpeg(bitmap.UnselectBitmap(), fileName.GetString());
    }
    bitmap.SelectBitmap();
    copy.ReleaseDC();
    return saved;
}
