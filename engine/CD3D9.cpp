/*
 * Sets up the device and does the per-frame drawing at the game's fixed resolution. SetMode and
 * SetWindow come first. EnumerateAdapters must run before CreateDevice: it records, for each
 * adapter, which windowed and full-screen texture formats fit the chosen size. CreateDevice
 * accepts only an adapter whose record allows the requested mode. When IsScaled holds, each scene
 * is drawn into a game-size texture, which EndScene stretches onto the letterboxed back buffer.
 * The remaining calls map points between game and window coordinates, report device state, and
 * give everything back in ReleaseDevice or the destructor.
 */
#include "engine/CD3D9.h"

#include <SDL.h>

#include "engine/CDD9Surface.h"
#include "engine/CDD9Texture.h"
#include "platform/Window.h"
#include "platform/d3dx/D3DX9.h"

namespace {

// Tried in order. Only the first two carry their own alpha and settle the choice alone; the rest
// need a separate alpha texture from kAlphaFormats.
constexpr D3DFORMAT kColorFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_X8R8G8B8,
                                       D3DFMT_X8B8G8R8, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5,
                                       D3DFMT_X1R5G5B5, D3DFMT_R8G8B8};
// Fallback formats with alpha in the same texture. They are used for single-layer drawing, or when
// no colour/alpha pair qualifies.
constexpr D3DFORMAT kOwnAlphaFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_A4R4G4B4,
                                          D3DFMT_A1R5G5B5, D3DFMT_A8R3G3B2};
constexpr D3DFORMAT kAlphaFormats[] = {D3DFMT_A8, D3DFMT_A8R3G3B2, D3DFMT_A8L8, D3DFMT_A8P8,
                                       D3DFMT_A4R4G4B4};
// MODULATE, ADD, BLENDDIFFUSEALPHA and BLENDTEXTUREALPHA.
constexpr DWORD kRequiredTextureOps = 0x1848;

// kFinal ends the search over display modes. kOwnAlpha is accepted, but a later mode may still
// replace it. kNone rejects the mode.
enum class FormatChoice { kNone, kFinal, kOwnAlpha };

// Rounded down rather than toward zero (divisor > 0): a point left of or above the picture, the
// pointer outside the window included, lies outside the game's space however little it misses.
int32_t DivideDown(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    // Example: -1 divided by 800 gives quotient 0, and since 0*800 > -1 the result is -1 rather
    // than 0.
    return static_cast<int32_t>(quotient * divisor > value ? quotient - 1 : quotient);
}

// The texture formats of one adapter format: a colour format with its own alpha, a colour
// format with a separate alpha format, or (single layer, or no such pair) an own-alpha format.
FormatChoice ChooseTextureFormats(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type,
                                  D3DFORMAT adapterFormat, D3DFORMAT alphaAdapterFormat,
                                  bool singleLayer, DWORD blendStages, D3DFORMAT* color,
                                  D3DFORMAT* alpha) {
    auto supported = [&](D3DFORMAT on, D3DFORMAT format) {
        return SUCCEEDED(d3d->CheckDeviceFormat(adapter, type, on, 0, D3DRTYPE_TEXTURE, format));
    };
    // The first supported colour format decides. With its own alpha it is taken at once. Otherwise
    // the first supported alpha format is paired with it when there are at least two blend stages.
    // Every other outcome falls through to the own-alpha list.
    if (!singleLayer) {
        for (size_t i = 0; i < std::size(kColorFormats); ++i) {
            if (!supported(adapterFormat, kColorFormats[i])) {
                continue;
            }
            if (i < 2) {
                *color = kColorFormats[i];
                *alpha = D3DFMT_UNKNOWN;
                return FormatChoice::kFinal;
            }
            for (D3DFORMAT a : kAlphaFormats) {
                if (supported(alphaAdapterFormat, a)) {
                    if (blendStages >= 2) {
                        *color = kColorFormats[i];
                        *alpha = a;
                        return FormatChoice::kFinal;
                    }
                    break;
                }
            }
            break;
        }
    }
    for (D3DFORMAT f : kOwnAlphaFormats) {
        if (supported(adapterFormat, f)) {
            *color = f;
            *alpha = D3DFMT_UNKNOWN;
            return FormatChoice::kOwnAlpha;
        }
    }
    return FormatChoice::kNone;
}

}  // namespace

CD3D9::CD3D9() = default;

// A live device is released before the adapter list is cleared.
CD3D9::~CD3D9() {
    if (m_created) {
        ReleaseDevice();
    }
    m_adapters.clear();
}

void CD3D9::SetWindow(HWND window) {
    // Ignored once a device exists, since that device was made for the current window.
    if (!m_created) {
        m_hWnd = window;
    }
}

int CD3D9::SetMode(int width, int height, D3DFORMAT format) {
    // Returns -1 once a device exists. Otherwise the values are only stored, for the next
    // enumeration and device creation.
    if (m_created) {
        return -1;
    }
    m_width = width;
    m_height = height;
    m_backBufferFormat = format;
    return 0;
}

int CD3D9::EnumerateAdapters() {
    if (m_created) {
        return -1;
    }
    m_adapters.clear();
    // A temporary Direct3D object used only for enumeration and released at the end. CreateDevice
    // makes its own.
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) {
        return -1;
    }
    m_d3d = d3d;
    UINT count = d3d->GetAdapterCount();
    // No adapters fails the whole call with -1 and an empty list.
    if (count == 0) {
        d3d->Release();
        m_d3d = nullptr;
        return -1;
    }
    D3DDEVTYPE type = DeviceType();
    for (UINT adapter = 0; adapter < count; ++adapter) {
        // Adapters that fail the caps or display-mode queries are left out of the list. The rest
        // are added even if neither the windowed nor the full-screen flag gets set.
        _ADAPTER_INFO info{};
        D3DDISPLAYMODE display;
        if (FAILED(d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &info.caps))) {
            continue;
        }
        HRESULT result = d3d->GetAdapterDisplayMode(adapter, &display);
        if (FAILED(result)) {
            m_lastResult = result;
            continue;
        }
        // A requested back-buffer format overrides the desktop's current one for the format checks
        // and the mode list.
        D3DFORMAT adapterFormat =
            m_backBufferFormat != D3DFMT_UNKNOWN ? m_backBufferFormat : display.Format;
        // All four operation bits must be present; if any is missing, the adapter is dropped.
        if ((info.caps.TextureOpCaps & kRequiredTextureOps) != kRequiredTextureOps) {
            continue;
        }
        DWORD stages = info.caps.MaxTextureBlendStages;
        // Windowed use is tested against the desktop's format. The texture formats are checked
        // against the chosen adapter format for both colour and alpha.
        if (SUCCEEDED(d3d->CheckDeviceType(adapter, type, display.Format, D3DFMT_UNKNOWN, TRUE))) {
            FormatChoice choice = ChooseTextureFormats(
                d3d, adapter, type, adapterFormat, adapterFormat, m_singleLayer, stages,
                &info.windowedTextureFormat, &info.windowedAlphaFormat);
            if (choice != FormatChoice::kNone) {
                info.windowed = true;
                info.windowedFormat = adapterFormat;
            }
        }
        UINT modes = d3d->GetAdapterModeCount(adapter, adapterFormat);
        // Only modes exactly at the game size count. A kOwnAlpha result is recorded but the loop
        // goes on, so a later mode of that size with a kFinal pair replaces it and stops the
        // search.
        for (UINT m = 0; m < modes; ++m) {
            D3DDISPLAYMODE mode;
            if (FAILED(d3d->EnumAdapterModes(adapter, adapterFormat, m, &mode)) ||
                static_cast<int32_t>(mode.Width) != m_width ||
                static_cast<int32_t>(mode.Height) != m_height) {
                continue;
            }
            D3DFORMAT color = D3DFMT_UNKNOWN, alpha = D3DFMT_UNKNOWN;
            FormatChoice choice =
                ChooseTextureFormats(d3d, adapter, type, adapterFormat, m_backBufferFormat,
                                     m_singleLayer, stages, &color, &alpha);
            if (choice == FormatChoice::kNone) {
                continue;
            }
            info.fullScreen = true;
            info.fullScreenWidth = static_cast<int32_t>(mode.Width);
            info.fullScreenHeight = static_cast<int32_t>(mode.Height);
            info.fullScreenRefreshRate = static_cast<int32_t>(mode.RefreshRate);
            info.fullScreenFormat = mode.Format;
            info.fullScreenTextureFormat = color;
            info.fullScreenAlphaFormat = alpha;
            if (choice == FormatChoice::kFinal) {
                break;
            }
        }
        info.monitor = d3d->GetAdapterMonitor(adapter);
        d3d->GetAdapterIdentifier(adapter, 0, &info.identifier);
        m_adapters.push_back(info);
    }
    // The temporary object is released and m_d3d cleared, so DropDevice and the destructor find no
    // object left over.
    d3d->Release();
    m_d3d = nullptr;
    return static_cast<int>(m_adapters.size());
}

bool CD3D9::GetAdapterInfo(int index, _ADAPTER_INFO* out) const {
    if (index < 0 || index >= static_cast<int>(m_adapters.size()) || !out) {
        return false;
    }
    *out = m_adapters[static_cast<size_t>(index)];
    return true;
}

void CD3D9::DropDevice() {
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    if (m_d3d) {
        m_d3d->Release();
        m_d3d = nullptr;
    }
    m_adapter = -1;
}

bool CD3D9::CreateDevice(int adapter, bool windowed, int) {
    // Refused once a device exists, for an index outside the enumerated list, or when the
    // adapter's record lacks the requested mode.
    if (m_created || adapter < 0 || adapter >= static_cast<int>(m_adapters.size())) {
        return false;
    }
    const _ADAPTER_INFO& info = m_adapters[static_cast<size_t>(adapter)];
    if (!(windowed ? info.windowed : info.fullScreen)) {
        return false;
    }
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_d3d) {
        return false;
    }
    UINT index = static_cast<UINT>(adapter);
    HMONITOR monitor = m_d3d->GetAdapterMonitor(index);
    RECT monitorRect{};
    if (monitor && m_d3d->GetMonitorRect(monitor, &monitorRect)) {
        m_monitor = monitor;
        m_monitorRect = monitorRect;
    }

    int32_t mw = m_monitorRect.right - m_monitorRect.left;
    int32_t mh = m_monitorRect.bottom - m_monitorRect.top;
    // Fits the game's aspect to the monitor at full height first. Example: 800x600 on 1920x1080
    // gives width 800*1080/600 = 1440, which fits, so the picture is 1440x1080 with 240-pixel bars
    // left and right.
    int32_t w = m_width * mh / m_height, h = mh;
    if (w > mw) {
        // Too wide at full height, so full width is used instead. Example: 800x600 on 1280x1024
        // first gives 1365 > 1280, so height becomes 600*1280/800 = 960, with 32-pixel bars above
        // and below.
        h = m_height * mw / m_width;
        w = mw;
    }
    m_letterbox.left = (mw - w) / 2;
    m_letterbox.top = (mh - h) / 2;
    m_letterbox.right = m_letterbox.left + w;
    m_letterbox.bottom = m_letterbox.top + h;

    D3DPRESENT_PARAMETERS p{};
    bool scaled = IsScaled();
    // A scaled device gets a back buffer of the letterbox size; otherwise the back buffer is
    // exactly the game size.
    p.BackBufferWidth = static_cast<UINT>(scaled ? w : m_width);
    p.BackBufferHeight = static_cast<UINT>(scaled ? h : m_height);
    p.BackBufferCount = 1;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    // COPY is the swap effect under which Direct3D 9 lets Present take a destination rectangle,
    // which the letterboxed windowed Present needs.
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = m_hWnd;
    p.Windowed = windowed ? TRUE : FALSE;
    // Windowed devices take the desktop's format through D3DFMT_UNKNOWN. Full screen uses the mode
    // format found during enumeration.
    p.BackBufferFormat = windowed ? D3DFMT_UNKNOWN : info.fullScreenFormat;
    p.EnableAutoDepthStencil = FALSE;
    p.Flags = D3DPRESENTFLAG_VIDEO;
    p.FullScreen_RefreshRateInHz = 0;
    p.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    D3DDEVTYPE type = DeviceType();
    // The first attempt gets a copy because CreateDevice may rewrite the parameters. The
    // mixed-vertex-processing retry then starts from the untouched set.
    D3DPRESENT_PARAMETERS first = p;
    HRESULT result = m_d3d->CreateDevice(
        index, type, m_hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &first,
        &m_device);
    if (FAILED(result)) {
        result = m_d3d->CreateDevice(index, type, m_hWnd,
                                     D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &p,
                                     &m_device);
    }
    if (FAILED(result)) {
        // The failing result is kept for the caller before the Direct3D object is dropped and the
        // adapter reset to -1.
        m_lastResult = result;
        m_device = nullptr;
        DropDevice();
        return false;
    }

    // The window is moved only when the adapter's monitor was found.
    if (m_monitor) {
        PlaceWindow(windowed);
    }

    D3DCAPS9 caps;
    m_device->GetDeviceCaps(&caps);
    m_maxTextureWidth = static_cast<int32_t>(caps.MaxTextureWidth);
    m_maxTextureHeight = static_cast<int32_t>(caps.MaxTextureHeight);
    D3DDISPLAYMODE display;
    // The back-buffer format now follows the adapter's current display, and the scaling texture
    // below is made in that format.
    if (SUCCEEDED(m_d3d->GetAdapterDisplayMode(index, &display))) {
        m_backBufferFormat = display.Format;
    }

    // The scaling texture reads the adapter's texture capabilities, so the adapter is set first.
    m_adapter = adapter;
    m_windowed = windowed;
    if (scaled) {
        m_scaleTexture = new CDD9Texture;
        // A scaling texture that cannot be made undoes the whole device, leaving m_created false.
        if (!m_scaleTexture->CreateClamped(this, m_width, m_height, false, true,
                                           m_backBufferFormat)) {
            delete m_scaleTexture;
            m_scaleTexture = nullptr;
            DropDevice();
            return false;
        }
    }
    m_created = true;
    // The first frame starts black.
    Clear();
    return true;
}

void CD3D9::PlaceWindow(bool windowed) {
    SDL_Window* window = platform::GetSdlWindow(m_hWnd);
    if (!window) {
        return;
    }
    const RECT& r = m_monitorRect;
    int mw = r.right - r.left, mh = r.bottom - r.top;
    if (windowed && !IsScaled()) {
        // A captioned window whose client area is the game size, centred on the monitor.
        platform::SetSdlWindowFullScreen(window, false);
        platform::SetSdlWindowFramed(window, true);
        SDL_SetWindowAlwaysOnTop(window, SDL_FALSE);
        platform::SetSdlWindowSize(window, m_width, m_height);
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
        // The outer size is the game size plus the borders the window manager reports, and the
        // position given is that of the client's top-left corner. Example: 800x600 on a 1920x1080
        // monitor at 0,0 with a 30-pixel title bar and no side borders puts the client corner at
        // 560,255.
        int outerW = m_width + left + right, outerH = m_height + top + bottom;
        SDL_SetWindowPosition(window, r.left + (mw - outerW) / 2 + left,
                              r.top + (mh - outerH) / 2 + top);
    } else {
        // Over the whole monitor: the desktop's full screen, which a window manager keeps above
        // its panels (the window is placed there first for a desktop without one). Only full
        // screen stays on top.
        platform::SetSdlWindowFramed(window, false);
        SDL_SetWindowAlwaysOnTop(window, windowed ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowPosition(window, r.left, r.top);
        platform::SetSdlWindowSize(window, mw, mh);
        platform::SetSdlWindowFullScreen(window, true);
    }
}

bool CD3D9::ReleaseDevice() {
    // A scene left open with the scaling target bound still holds a saved back buffer, so that is
    // given back here too.
    if (m_created) {
        if (m_scaleTexture) {
            m_scaleTexture->Release();
            delete m_scaleTexture;
            m_scaleTexture = nullptr;
        }
        if (m_savedBackBuffer) {
            m_savedBackBuffer->Release();
            m_savedBackBuffer = nullptr;
        }
        DropDevice();
        m_created = false;
        // The monitor is forgotten, so nothing from this device's placement carries over to the
        // next one.
        m_monitor = 0;
        m_monitorRect = {};
    }
    return true;
}

D3DFORMAT CD3D9::GetTextureFormat() const {
    // Before a device exists m_adapter is -1, and both format getters return D3DFMT_UNKNOWN.
    if (m_adapter < 0 || m_adapter >= static_cast<int>(m_adapters.size())) {
        return D3DFMT_UNKNOWN;
    }
    const _ADAPTER_INFO& info = m_adapters[static_cast<size_t>(m_adapter)];
    return m_windowed ? info.windowedTextureFormat : info.fullScreenTextureFormat;
}

D3DFORMAT CD3D9::GetAlphaTextureFormat() const {
    if (m_adapter < 0 || m_adapter >= static_cast<int>(m_adapters.size())) {
        return D3DFMT_UNKNOWN;
    }
    const _ADAPTER_INFO& info = m_adapters[static_cast<size_t>(m_adapter)];
    return m_windowed ? info.windowedAlphaFormat : info.fullScreenAlphaFormat;
}

bool CD3D9::BeginScene() {
    if (!m_device) {
        return false;
    }
    // With scaling, the scene draws into the game-size texture. Without it, SwitchRenderTarget
    // does nothing.
    SwitchRenderTarget(false);
    m_lastResult = m_device->BeginScene();
    return SUCCEEDED(m_lastResult);
}

bool CD3D9::EndScene() {
    if (!m_device) {
        return false;
    }
    // The back buffer is bound again first, then the texture is stretched onto it with linear
    // filtering.
    SwitchRenderTarget(true);
    if (m_scaleTexture) {
        m_scaleTexture->m_filter = D3DTEXF_LINEAR;
        m_scaleTexture->Draw(nullptr, nullptr, false);
    }
    m_lastResult = m_device->EndScene();
    return SUCCEEDED(m_lastResult);
}

bool CD3D9::Present() {
    if (!m_device) {
        return false;
    }
    // Only a scaled window presents into the letterbox rectangle. Full screen and unscaled windows
    // present the whole back buffer.
    bool letterboxed = m_windowed && IsScaled();
    m_lastResult =
        m_device->Present(nullptr, letterboxed ? &m_letterbox : nullptr, nullptr, nullptr);
    return SUCCEEDED(m_lastResult);
}

bool CD3D9::Clear() {
    if (!m_device) {
        return false;
    }
    // Clears the colour target alone to opaque black, since no depth buffer was asked for.
    m_lastResult = m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 0.0f, 0);
    return SUCCEEDED(m_lastResult);
}

bool CD3D9::GetBackBuffer(CDD9Surface& out, int) {
    if (!m_device) {
        return false;
    }
    // With scaling, the game's picture lives in the texture rather than the back buffer, so the
    // texture's surface is handed out.
    if (IsScaled() && m_scaleTexture) {
        return m_scaleTexture->GetSurface(out) != nullptr;
    }
    IDirect3DSurface9* surface = nullptr;
    HRESULT result = m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    if (FAILED(result)) {
        m_lastResult = result;
        return false;
    }
    bool attached = out.Attach(this, surface);
    // The reference GetBackBuffer added is released after Attach, whether or not Attach succeeded.
    surface->Release();
    return attached;
}

bool CD3D9::SetDialogBoxMode(bool enable) {
    if (!m_device) {
        return false;
    }
    HRESULT result = m_device->SetDialogBoxMode(enable ? TRUE : FALSE);
    if (FAILED(result)) {
        m_lastResult = result;
        return false;
    }
    return true;
}

bool CD3D9::CheckD3DXVersion() {
    return D3DXCheckVersion(D3D_SDK_VERSION, D3DX_SDK_VERSION) != 0;
}

int CD3D9::TestCooperativeLevel() {
    if (!m_d3d || !m_device) {
        return -1;
    }
    m_lastResult = m_device->TestCooperativeLevel();
    // Returns 0 for a usable device, 1 when the device is lost but can be reset now, and -1 for
    // any other state or when there is no device.
    if (m_lastResult == D3D_OK) {
        return 0;
    }
    return m_lastResult == D3DERR_DEVICENOTRESET ? 1 : -1;
}

bool CD3D9::GetScreenRect(RECT* rect) const {
    // Where the frame on screen was drawn in the window as it is: a window manager may have
    // given the window another size than asked, and the full-screen window stands in for a
    // display mode of the game size. Before the first frame, the scaled window's letterbox.
    if (!(m_device && m_device->GetShownDestination(rect))) {
        if (!(m_windowed && IsScaled())) {
            return false;
        }
        *rect = m_letterbox;
    }
    // A zero game size or an empty rectangle counts as no mapping. Callers then pass coordinates
    // through unchanged.
    return m_width != 0 && m_height != 0 && rect->right > rect->left && rect->bottom > rect->top;
}

void CD3D9::GameToScreen(POINT* out, int x, int y) const {
    RECT r;
    if (GetScreenRect(&r)) {
        // Example: for an 800x600 game in the letterbox 240,0-1680,1080, game x 400 maps to 240 +
        // 1440*400/800 = 960.
        out->x = r.left + (r.right - r.left) * x / m_width;
        out->y = r.top + (r.bottom - r.top) * y / m_height;
        return;
    }
    out->x = x;
    out->y = y;
}

void CD3D9::ScreenToGame(POINT* out, int x, int y) const {
    RECT r;
    if (GetScreenRect(&r)) {
        // Example: window x 960 gives (960-240)*800/1440 = 400. Window x 239 gives -1 rather than
        // 0, so a point one pixel left of the picture is outside.
        out->x = DivideDown((int64_t{x} - r.left) * m_width, r.right - r.left);
        out->y = DivideDown((int64_t{y} - r.top) * m_height, r.bottom - r.top);
        return;
    }
    out->x = x;
    out->y = y;
}

void CD3D9::SwitchRenderTarget(bool restore) {
    if (!IsScaled() || !m_device || !m_scaleTexture) {
        return;
    }
    // The back buffer is saved only when none is held. A second BeginScene without an EndScene
    // keeps the first saved target and does not save the texture over it.
    if (!restore && !m_savedBackBuffer) {
        CDD9Texture::_TILE* tile =
            m_scaleTexture->m_tiles.empty() ? nullptr : &m_scaleTexture->m_tiles[0];
        IDirect3DSurface9* level = nullptr;
        // With no tile or no surface level, the back buffer stays the target, and the restore then
        // finds nothing saved.
        if (!tile || FAILED(tile->color->GetSurfaceLevel(0, &level))) {
            return;
        }
        // GetRenderTarget adds a reference, kept in m_savedBackBuffer until the restore releases
        // it. The level's own reference is dropped at once, since the device now holds it as its
        // target.
        m_device->GetRenderTarget(0, &m_savedBackBuffer);
        m_device->SetRenderTarget(0, level);
        level->Release();
    } else if (restore && m_savedBackBuffer) {
        m_device->SetRenderTarget(0, m_savedBackBuffer);
        m_savedBackBuffer->Release();
        m_savedBackBuffer = nullptr;
    }
}
