// The picture of the capture texture written to an image file: copied from video memory into a
// system-memory surface, from there into a bitmap, and written in the format the file name
// says: PNG for ".png" (the photo, the posted screenshot), JPEG at quality 80 for any other
// name (the save slots' thumbnails).
#include <climits>

#include "core/CTessera.h"
#include "engine/CSurface.h"
#include "engine/PathUtil.h"
#include "platform/Gdi.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/image/Jpeg.h"
#include "platform/image/PngIO.h"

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
    char extension[PATH_MAX];
    GetFileExtension(fileName.GetString(), extension, sizeof extension);
    HBITMAP picture = bitmap.UnselectBitmap();
    const bool saved = CQnString(extension).EqualNoCase(".png")
                           ? SaveBitmapAsPng(picture, fileName.GetString())
                           : SaveBitmapAsJpeg(picture, fileName.GetString());
    bitmap.SelectBitmap();
    copy.ReleaseDC();
    return saved;
}
