// One picture in video memory as a grid of textures (tiles), so that pictures larger than the
// device's maximum texture size, or devices that want power-of-two or square textures, still
// draw at the picture's own pixel size. Each tile is a colour texture plus, when the colour
// format has no alpha, an alpha texture. The object carries the draw state (alpha, tint,
// rotation, filter, clip) and the recipe it is rebuilt from after the device is re-created.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/D3D9Types.h"

class CD3D9;
class CDD9Surface;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;

class CDD9Texture {
public:
    struct _TILE {
        IDirect3DTexture9* color;
        IDirect3DTexture9* alpha;
        RECT placement;
        float u;
        float v;
    };

    CDD9Texture();
    virtual ~CDD9Texture();
    CDD9Texture(const CDD9Texture&) = delete;
    CDD9Texture& operator=(const CDD9Texture&) = delete;

    bool Create(CD3D9* device, int width, int height, bool wantAlpha, bool renderTarget,
                D3DFORMAT format);
    bool CreateClamped(CD3D9* device, int width, int height, bool wantAlpha, bool renderTarget,
                       D3DFORMAT format);
    bool LoadKG(CD3D9* device, const char* file, const char* archive, bool clamp);
    bool LoadImage(CD3D9* device, const char* file, const char* archive, uint32_t colorKey,
                   bool clamp);
    bool CopyFromSurface(CDD9Surface* source, int ignored1, int ignored2, const RECT* sourceRect);
    CDD9Surface* GetSurface(CDD9Surface& out);
    bool Restore(CD3D9* device);
    void Release();

    bool Draw(const RECT* destination, const RECT* source, bool alphaBlend);
    bool DrawBlend(const RECT* destination, const RECT* source, int ignored, int mode);
    bool DrawQuad(const int points[8], const RECT* source, int ignored, int mode);
    bool DrawMasked(const RECT* destination, const RECT* source, CDD9Texture* mask, int level);

    void SetTint(int level) { m_tintLevel = level; }
    void SetTintColor(int red, int green, int blue) {
        m_tintRed = red;
        m_tintGreen = green;
        m_tintBlue = blue;
    }

    std::vector<_TILE> m_tiles;
    CD3D9* m_device = nullptr;
    int32_t m_maxWidth = 0;
    int32_t m_maxHeight = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    int32_t m_alpha = 255;
    int32_t m_tintLevel = 0;
    int32_t m_tintRed = 0;
    int32_t m_tintGreen = 0;
    int32_t m_tintBlue = 0;
    uint32_t m_vertexColor = 0;
    int32_t m_angle = 0;
    int32_t m_pivotX = 0;
    int32_t m_pivotY = 0;
    bool m_clamped = false;
    int32_t m_logicalWidth = 0;
    int32_t m_logicalHeight = 0;
    float m_scaleU = 1.0f;
    float m_scaleV = 1.0f;
    int32_t m_filter = 0;
    bool m_clip = false;
    RECT m_clipRect{};
    bool m_loaded = false;
    bool m_fromFile = false;
    int32_t m_createWidth = 0;
    int32_t m_createHeight = 0;
    bool m_isKG = false;
    char m_fileName[260] = {};
    char m_archiveName[260] = {};
    uint32_t m_colorKey = 0;
    bool m_wantAlpha = false;
    bool m_renderTarget = false;

private:
    enum class DrawKind { kPlain, kQuad, kMasked };

    bool DrawPieces(DrawKind kind, const RECT* destination, const RECT* source, const int* points,
                    CDD9Texture* mask, int level, int blendMode, bool checkBlendOp);
    void SetStages(DrawKind kind, bool alphaTextures);
    void SetBlendMode(int mode, bool checkBlendOp);
    void SetFilters();
    bool DrawPiece(DrawKind kind, const _TILE& tile, const float (*corners)[2], const float uv[4],
                   CDD9Texture* mask, IDirect3DVertexBuffer9* buffer);
};

// Converts the rectangle of an A8R8G8B8 picture into a tile's colour and alpha textures.
struct ImageRect {
    int32_t bufferWidth;
    int32_t bufferHeight;
    const uint32_t* pixels;
    RECT rect;
};
bool UploadImageRect(CD3D9* device, IDirect3DTexture9* color, IDirect3DTexture9* alpha,
                     const ImageRect& source);
