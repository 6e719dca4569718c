/*
 * Builds the adapter list a Direct3D object reports and answers the Direct3D 9 adapter queries
 * from it. DescribeD3D9Adapters turns each display SDL reports into a D3D9AdapterDescription
 * seeded by MakeD3D9Adapter, unless tests installed a list with SetD3D9TestAdapters. With no
 * usable display, it returns a single virtual 1280 x 720 adapter. Direct3DCreate9 takes that list
 * once, so each IDirect3D9 keeps the adapters that existed when it was made. Every query checks
 * its adapter index against that list, and CreateDevice validates and completes the present
 * parameters before building a device from the adapter's capabilities.
 */
#include "platform/d3d9/IDirect3D9.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Window.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/PixelFormat.h"

namespace {

// The game's own resolution. It is offered as an extra full-screen mode on displays at least this
// large, and it is the back buffer size for a windowed device that has neither a size nor an SDL
// window.
constexpr int kGameWidth = 1280;
constexpr int kGameHeight = 720;
// Reported as both the maximum texture width and height; the device's CreateTexture refuses larger
// sizes through these caps.
constexpr DWORD kMaxTextureSize = 4096;

// Guards g_testAdapters, which SetD3D9TestAdapters writes and DescribeD3D9Adapters reads.
std::mutex g_testAdaptersMutex;
std::vector<D3D9AdapterDescription> g_testAdapters;

// Format is left out of the comparison, so two modes of equal size and refresh rate count as one.
bool SameMode(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate;
}

// Appends an X8R8G8B8 mode unless one with the same size and refresh rate is already listed,
// keeping the first entry's position. Adding 1280 x 720 at 60 twice leaves one entry.
void AddMode(std::vector<D3DDISPLAYMODE>& modes, UINT width, UINT height, UINT refresh) {
    D3DDISPLAYMODE mode{width, height, refresh, D3DFMT_X8R8G8B8};
    if (std::none_of(modes.begin(), modes.end(),
                     [&](const auto& m) { return SameMode(m, mode); })) {
        modes.push_back(mode);
    }
}

// FNV-1a over the adapter's name and index: the same device GUID in every run.
GUID StableGuid(const std::string& name, UINT index) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&](uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    for (char c : name) {
        mix(static_cast<uint8_t>(c));
    }
    // Only the low byte of the index is mixed in, after all the name's bytes.
    mix(static_cast<uint8_t>(index));
    // A second 64-bit value, derived by multiplying the hash, fills the eight Data4 bytes, lowest
    // byte first.
    uint64_t second = hash * 0x9E3779B97F4A7C15ull;
    GUID guid{};
    // Data1 takes bits 32 to 63 of the hash, Data2 bits 16 to 31 and Data3 bits 0 to 15.
    guid.Data1 = static_cast<uint32_t>(hash >> 32);
    guid.Data2 = static_cast<uint16_t>(hash >> 16);
    guid.Data3 = static_cast<uint16_t>(hash);
    for (int i = 0; i < 8; ++i) {
        guid.Data4[i] = static_cast<uint8_t>(second >> (8 * i));
    }
    return guid;
}

}  // namespace

// Supplies the capabilities every adapter starts from. DescribeD3D9Adapters keeps these caps and
// formats but replaces the name, monitor, refresh rate and modes. At exactly 1280 x 720 the second
// AddMode finds a duplicate and the list holds one mode; at 1920 x 1080 it holds 1920 x 1080 and
// 1280 x 720, both at 60.
D3D9AdapterDescription MakeD3D9Adapter(int width, int height) {
    D3D9AdapterDescription a;
    a.name = "varentioEx software rasterizer";
    a.monitor = {0, 0, width, height};
    a.refreshRate = 60;
    AddMode(a.modes, static_cast<UINT>(width), static_cast<UINT>(height), 60);
    if (width >= kGameWidth && height >= kGameHeight) {
        AddMode(a.modes, kGameWidth, kGameHeight, 60);
    }
    // Only these four formats pass CheckDeviceFormat for checks that are neither render target nor
    // surface.
    a.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A8};
    a.maxTextureWidth = a.maxTextureHeight = kMaxTextureSize;
    a.maxTextureBlendStages = kD3DStageCount;
    a.textureCaps = D3DPTEXTURECAPS_ALPHA;
    a.textureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                          D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    a.primitiveMiscCaps =
        D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_BLENDOP;
    a.textureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                      D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED |
                      D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                      D3DTEXOPCAPS_BLENDFACTORALPHA;
    return a;
}

std::vector<D3D9AdapterDescription> DescribeD3D9Adapters() {
    {
        // The lock covers only the copy of the test list; SDL is queried without holding it.
        std::lock_guard lock(g_testAdaptersMutex);
        if (!g_testAdapters.empty()) {
            return g_testAdapters;
        }
    }
    std::vector<D3D9AdapterDescription> adapters;
    // Without SDL video initialised, no display is queried, the loop is skipped and the virtual
    // adapter below is used.
    int displays = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
    for (int d = 0; d < displays; ++d) {
        SDL_Rect bounds;
        SDL_DisplayMode current;
        // A display whose bounds or desktop mode SDL cannot report is left out, so adapter indices
        // can differ from SDL display indices.
        if (SDL_GetDisplayBounds(d, &bounds) != 0 || SDL_GetDesktopDisplayMode(d, &current) != 0) {
            continue;
        }
        D3D9AdapterDescription a = MakeD3D9Adapter(bounds.w, bounds.h);
        if (const char* name = SDL_GetDisplayName(d)) {
            a.name = name;
        }
        // Stored as left, top, right, bottom: a 1920 x 1080 display placed at x 1920 becomes
        // {1920, 0, 3840, 1080}.
        a.monitor = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
        // SDL reports 0 when the refresh rate is unknown; 60 is used then, here and for each
        // listed mode.
        a.refreshRate = current.refresh_rate > 0 ? static_cast<UINT>(current.refresh_rate) : 60;
        // The 60 Hz modes from MakeD3D9Adapter are dropped, so the list holds what SDL reports
        // plus the modes added below.
        a.modes.clear();
        int count = SDL_GetNumDisplayModes(d);
        for (int m = 0; m < count; ++m) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(d, m, &mode) == 0 && mode.w > 0 && mode.h > 0) {
                AddMode(a.modes, static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                        mode.refresh_rate > 0 ? static_cast<UINT>(mode.refresh_rate) : 60);
            }
        }
        // The desktop size at the desktop refresh rate is offered even if SDL listed no modes;
        // AddMode skips it when SDL already listed it.
        AddMode(a.modes, static_cast<UINT>(bounds.w), static_cast<UINT>(bounds.h), a.refreshRate);
        // Full screen is the desktop scaled by SDL, so the game size is offered where it fits.
        if (bounds.w >= kGameWidth && bounds.h >= kGameHeight) {
            AddMode(a.modes, kGameWidth, kGameHeight, a.refreshRate);
        }
        adapters.push_back(std::move(a));
    }
    // Fallback when SDL video is off or no display could be described, so the adapter count is
    // never zero.
    if (adapters.empty()) {
        adapters.push_back(MakeD3D9Adapter(kGameWidth, kGameHeight));
    }
    return adapters;
}

// The list is moved in, and an empty list makes DescribeD3D9Adapters query SDL again. Objects
// already created keep the adapters they were given.
void SetD3D9TestAdapters(std::vector<D3D9AdapterDescription> adapters) {
    std::lock_guard lock(g_testAdaptersMutex);
    g_testAdapters = std::move(adapters);
}

// Each successful call describes the adapters anew and returns a new object.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    return new IDirect3D9(DescribeD3D9Adapters());
}

IDirect3D9::IDirect3D9(std::vector<D3D9AdapterDescription> adapters)
    : m_adapters(std::move(adapters)) {}

// The flags argument is ignored. The identifier is zeroed first so every field not set below reads
// as zero; snprintf truncates a long adapter name to the Description buffer.
HRESULT IDirect3D9::GetAdapterIdentifier(UINT adapter, DWORD,
                                         D3DADAPTER_IDENTIFIER9* identifier) const {
    if (adapter >= m_adapters.size() || !identifier) {
        return D3DERR_INVALIDCALL;
    }
    const D3D9AdapterDescription& a = m_adapters[adapter];
    *identifier = {};
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "varentioEx");
    std::snprintf(identifier->Description, sizeof identifier->Description, "%s", a.name.c_str());
    // Numbered from one, so adapter 0 ends in DISPLAY1, matching the HMONITOR value
    // GetAdapterMonitor returns.
    std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "\\\\.\\DISPLAY%u",
                  adapter + 1);
    // Derived from name and index, so the identifier stays the same across runs as long as the
    // display name does.
    identifier->DeviceIdentifier = StableGuid(a.name, adapter);
    return D3D_OK;
}

UINT IDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) const {
    // Only X8R8G8B8 has modes; any other format, or an unknown adapter, reports none.
    if (adapter >= m_adapters.size() || format != D3DFMT_X8R8G8B8) {
        return 0;
    }
    return static_cast<UINT>(m_adapters[adapter].modes.size());
}

HRESULT IDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                     D3DDISPLAYMODE* out) const {
    // Reusing GetAdapterModeCount also checks the adapter and format: for an unknown adapter the
    // count is 0, so every mode index is rejected.
    if (!out || mode >= GetAdapterModeCount(adapter, format)) {
        return D3DERR_INVALIDCALL;
    }
    *out = m_adapters[adapter].modes[mode];
    return D3D_OK;
}

HRESULT IDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) const {
    if (adapter >= m_adapters.size() || !mode) {
        return D3DERR_INVALIDCALL;
    }
    // The current mode comes from the monitor rectangle and desktop refresh rate, not from the
    // modes list.
    const D3D9AdapterDescription& a = m_adapters[adapter];
    *mode = {static_cast<UINT>(a.monitor.right - a.monitor.left),
             static_cast<UINT>(a.monitor.bottom - a.monitor.top), a.refreshRate, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) const {
    if (adapter >= m_adapters.size()) {
        return D3DERR_INVALIDCALL;
    }
    // A windowed device may leave the back buffer format unknown; CreateDevice replaces it with
    // X8R8G8B8 before calling here.
    bool backBufferOk = backBufferFormat == D3DFMT_X8R8G8B8 ||
                        backBufferFormat == D3DFMT_A8R8G8B8 ||
                        (windowed && backBufferFormat == D3DFMT_UNKNOWN);
    return displayFormat == D3DFMT_X8R8G8B8 && backBufferOk ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) const {
    if (adapter >= m_adapters.size()) {
        return D3DERR_INVALIDCALL;
    }
    // Any other display format fails, whatever is asked.
    if (adapterFormat != D3DFMT_X8R8G8B8) {
        return D3DERR_NOTAVAILABLE;
    }
    const auto& formats = m_adapters[adapter].textureFormats;
    bool listed = std::find(formats.begin(), formats.end(), checkFormat) != formats.end();
    // Later checks replace the answer rather than narrow it. A render target is judged only by
    // these two formats, and a surface resource type only by whether the format has a known pixel
    // size.
    if (usage & D3DUSAGE_RENDERTARGET) {
        listed = checkFormat == D3DFMT_X8R8G8B8 || checkFormat == D3DFMT_A8R8G8B8;
    }
    if (resourceType == D3DRTYPE_SURFACE) {
        listed = d3d9::BytesPerPixel(checkFormat) != 0;
    }
    return listed ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) const {
    if (adapter >= m_adapters.size() || !caps) {
        return D3DERR_INVALIDCALL;
    }
    const D3D9AdapterDescription& a = m_adapters[adapter];
    *caps = {};
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    caps->PrimitiveMiscCaps = a.primitiveMiscCaps;
    // Blend caps are fixed; the other adapter-specific caps come from the description, so test
    // adapters change what devices see.
    caps->SrcBlendCaps = caps->DestBlendCaps =
        D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
    caps->TextureCaps = a.textureCaps;
    caps->TextureFilterCaps = a.textureFilterCaps;
    caps->StretchRectFilterCaps = a.textureFilterCaps;
    caps->MaxTextureWidth = a.maxTextureWidth;
    caps->MaxTextureHeight = a.maxTextureHeight;
    caps->TextureOpCaps = a.textureOpCaps;
    caps->MaxTextureBlendStages = a.maxTextureBlendStages;
    caps->MaxSimultaneousTextures = a.maxTextureBlendStages;
    // FVFCaps receives the stage count; in Direct3D 9 its low bits give the number of texture
    // coordinate sets.
    caps->FVFCaps = kD3DStageCount;
    return D3D_OK;
}

HMONITOR IDirect3D9::GetAdapterMonitor(UINT adapter) const {
    // Monitors are numbered from 1 so that 0 can mean no monitor; GetMonitorRect undoes the
    // offset.
    return adapter < m_adapters.size() ? adapter + 1 : 0;
}

bool IDirect3D9::GetMonitorRect(HMONITOR monitor, RECT* rect) const {
    if (monitor == 0 || monitor > m_adapters.size() || !rect) {
        return false;
    }
    *rect = m_adapters[monitor - 1].monitor;
    return true;
}

// Validates the request, then completes the present parameters in place, so the caller's structure
// is written. It builds the device with this adapter's caps and refresh rate.
HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice9** device) {
    if (adapter >= m_adapters.size() || !parameters || !device ||
        (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) {
        return D3DERR_INVALIDCALL;
    }
    constexpr DWORD kProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                  D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                  D3DCREATE_MIXED_VERTEXPROCESSING;
    // Exactly one vertex processing mode must be chosen: SOFTWARE alone passes, SOFTWARE with
    // HARDWARE counts two bits and fails, and none counts zero and fails.
    if (std::popcount(behaviorFlags & kProcessing) != 1) {
        return D3DERR_INVALIDCALL;
    }
    D3DPRESENT_PARAMETERS& p = *parameters;
    const D3D9AdapterDescription& a = m_adapters[adapter];
    if (p.Windowed) {
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) {
            p.BackBufferFormat = D3DFMT_X8R8G8B8;
        }
        // A zero size takes the SDL window's size, preferring the device window to the focus
        // window; without an SDL window, 1280 x 720 is kept.
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            int w = kGameWidth, h = kGameHeight;
            HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
            if (SDL_Window* sdl = platform::GetSdlWindow(window)) {
                SDL_GetWindowSize(sdl, &w, &h);
            }
            p.BackBufferWidth = static_cast<UINT>(w);
            p.BackBufferHeight = static_cast<UINT>(h);
        }
    } else {
        // Full screen needs a listed mode of exactly this size. The refresh rate is not compared,
        // and the back buffer format is checked below.
        D3DDISPLAYMODE wanted{p.BackBufferWidth, p.BackBufferHeight, 0, D3DFMT_X8R8G8B8};
        bool modeExists = std::any_of(a.modes.begin(), a.modes.end(), [&](const auto& m) {
            return m.Width == wanted.Width && m.Height == wanted.Height;
        });
        if (!modeExists) {
            return D3DERR_NOTAVAILABLE;
        }
    }
    // Back buffers over 16384 in either dimension are refused, the same limit as for offscreen
    // surfaces.
    if (FAILED(CheckDeviceType(adapter, type, D3DFMT_X8R8G8B8, p.BackBufferFormat, p.Windowed)) ||
        p.BackBufferWidth > 16384 || p.BackBufferHeight > 16384) {
        return D3DERR_NOTAVAILABLE;
    }
    D3DCAPS9 caps;
    // Cannot fail here: the adapter was already checked and caps is not null.
    GetDeviceCaps(adapter, type, &caps);
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
    *device = new IDirect3DDevice9(caps, p, window, a.refreshRate);
    return D3D_OK;
}
