// The D3DX image services the engine uses: image information and loading into a surface from
// a file in memory (BMP, including RLE-compressed BMP, PNG, JPEG and TGA), and the version check.
#pragma once

#include "platform/d3d9/D3D9Types.h"

class IDirect3DSurface9;

constexpr UINT D3DX_SDK_VERSION = 43;
constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;

enum D3DXIMAGE_FILEFORMAT : uint32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;  // A8R8G8B8 when the picture has alpha, else X8R8G8B8
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// TRUE when the runtime matches the versions the program was built for.
BOOL D3DXCheckVersion(UINT d3dSdkVersion, UINT d3dxSdkVersion);

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// Decodes the picture and writes its sourceRect (null = all) into destRect of the surface
// (null = all), converted to the surface's format; sizes that differ are sampled by nearest
// neighbour. A non-zero colorKey (A8R8G8B8) makes matching pixels transparent black.
HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* destination, const void* palette,
                                        const RECT* destRect, const void* data, UINT size,
                                        const RECT* sourceRect, DWORD filter, D3DCOLOR colorKey,
                                        D3DXIMAGE_INFO* info);
