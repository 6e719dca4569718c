// Feeds arbitrary bytes to the D3DX image reader (BMP with and without RLE, PNG, JPEG, TGA):
// the information, then a load into a surface of the size it reports.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3dx/D3DX9.h"

namespace {

// Larger pictures are skipped: their surface alone would outgrow the fuzzer's memory.
constexpr UINT kSideLimit = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    D3DXIMAGE_INFO info;
    if (FAILED(D3DXGetImageInfoFromFileInMemory(data, static_cast<UINT>(size), &info))) return 0;
    if (info.Width == 0 || info.Height == 0 || info.Width > kSideLimit ||
        info.Height > kSideLimit) {
        return 0;
    }
    auto* surface =
        new IDirect3DSurface9(info.Width, info.Height, D3DFMT_A8R8G8B8, 0, D3DPOOL_SYSTEMMEM);
    D3DXLoadSurfaceFromFileInMemory(surface, nullptr, nullptr, data, static_cast<UINT>(size),
                                    nullptr, D3DX_DEFAULT, 0, nullptr);
    // A smaller destination samples the picture.
    RECT half = {0, 0, static_cast<int32_t>((info.Width + 1) / 2),
                 static_cast<int32_t>((info.Height + 1) / 2)};
    D3DXLoadSurfaceFromFileInMemory(surface, nullptr, &half, data, static_cast<UINT>(size), nullptr,
                                    D3DX_DEFAULT, 0xFF000000u, nullptr);
    surface->Release();
    return 0;
}
