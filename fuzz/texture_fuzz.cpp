// The texture's own KG upload (CDD9Texture::LoadKG) from any bytes: the header sizes the tiles
// and the pixel buffer, the rows are unpacked and uploaded tile by tile, and what loads is drawn
// once. Input: one byte that picks the device and the clamp, then the KG file. The devices are
// made once: one that holds a picture in one texture, and one with small power-of-two square
// textures and separate alpha layers, so that short inputs already make grids of tiles.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "ScratchFile.h"
#include "engine/CD3D9.h"
#include "engine/CDD9Texture.h"
#include "platform/d3d9/IDirect3D9.h"

namespace {

// Rows may share packed data, so a few bytes can describe a picture of many megapixels that
// takes long to unpack and upload; larger ones are left to the loader's own limit and its tests.
constexpr uint64_t kPixelLimit = uint64_t{1} << 16;

std::unique_ptr<CD3D9> MakeDevice(D3D9AdapterDescription adapter, bool singleLayer) {
    SetD3D9TestAdapters({std::move(adapter)});
    auto device = std::make_unique<CD3D9>();
    device->SetWindow(nullptr);
    device->SetMode(320, 180, D3DFMT_X8R8G8B8);
    device->m_managedPool = true;
    device->m_singleLayer = singleLayer;
    if (device->EnumerateAdapters() != 1 || !device->CreateDevice(0, true, 0)) std::abort();
    SetD3D9TestAdapters({});
    return device;
}

CD3D9& Device(int which) {
    static std::unique_ptr<CD3D9> devices[2] = {
        MakeDevice(MakeD3D9Adapter(1280, 720), true), [] {
            D3D9AdapterDescription small = MakeD3D9Adapter(1280, 720);
            small.maxTextureWidth = small.maxTextureHeight = 64;
            small.textureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
            return MakeDevice(small, false);
        }()};
    return *devices[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    // The KG header's u16 width and height follow the magic.
    const auto width = static_cast<uint64_t>(data[5] | data[6] << 8);
    const auto height = static_cast<uint64_t>(data[7] | data[8] << 8);
    if (width * height > kPixelLimit) return 0;
    CD3D9& device = Device(data[0] & 1);
    const bool clamp = (data[0] & 2) != 0;
    const std::string path = WriteScratchFile("texture_fuzz", data + 1, size - 1);
    if (path.empty()) return 0;

    CDD9Texture texture;
    if (texture.LoadKG(&device, path.c_str(), "", clamp)) {
        const RECT destination = {3, 5, 83, 50};
        const RECT source = {0, 0, texture.m_logicalWidth, texture.m_logicalHeight};
        if (device.BeginScene()) {
            texture.Draw(&destination, &source, true);
            device.EndScene();
        }
        // The recipe reads the file again, as after a lost device.
        texture.Release();
        texture.Restore(&device);
    }
    unlink(path.c_str());
    return 0;
}
