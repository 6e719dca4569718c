// The Direct3D object: adapters (one per display SDL reports, or one virtual 1280 x 720
// adapter without a display), their capabilities, formats and display modes, and devices.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/IUnknown.h"

class IDirect3DDevice9;

// One adapter as the layer describes it. Tests install their own list to exercise other
// hardware (texture formats, blend stages, size limits, monitors).
struct D3D9AdapterDescription {
    std::string name;
    RECT monitor;  // the display's rectangle on the desktop
    UINT refreshRate;
    std::vector<D3DDISPLAYMODE> modes;      // full-screen modes (X8R8G8B8)
    std::vector<D3DFORMAT> textureFormats;  // formats usable as textures
    DWORD maxTextureWidth, maxTextureHeight;
    DWORD maxTextureBlendStages;
    DWORD textureCaps;        // D3DPTEXTURECAPS_*
    DWORD textureFilterCaps;  // D3DPTFILTERCAPS_*
    DWORD primitiveMiscCaps;  // D3DPMISCCAPS_*
    DWORD textureOpCaps;      // D3DTEXOPCAPS_*
};

// The adapters SDL reports now (or the virtual one). The game size 1280 x 720 is among the
// modes of every display that can hold it.
std::vector<D3D9AdapterDescription> DescribeD3D9Adapters();
// The description of the virtual adapter with the given monitor size.
D3D9AdapterDescription MakeD3D9Adapter(int width, int height);

// Tests: adapters reported by every Direct3D object created from now on; an empty list
// returns to the displays.
void SetD3D9TestAdapters(std::vector<D3D9AdapterDescription> adapters);

class IDirect3D9 : public IUnknown {
public:
    explicit IDirect3D9(std::vector<D3D9AdapterDescription> adapters);

    UINT GetAdapterCount() const { return static_cast<UINT>(m_adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                 D3DADAPTER_IDENTIFIER9* identifier) const;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) const;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) const;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) const;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) const;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) const;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) const;
    HMONITOR GetAdapterMonitor(UINT adapter) const;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);

    // The rectangle of a monitor from GetAdapterMonitor on the desktop.
    bool GetMonitorRect(HMONITOR monitor, RECT* rect) const;

private:
    std::vector<D3D9AdapterDescription> m_adapters;
};

// Direct3DCreate9: null unless sdkVersion is D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
