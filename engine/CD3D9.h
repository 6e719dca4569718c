// The Direct3D 9 object and device of the game window: adapter enumeration with the texture
// formats the engine uses, device creation for the window, full screen and the scaled window
// (the game screen rendered into a texture and stretched into a letterbox), the frame calls,
// the device-lost test and the mapping between game and window coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DDevice9.h"

class CDD9Surface;
class CDD9Texture;

class CD3D9 {
public:
    struct _ADAPTER_INFO {
        D3DADAPTER_IDENTIFIER9 identifier;
        D3DCAPS9 caps;
        bool windowed;
        bool fullScreen;
        D3DFORMAT windowedFormat;
        int32_t fullScreenWidth;
        int32_t fullScreenHeight;
        int32_t fullScreenRefreshRate;
        D3DFORMAT fullScreenFormat;
        D3DFORMAT windowedTextureFormat;
        D3DFORMAT fullScreenTextureFormat;
        D3DFORMAT windowedAlphaFormat;
        D3DFORMAT fullScreenAlphaFormat;
        HMONITOR monitor;
    };

    CD3D9();
    virtual ~CD3D9();
    CD3D9(const CD3D9&) = delete;
    CD3D9& operator=(const CD3D9&) = delete;

    void SetWindow(HWND window);
    int SetMode(int width, int height, D3DFORMAT format);
    int EnumerateAdapters();
    bool GetAdapterInfo(int index, _ADAPTER_INFO* out) const;
    bool CreateDevice(int adapter, bool windowed, int ignored);
    bool ReleaseDevice();
    D3DFORMAT GetTextureFormat() const;
    D3DFORMAT GetAlphaTextureFormat() const;
    bool BeginScene();
    bool EndScene();
    bool Present();
    bool Clear();
    bool GetBackBuffer(CDD9Surface& out, int ignored);
    bool SetDialogBoxMode(bool enable);
    static bool CheckD3DXVersion();
    int TestCooperativeLevel();
    void GameToScreen(POINT* out, int x, int y) const;
    void ScreenToGame(POINT* out, int x, int y) const;
    void SwitchRenderTarget(bool restore);

    HWND m_hWnd = nullptr;
    int32_t m_width = 640;
    int32_t m_height = 480;
    D3DFORMAT m_backBufferFormat = D3DFMT_X8R8G8B8;
    bool m_created = false;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    int32_t m_adapter = -1;
    bool m_windowed = false;
    uint32_t m_scaleFlags = 0;
    bool m_reference = false;
    bool m_singleTexture = false;
    bool m_singleLayer = false;
    bool m_managedPool = false;
    std::vector<_ADAPTER_INFO> m_adapters;
    int32_t m_maxTextureWidth = 0;
    int32_t m_maxTextureHeight = 0;
    HMONITOR m_monitor = 0;
    RECT m_monitorRect{};
    RECT m_letterbox{};
    CDD9Texture* m_scaleTexture = nullptr;
    IDirect3DSurface9* m_savedBackBuffer = nullptr;
    HRESULT m_lastResult = D3D_OK;

private:
    D3DDEVTYPE DeviceType() const { return m_reference ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL; }
    bool IsScaled() const { return (m_scaleFlags & 1) != 0; }
    // The rectangle of the window's client area the game screen is drawn into; false where
    // window and game coordinates are the same.
    bool GetScreenRect(RECT* rect) const;
    void PlaceWindow(bool windowed);
    void DropDevice();
};
