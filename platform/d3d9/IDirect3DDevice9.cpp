/*
 * Implements a software Direct3D 9 device that draws into IDirect3DSurface9 pixel memory and shows
 * frames through a FramePresenter when its window is an SDL window. Clears, StretchRect,
 * UpdateSurface and draws become Call records passed to Submit. Submit runs them at once or, while
 * m_replay is recording, lets the replay hold them and flushes held calls before running a new
 * one. ColorFill, UpdateTexture, glyphs and pixel read-backs run directly after BreakReplay. A
 * full-screen textured quad onto the back buffer can be kept as a pending stretch instead of being
 * rasterised, so Present can hand the texture to the presenter for scaling; clears, copies and
 * other draws that touch the back buffer resolve it first. Most public methods take m_mutex, and
 * helpers such as Run, BreakReplay and ResolveStretch are called with it held.
 */
#include "platform/d3d9/IDirect3DDevice9.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/Window.h"
#include "platform/d3d9/PixelFormat.h"

namespace {

// Registry of live devices for ForEachDevice; the set is only touched with its mutex held.
struct DeviceList {
    std::mutex mutex;
    std::set<IDirect3DDevice9*> devices;
};

// Never destroyed: a device still held by a static object (the game's) goes after every
// function-local static and still takes itself off the list.
DeviceList& Devices() {
    static auto* list = new DeviceList;
    return *list;
}

// Takes a reference to the new value before releasing the old one, so assigning the pointer a slot
// already holds cannot drop its count to zero in between. Null on either side is allowed.
template <typename T>
void Assign(T*& slot, T* value) {
    if (value) {
        value->AddRef();
    }
    if (slot) {
        slot->Release();
    }
    slot = value;
}

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool ValidRect(const IDirect3DSurface9& surface, const RECT* rect) {
    return surface.Contains(rect);
}

// Byte address of pixel (x, y): y rows of Pitch bytes plus x pixels. With pitch 5120 and 4 bytes
// per pixel, (10, 2) is at offset 10280. The products are taken in ptrdiff_t so large surfaces do
// not overflow int.
uint8_t* PixelAt(IDirect3DSurface9& s, int x, int y) {
    return s.Bits() + static_cast<ptrdiff_t>(y) * s.Pitch() +
           static_cast<ptrdiff_t>(x) * d3d9::BytesPerPixel(s.Format());
}

// Copies row by row using the source's pixel size for both surfaces, so callers first make sure
// the pixel sizes match and the rectangles fit. memmove keeps rows correct if source and
// destination memory overlap.
void CopyRect(IDirect3DSurface9& source, const RECT& from, IDirect3DSurface9& destination, int x,
              int y) {
    size_t bytes = static_cast<size_t>(Width(from)) * d3d9::BytesPerPixel(source.Format());
    for (int row = 0; row < Height(from); ++row) {
        std::memmove(PixelAt(destination, x, y + row), PixelAt(source, from.left, from.top + row),
                     bytes);
    }
}

}  // namespace

IDirect3DDevice9::IDirect3DDevice9(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters,
                                   HWND window, UINT refreshRate)
    : m_caps(caps),
      m_parameters(parameters),
      m_refreshRate(refreshRate),
      m_sdlWindow(platform::GetSdlWindow(window)) {
    // The back buffer is the initial render target. The AddRef gives the render-target slot its
    // own reference, released through Assign in the destructor, while m_backBuffer's reference is
    // dropped last.
    m_backBuffer =
        new IDirect3DSurface9(parameters.BackBufferWidth, parameters.BackBufferHeight,
                              parameters.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    m_renderTarget = m_backBuffer;
    m_backBuffer->AddRef();
    // Without an SDL window there is no presenter. Present then keeps the frame in m_lastFrame for
    // GetPresentedFrame, and DeferStretch never defers.
    if (m_sdlWindow) {
        m_presenter = std::make_unique<FramePresenter>(m_sdlWindow);
    }
    // Direct3D 9's initial states.
    m_renderStates[D3DRS_ZENABLE] = D3DZB_FALSE;
    m_renderStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_renderStates[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    m_renderStates[D3DRS_ZWRITEENABLE] = 1;
    m_renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    m_renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    m_renderStates[D3DRS_LIGHTING] = 1;
    m_renderStates[D3DRS_COLORVERTEX] = 1;
    m_renderStates[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    m_renderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    // Stage 0 modulates the texture colour with the current colour and takes alpha from the
    // texture; later stages start disabled. Stage i reads texture coordinate set i, and every
    // sampler starts wrapping with point filtering.
    for (DWORD i = 0; i < kD3DStageCount; ++i) {
        m_stageStates[i][D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        m_stageStates[i][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        m_stageStates[i][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        m_stageStates[i][D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        m_stageStates[i][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        m_stageStates[i][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        m_stageStates[i][D3DTSS_TEXCOORDINDEX] = i;
        m_samplerStates[i][D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        m_samplerStates[i][D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        m_samplerStates[i][D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        m_samplerStates[i][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        m_samplerStates[i][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    }
    // Registered last, once every member is set, so ForEachDevice never sees a device still being
    // built.
    DeviceList& list = Devices();
    std::lock_guard lock(list.mutex);
    list.devices.insert(this);
}

IDirect3DDevice9::~IDirect3DDevice9() {
    {
        // Unregistering first waits for any running ForEachDevice, since both take the list mutex;
        // after that no callback can reach this device.
        DeviceList& list = Devices();
        std::lock_guard lock(list.mutex);
        list.devices.erase(this);
    }
    // Releases every bound texture, the vertex buffer and the render-target slot; the back
    // buffer's own reference goes last.
    for (auto*& texture : m_textures) {
        Assign<IDirect3DTexture9>(texture, nullptr);
    }
    Assign<IDirect3DVertexBuffer9>(m_stream, nullptr);
    Assign<IDirect3DSurface9>(m_renderTarget, nullptr);
    m_backBuffer->Release();
}

// Runs f on each registered device while the list mutex is held, without taking the devices' own
// mutexes. f must not create or destroy a device, since both lock that same list mutex.
void IDirect3DDevice9::ForEachDevice(const std::function<void(IDirect3DDevice9&)>& f) {
    DeviceList& list = Devices();
    std::lock_guard lock(list.mutex);
    for (IDirect3DDevice9* device : list.devices) {
        f(*device);
    }
}

HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    std::lock_guard lock(m_mutex);
    // Returns whatever SetCooperativeLevelForTest last stored; Present fails with
    // D3DERR_DEVICELOST while it is not D3D_OK.
    return m_cooperativeLevel;
}

void IDirect3DDevice9::SetCooperativeLevelForTest(HRESULT result) {
    std::lock_guard lock(m_mutex);
    m_cooperativeLevel = result;
}

void IDirect3DDevice9::SetFastPathEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_rasterizer.SetFastPathEnabled(enabled);
}

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) {
        return D3DERR_INVALIDCALL;
    }
    *caps = m_caps;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDisplayMode(UINT, D3DDISPLAYMODE* mode) {
    if (!mode) {
        return D3DERR_INVALIDCALL;
    }
    *mode = {m_parameters.BackBufferWidth, m_parameters.BackBufferHeight, m_refreshRate,
             D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetDialogBoxMode(BOOL) {
    // Dialogs over a desktop full-screen window need nothing from the device.
    return D3D_OK;
}

HRESULT IDirect3DDevice9::BeginScene() {
    std::lock_guard lock(m_mutex);
    // Only nesting is tracked: a second BeginScene, or an EndScene without one, fails, but draws
    // are accepted inside or outside a scene.
    if (m_inScene) {
        return D3DERR_INVALIDCALL;
    }
    m_inScene = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene() {
    std::lock_guard lock(m_mutex);
    if (!m_inScene) {
        return D3DERR_INVALIDCALL;
    }
    m_inScene = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float,
                                DWORD) {
    std::lock_guard lock(m_mutex);
    // Only the target is cleared. Depth and stencil values are ignored, and a call without
    // D3DCLEAR_TARGET does nothing.
    if (!(flags & D3DCLEAR_TARGET)) {
        return D3D_OK;
    }
    Call call;
    call.kind = Call::Kind::kClear;
    call.target = m_renderTarget;
    call.color = color;
    // A clear of rectangles keeps the pixels between them; one without clears everything.
    call.partial = rects != nullptr;
    // The rectangles are copied because a held call may run after the caller's array is gone.
    // Non-null rects with count 0 make a partial clear of nothing.
    if (rects) {
        call.rects.assign(rects, rects + count);
    }
    const bool partial = call.partial;
    // A partial clear leaves other pixels visible, so it is submitted as reading the target.
    return Submit(std::move(call), partial);
}

void IDirect3DDevice9::RunClear(const Call& call) {
    IDirect3DSurface9& target = *call.target;
    // A partial clear must land on top of a pending stretch, so the stretch is drawn first. A full
    // clear of the back buffer hides the pending picture entirely, so it is dropped.
    if (call.partial) {
        ResolveStretchOf(&target);
    } else if (&target == m_backBuffer) {
        m_stretch.pending = false;  // cleared over entirely
    }
    const D3DCOLOR color = call.color;
    RECT whole = target.Bounds();
    size_t n = call.partial ? call.rects.size() : 1;
    for (size_t i = 0; i < n; ++i) {
        RECT r = call.partial ? call.rects[i] : whole;
        // Each rectangle is clamped to the target: on 1280 x 720, {-10, 5, 2000, 50} becomes {0,
        // 5, 1280, 50}. An inverted rectangle fills nothing.
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, whole.right);
        r.bottom = std::min(r.bottom, whole.bottom);
        for (int y = r.top; y < r.bottom; ++y) {
            // Four-byte formats take the colour as the raw 32-bit value; other formats convert it
            // per pixel through WritePixel.
            if (d3d9::BytesPerPixel(target.Format()) == 4) {
                auto* row = reinterpret_cast<uint32_t*>(PixelAt(target, r.left, y));
                std::fill(row, row + std::max(r.right - r.left, 0), color);
                continue;
            }
            for (int x = r.left; x < r.right; ++x) {
                d3d9::WritePixel(target.Format(), PixelAt(target, x, y), color);
            }
        }
    }
    target.MarkWritten();
}

HRESULT IDirect3DDevice9::Present(const RECT* sourceRect, const RECT* destRect, HWND, const void*) {
    std::lock_guard lock(m_mutex);
    IDirect3DSurface9& back = *m_backBuffer;
    // The window and region arguments are ignored. A lost device or an invalid source rectangle
    // still breaks the replay and records an empty presentation before failing.
    if (m_cooperativeLevel != D3D_OK || !ValidRect(back, sourceRect)) {
        BreakReplay();
        m_replay.Presented({}, back);
        return m_cooperativeLevel != D3D_OK ? D3DERR_DEVICELOST : D3DERR_INVALIDCALL;
    }
    RECT source = sourceRect ? *sourceRect : back.Bounds();
    // Without a presenter, the destination stays the source size at the origin and serves only for
    // the comparison below.
    RECT destination = {0, 0, Width(source), Height(source)};
    if (m_presenter) {
        if (destRect) {
            destination = *destRect;
        } else {
            // A desktop full-screen window stands in for a display mode of the back buffer's
            // size: the frame is scaled to fit it, keeping its aspect ratio.
            int ww = 0, wh = 0;
            SDL_GetWindowSize(m_sdlWindow, &ww, &wh);
            // Fits the source's aspect ratio into the window, trying full width first: a 1280 x
            // 720 frame in a 1920 x 1200 window gets h = 1080 and is centred at {0, 60, 1920,
            // 1140}. If the height does not fit, full height is used: 1280 x 1024 in 1920 x 1080
            // gets w = 1350 and left = 285. std::max keeps an empty source from dividing by zero.
            int64_t w = ww, h = int64_t{ww} * Height(source) / std::max(Width(source), 1);
            if (h > wh) {
                h = wh;
                w = int64_t{wh} * Width(source) / std::max(Height(source), 1);
            }
            destination.left = static_cast<int32_t>((ww - w) / 2);
            destination.top = static_cast<int32_t>((wh - h) / 2);
            destination.right = destination.left + static_cast<int32_t>(w);
            destination.bottom = destination.top + static_cast<int32_t>(h);
        }
    }
    // Everything that decides what is shown, including whether a source rectangle was given; equal
    // values on an unchanged back buffer mean the picture on screen is still right.
    std::vector<int32_t> presentation = {
        source.left,       source.top,         source.right,
        source.bottom,     destination.left,   destination.top,
        destination.right, destination.bottom, sourceRect != nullptr};
    if (m_replay.Unchanged(presentation, back)) {
        return D3D_OK;  // this picture is shown already
    }
    // Held calls must run before the back buffer or the pending stretch is read.
    m_replay.RunHeld(m_runHeld);
    if (m_presenter) {
        // A pending stretch is published straight from its texture copy with its own filter, so
        // the presenter scales the texture without the quad being rasterised. A source rectangle
        // refers to back buffer pixels, so that case resolves the stretch first.
        if (m_stretch.pending && !sourceRect) {
            IDirect3DSurface9& picture = *m_stretch.source;
            m_presenter->Publish(picture.Bits(), picture.Width(), picture.Height(), picture.Pitch(),
                                 destination, m_stretch.linear);
        } else {
            ResolveStretch();
            // Back buffer pixels are published from the source's top-left pixel with the back
            // buffer's pitch, always with linear filtering.
            m_presenter->Publish(PixelAt(back, source.left, source.top), Width(source),
                                 Height(source), back.Pitch(), destination, true);
        }
        m_replay.Presented(std::move(presentation), back);
        return D3D_OK;
    }
    // With no presenter no stretch can be pending, so the back buffer already holds the whole
    // picture. Rows are copied at 4 bytes per pixel, as for the X8R8G8B8 and A8R8G8B8 back buffers
    // CheckDeviceType allows.
    m_lastFrameWidth = Width(source);
    m_lastFrameHeight = Height(source);
    m_lastFrame.resize(static_cast<size_t>(m_lastFrameWidth) * m_lastFrameHeight);
    for (int y = 0; y < m_lastFrameHeight; ++y) {
        std::memcpy(m_lastFrame.data() + static_cast<size_t>(y) * m_lastFrameWidth,
                    PixelAt(back, source.left, source.top + y),
                    static_cast<size_t>(m_lastFrameWidth) * 4);
    }
    m_replay.Presented(std::move(presentation), back);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawOutlinedGlyph(const d3d9::OutlinedGlyph& glyph, int x, int y,
                                            D3DCOLOR outlineColor, D3DCOLOR faceColor,
                                            DWORD alpha) {
    std::lock_guard lock(m_mutex);
    // Draws at once rather than through Submit, so held calls are settled by BreakReplay and a
    // pending stretch is drawn underneath. A glyph Draw refuses yields D3DERR_INVALIDCALL and
    // leaves the target unmarked.
    BreakReplay();
    ResolveStretchOf(m_renderTarget);
    if (!glyph.Draw(*m_renderTarget, x, y, outlineColor, faceColor, alpha)) {
        return D3DERR_INVALIDCALL;
    }
    m_renderTarget->MarkWritten();
    return D3D_OK;
}

void IDirect3DDevice9::RunHeldDraws() {
    std::lock_guard lock(m_mutex);
    // Flushes held calls for callers outside the device's own call path.
    m_replay.RunHeld(m_runHeld);
}

void IDirect3DDevice9::BreakReplay() {
    // Called with m_mutex held, before an operation that bypasses Submit or reads pixels directly.
    m_replay.Break(m_runHeld);
}

bool IDirect3DDevice9::PresentPendingFrame() {
    // Both delegate to the presenter without taking m_mutex, and both return false when there is
    // no presenter.
    return m_presenter && m_presenter->PresentPending();
}

bool IDirect3DDevice9::GetShownDestination(RECT* destination) {
    return m_presenter && m_presenter->GetShownDestination(destination);
}

bool IDirect3DDevice9::GetPresentedFrame(std::vector<uint32_t>* pixels, int* width, int* height) {
    // With a presenter, the frame comes from its latest published copy. Otherwise it comes from
    // m_lastFrame, where a width of 0 means Present has not stored a frame yet.
    if (m_presenter) {
        return m_presenter->CopyLatest(pixels, width, height);
    }
    std::lock_guard lock(m_mutex);
    if (m_lastFrameWidth == 0) {
        return false;
    }
    *pixels = m_lastFrame;
    *width = m_lastFrameWidth;
    *height = m_lastFrameHeight;
    return true;
}

HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE,
                                        IDirect3DSurface9** surface) {
    std::lock_guard lock(m_mutex);
    if (swapChain != 0 || index != 0 || !surface) {
        return D3DERR_INVALIDCALL;
    }
    // The caller may touch the back buffer's pixels directly, so held calls are settled and a
    // pending stretch is drawn first. The caller receives its own reference.
    BreakReplay();
    ResolveStretch();
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    std::lock_guard lock(m_mutex);
    if (index != 0 || !surface) {
        return D3DERR_INVALIDCALL;
    }
    // Unlike GetBackBuffer, nothing is flushed or resolved here.
    m_renderTarget->AddRef();
    *surface = m_renderTarget;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    std::lock_guard lock(m_mutex);
    // Only surfaces created with D3DUSAGE_RENDERTARGET qualify; offscreen plain surfaces never do,
    // since they are created with usage 0.
    if (index != 0 || !surface || !(surface->Usage() & D3DUSAGE_RENDERTARGET)) {
        return D3DERR_INVALIDCALL;
    }
    Assign(m_renderTarget, surface);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                              IDirect3DSurface9* destination) {
    std::lock_guard lock(m_mutex);
    // Copies a whole render target into a system-memory surface of the same size. Both must use 4
    // bytes per pixel because CopyRect uses the source's pixel size for both.
    if (!renderTarget || !destination || !(renderTarget->Usage() & D3DUSAGE_RENDERTARGET) ||
        destination->Pool() != D3DPOOL_SYSTEMMEM || renderTarget->Width() != destination->Width() ||
        renderTarget->Height() != destination->Height() ||
        d3d9::BytesPerPixel(renderTarget->Format()) != 4 ||
        d3d9::BytesPerPixel(destination->Format()) != 4) {
        return D3DERR_INVALIDCALL;
    }
    BreakReplay();
    ResolveStretchOf(renderTarget);
    CopyRect(*renderTarget, renderTarget->Bounds(), *destination, 0, 0);
    destination->MarkWritten();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                      IDirect3DSurface9* destination, const RECT* destRect,
                                      D3DTEXTUREFILTERTYPE filter) {
    std::lock_guard lock(m_mutex);
    // Both surfaces must be distinct default-pool surfaces with 4 bytes per pixel; a null
    // rectangle means the whole surface.
    if (!source || !destination || source == destination || source->Pool() != D3DPOOL_DEFAULT ||
        destination->Pool() != D3DPOOL_DEFAULT || !ValidRect(*source, sourceRect) ||
        !ValidRect(*destination, destRect) ||
        d3d9::BytesPerPixel(source->Format()) != d3d9::BytesPerPixel(destination->Format()) ||
        d3d9::BytesPerPixel(source->Format()) != 4) {
        return D3DERR_INVALIDCALL;
    }
    RECT from = sourceRect ? *sourceRect : source->Bounds();
    RECT to = destRect ? *destRect : destination->Bounds();
    // Empty or inverted rectangles are refused after the defaults are filled in; {10, 10, 10, 20}
    // has width 0.
    if (Width(from) <= 0 || Height(from) <= 0 || Width(to) <= 0 || Height(to) <= 0) {
        return D3DERR_INVALIDCALL;
    }
    Call call;
    call.kind = Call::Kind::kStretchRect;
    call.target = destination;
    call.sources[0] = source;
    call.rects = {from, to};
    call.filter = filter;
    // A stretch over the whole destination replaces every pixel, so only a partial one reads the
    // target.
    call.partial = !SameRect(to, destination->Bounds());
    const bool partial = call.partial;
    return Submit(std::move(call), partial);
}

void IDirect3DDevice9::RunStretchRect(const Call& call) {
    IDirect3DSurface9* source = call.sources[0];
    IDirect3DSurface9* destination = call.target;
    // Either surface may be the back buffer with a pending stretch; it is drawn first so the copy
    // reads and overwrites the right pixels.
    ResolveStretchOf(source);
    ResolveStretchOf(destination);
    const RECT from = call.rects[0];
    const RECT to = call.rects[1];
    const int sw = Width(from), sh = Height(from), dw = Width(to), dh = Height(to);
    // Equal sizes copy rows directly, whatever the filter.
    if (sw == dw && sh == dh) {
        CopyRect(*source, from, *destination, to.left, to.top);
        return;
    }
    // Sample positions at pixel centres: source = (d + 0.5) * sw / dw - 0.5, in 1/256.
    for (int y = 0; y < dh; ++y) {
        // Positions are in 1/256 pixel. With sw = 2 and dw = 4, x = 0 gives sx = -64, whose two
        // taps -1 and 0 both clamp to texel 0. x = 1 gives sx = 64, mixing texels 0 and 1 at 3:1.
        int64_t sy = ((2 * y + 1) * int64_t{sh} * 256) / (2 * dh) - 128;
        for (int x = 0; x < dw; ++x) {
            int64_t sx = ((2 * x + 1) * int64_t{sw} * 256) / (2 * dw) - 128;
            uint32_t color;
            auto texel = [&](int64_t px, int64_t py) {
                // Coordinates are clamped into the source rectangle, so edge samples repeat border
                // pixels instead of reading outside it.
                int cx = static_cast<int>(std::clamp<int64_t>(px, 0, sw - 1)) + from.left;
                int cy = static_cast<int>(std::clamp<int64_t>(py, 0, sh - 1)) + from.top;
                return d3d9::ReadPixel(source->Format(), PixelAt(*source, cx, cy));
            };
            if (call.filter == D3DTEXF_LINEAR) {
                // The right shift rounds toward minus infinity, so a negative position picks the
                // texel to its left with a fraction in 0 to 255.
                int64_t x0 = sx >> 8, y0 = sy >> 8;
                uint32_t fu = static_cast<uint32_t>(sx & 255), fv = static_cast<uint32_t>(sy & 255);
                uint32_t c00 = texel(x0, y0), c10 = texel(x0 + 1, y0);
                uint32_t c01 = texel(x0, y0 + 1), c11 = texel(x0 + 1, y0 + 1);
                color = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    auto ch = [&](uint32_t c) { return (c >> shift) & 0xFF; };
                    uint32_t top = ch(c00) * (256 - fu) + ch(c10) * fu;
                    uint32_t bottom = ch(c01) * (256 - fu) + ch(c11) * fu;
                    // Each 8-bit channel is weighted horizontally, then vertically, giving a value
                    // scaled by 65536; adding 32768 rounds to nearest. The largest sum, 255 *
                    // 65536, fits in 32 bits.
                    color |= ((top * (256 - fv) + bottom * fv + 32768) >> 16) << shift;
                }
            } else {
                // Any filter other than D3DTEXF_LINEAR reads the texel containing the pixel
                // centre: with sw = 2 and dw = 4, x = 0 to 3 read texels 0, 0, 1, 1.
                color = texel(((2 * x + 1) * int64_t{sw}) / (2 * dw),
                              ((2 * y + 1) * int64_t{sh}) / (2 * dh));
            }
            d3d9::WritePixel(destination->Format(), PixelAt(*destination, to.left + x, to.top + y),
                             color);
        }
    }
}

HRESULT IDirect3DDevice9::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    std::lock_guard lock(m_mutex);
    if (!surface || surface->Pool() != D3DPOOL_DEFAULT || !ValidRect(*surface, rect)) {
        return D3DERR_INVALIDCALL;
    }
    // Fills at once rather than through Submit, after settling held calls and a pending stretch on
    // the back buffer.
    BreakReplay();
    ResolveStretchOf(surface);
    RECT r = rect ? *rect : surface->Bounds();
    const bool words = d3d9::BytesPerPixel(surface->Format()) == 4;
    for (int y = r.top; y < r.bottom; ++y) {
        if (words) {
            auto* row = reinterpret_cast<uint32_t*>(PixelAt(*surface, r.left, y));
            std::fill(row, row + (r.right - r.left), color);
            continue;
        }
        for (int x = r.left; x < r.right; ++x) {
            d3d9::WritePixel(surface->Format(), PixelAt(*surface, x, y), color);
        }
    }
    surface->MarkWritten();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                        IDirect3DSurface9* destination, const POINT* destPoint) {
    std::lock_guard lock(m_mutex);
    // Copies system-memory pixels into a default-pool surface of the same format. The destination
    // rectangle is the source size placed at destPoint and must fit inside the destination.
    if (!source || !destination || source->Pool() != D3DPOOL_SYSTEMMEM ||
        destination->Pool() != D3DPOOL_DEFAULT || source->Format() != destination->Format() ||
        !ValidRect(*source, sourceRect)) {
        return D3DERR_INVALIDCALL;
    }
    RECT from = sourceRect ? *sourceRect : source->Bounds();
    POINT at = destPoint ? *destPoint : POINT{0, 0};
    RECT to = {at.x, at.y, at.x + Width(from), at.y + Height(from)};
    if (!ValidRect(*destination, &to)) {
        return D3DERR_INVALIDCALL;
    }
    Call call;
    call.kind = Call::Kind::kUpdateSurface;
    call.target = destination;
    call.sources[0] = source;
    call.rects = {from, to};
    call.partial = !SameRect(to, destination->Bounds());
    const bool partial = call.partial;
    return Submit(std::move(call), partial);
}

HRESULT IDirect3DDevice9::UpdateTexture(IDirect3DTexture9* source, IDirect3DTexture9* destination) {
    std::lock_guard lock(m_mutex);
    if (!source || !destination) {
        return D3DERR_INVALIDCALL;
    }
    IDirect3DSurface9& from = source->Level();
    IDirect3DSurface9& to = destination->Level();
    // Copies the single level of a system-memory texture into a default-pool texture of equal size
    // and format, immediately and without touching a pending stretch.
    if (from.Pool() != D3DPOOL_SYSTEMMEM || to.Pool() != D3DPOOL_DEFAULT ||
        from.Format() != to.Format() || from.Width() != to.Width() ||
        from.Height() != to.Height()) {
        return D3DERR_INVALIDCALL;
    }
    BreakReplay();
    CopyRect(from, from.Bounds(), to, 0, 0);
    to.MarkWritten();
    return D3D_OK;
}

bool IDirect3DDevice9::FormatSupported(D3DFORMAT format) const {
    // A format is usable when its pixel size is known.
    return d3d9::BytesPerPixel(format) != 0;
}

HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                      D3DPOOL pool, IDirect3DSurface9** surface,
                                                      void*) {
    // Managed-pool surfaces and sizes over 16384 are refused; usage 0 means the surface can never
    // become a render target.
    if (!surface || width == 0 || height == 0 || width > 16384 || height > 16384 ||
        !FormatSupported(format) || pool == D3DPOOL_MANAGED) {
        return D3DERR_INVALIDCALL;
    }
    *surface = new IDirect3DSurface9(width, height, format, 0, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                        void*) {
    // Only a single level is created: levels 0 and 1 pass, more fail. Size limits come from the
    // caps the device was built with.
    if (!texture || width == 0 || height == 0 || levels > 1 || width > m_caps.MaxTextureWidth ||
        height > m_caps.MaxTextureHeight || !FormatSupported(format)) {
        return D3DERR_INVALIDCALL;
    }
    bool pow2 = (m_caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    bool square = (m_caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    // x & (x - 1) is zero only for powers of two: 512 passes, while 640 gives 640 & 639 = 512 and
    // fails.
    if ((pow2 && ((width & (width - 1)) || (height & (height - 1)))) ||
        (square && width != height)) {
        return D3DERR_INVALIDCALL;
    }
    if (usage & D3DUSAGE_RENDERTARGET) {
        // Render-target textures must be in the default pool and use 4 bytes per pixel.
        if (pool != D3DPOOL_DEFAULT || d3d9::BytesPerPixel(format) != 4) {
            return D3DERR_INVALIDCALL;
        }
    }
    *texture = new IDirect3DTexture9(width, height, format, usage, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT length, DWORD, DWORD fvf, D3DPOOL,
                                             IDirect3DVertexBuffer9** buffer, void*) {
    // Usage and pool are ignored; the buffer keeps its length and FVF.
    if (!buffer || length == 0) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = new IDirect3DVertexBuffer9(length, fvf);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetFVF(DWORD fvf) {
    std::lock_guard lock(m_mutex);
    m_fvf = fvf;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                          UINT stride) {
    std::lock_guard lock(m_mutex);
    if (stream != 0) {
        return D3DERR_INVALIDCALL;
    }
    // A null buffer unbinds the stream; DrawPrimitive then fails until one is set.
    Assign(m_stream, buffer);
    m_streamOffset = offset;
    m_streamStride = stride;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(DWORD stage, IDirect3DTexture9* texture) {
    std::lock_guard lock(m_mutex);
    if (stage >= kD3DStageCount) {
        return D3DERR_INVALIDCALL;
    }
    Assign(m_textures[stage], texture);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    std::lock_guard lock(m_mutex);
    if (state >= kD3DRenderStateCount) {
        return D3DERR_INVALIDCALL;
    }
    if (m_renderStates[state] != value) {
        m_renderStates[state] = value;
        // The state snapshot is dropped only when a value really changes, so draws with identical
        // states share one snapshot; calls already made keep the snapshot they captured.
        m_drawStates.reset();
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    std::lock_guard lock(m_mutex);
    if (state >= kD3DRenderStateCount || !value) {
        return D3DERR_INVALIDCALL;
    }
    *value = m_renderStates[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                               DWORD value) {
    std::lock_guard lock(m_mutex);
    if (stage >= kD3DStageCount || type >= kD3DTextureStageStateCount) {
        return D3DERR_INVALIDCALL;
    }
    if (m_stageStates[stage][type] != value) {
        m_stageStates[stage][type] = value;
        m_drawStates.reset();
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                               DWORD* value) {
    std::lock_guard lock(m_mutex);
    if (stage >= kD3DStageCount || type >= kD3DTextureStageStateCount || !value) {
        return D3DERR_INVALIDCALL;
    }
    *value = m_stageStates[stage][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    std::lock_guard lock(m_mutex);
    if (sampler >= kD3DStageCount || type >= kD3DSamplerStateCount) {
        return D3DERR_INVALIDCALL;
    }
    if (m_samplerStates[sampler][type] != value) {
        m_samplerStates[sampler][type] = value;
        m_drawStates.reset();
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    std::lock_guard lock(m_mutex);
    if (sampler >= kD3DStageCount || type >= kD3DSamplerStateCount || !value) {
        return D3DERR_INVALIDCALL;
    }
    *value = m_samplerStates[sampler][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex,
                                        UINT primitiveCount) {
    std::lock_guard lock(m_mutex);
    // The offset must fall inside the buffer; startVertex then advances whole strides from it.
    if (!m_stream || m_streamStride == 0 || m_streamOffset > m_stream->Length()) {
        return D3DERR_INVALIDCALL;
    }
    size_t start = m_streamOffset + static_cast<size_t>(startVertex) * m_streamStride;
    if (start > m_stream->Length()) {
        return D3DERR_INVALIDCALL;
    }
    // Only the bytes from start to the buffer's end are available, so Draw can check that the last
    // vertex fits.
    return Draw(type, primitiveCount, m_stream->Data() + start, m_streamStride,
                m_stream->Length() - start);
}

HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                          const void* vertices, UINT stride) {
    std::lock_guard lock(m_mutex);
    if (!vertices || stride == 0) {
        return D3DERR_INVALIDCALL;
    }
    // User-pointer data has no known length, so SIZE_MAX turns the bounds check off.
    return Draw(type, primitiveCount, static_cast<const uint8_t*>(vertices), stride, SIZE_MAX);
}

HRESULT IDirect3DDevice9::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* data,
                               UINT stride, size_t available) {
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN) {
        return D3DERR_INVALIDCALL;
    }
    if (!(m_fvf & D3DFVF_XYZRHW)) {
        return D3DERR_INVALIDCALL;  // only pre-transformed vertices
    }
    // Zero primitives succeed after the type and FVF checks, without reading any vertex.
    if (primitiveCount == 0) {
        return D3D_OK;
    }
    UINT texCount = (m_fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Vertex size is 16 bytes of position and RHW, 4 for each colour and 8 for each texture
    // coordinate set; XYZRHW with DIFFUSE and one set gives 28.
    size_t size = 16 + ((m_fvf & D3DFVF_DIFFUSE) ? 4 : 0) + ((m_fvf & D3DFVF_SPECULAR) ? 4 : 0) +
                  8 * static_cast<size_t>(texCount);
    // A list takes three vertices per triangle, a strip or fan two plus one per triangle, so two
    // strip triangles need 4.
    size_t count =
        type == D3DPT_TRIANGLELIST ? size_t{primitiveCount} * 3 : size_t{primitiveCount} + 2;
    // The last vertex must fit: 4 vertices of size 28 at stride 28 need 3 * 28 + 28 = 112 bytes.
    if (stride < size || (available != SIZE_MAX && (count - 1) * stride + size > available)) {
        return D3DERR_INVALIDCALL;
    }
    std::vector<d3d9::RasterVertex> vertices(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data + i * stride;
        d3d9::RasterVertex& v = vertices[i];
        // Only x and y are read from the position; z and RHW are skipped. A missing diffuse
        // defaults to opaque white and a missing specular to 0.
        std::memcpy(&v.x, p, 4);
        std::memcpy(&v.y, p + 4, 4);
        size_t at = 16;
        v.diffuse = 0xFFFFFFFFu;
        v.specular = 0;
        if (m_fvf & D3DFVF_DIFFUSE) {
            std::memcpy(&v.diffuse, p + at, 4);
            at += 4;
        }
        if (m_fvf & D3DFVF_SPECULAR) {
            std::memcpy(&v.specular, p + at, 4);
            at += 4;
        }
        for (UINT t = 0; t < kD3DStageCount; ++t) {
            v.u[t] = v.v[t] = 0.0f;
            if (t < texCount) {
                // Texture coordinates follow the colours as pairs of floats; sets at or beyond
                // texCount read as 0.
                std::memcpy(&v.u[t], p + at + 8 * t, 4);
                std::memcpy(&v.v[t], p + at + 8 * t + 4, 4);
            }
        }
    }
    Call call;
    call.kind = Call::Kind::kDraw;
    call.target = m_renderTarget;
    for (DWORD i = 0; i < kD3DStageCount; ++i) {
        // Each stage samples its texture's single level. Drawing from the surface being drawn to
        // is refused before anything is submitted.
        call.sources[i] = m_textures[i] ? &m_textures[i]->Level() : nullptr;
        // A texture cannot be sampled while it is the render target.
        if (call.sources[i] == m_renderTarget) {
            return D3DERR_INVALIDCALL;
        }
    }
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.vertices = std::move(vertices);
    // Vertices were copied above and states are snapshotted here, so a held call depends neither
    // on the caller's buffer nor on later state changes.
    if (!m_drawStates) {
        auto states = std::make_shared<d3d9::FrameReplay::DrawStates>();
        std::memcpy(states->renderStates, m_renderStates, sizeof m_renderStates);
        std::memcpy(states->stageStates, m_stageStates, sizeof m_stageStates);
        std::memcpy(states->samplerStates, m_samplerStates, sizeof m_samplerStates);
        m_drawStates = std::move(states);
    }
    call.states = m_drawStates;
    // A draw that covers its whole target does not depend on earlier pixels; anything else is
    // submitted as reading the target.
    const bool readsTarget = !CoversTarget(call);
    return Submit(std::move(call), readsTarget);
}

HRESULT IDirect3DDevice9::Submit(Call&& call, bool readsTarget) {
    // Without recording, the call runs at once. While recording, it is stamped with whether it
    // reads the target and offered to the replay. If the replay does not keep it, everything held
    // runs first to keep submission order, then this call, which is passed to Ran afterwards.
    if (!m_replay.Recording()) {
        Run(call);
        return D3D_OK;
    }
    m_replay.Stamp(call, readsTarget);
    if (m_replay.Hold(std::move(call))) {
        return D3D_OK;
    }
    m_replay.RunHeld(m_runHeld);
    Run(call);
    m_replay.Ran(std::move(call));
    return D3D_OK;
}

void IDirect3DDevice9::Run(const Call& call) {
    // Clear and draw mark their target themselves; the two copy kinds fall through to the
    // MarkWritten below.
    switch (call.kind) {
        case Call::Kind::kClear:
            RunClear(call);
            return;
        case Call::Kind::kUpdateSurface:
            // The copy may cover only part of the back buffer, so a pending stretch is drawn
            // underneath first.
            ResolveStretchOf(call.target);
            CopyRect(*call.sources[0], call.rects[0], *call.target, call.rects[1].left,
                     call.rects[1].top);
            break;
        case Call::Kind::kStretchRect:
            RunStretchRect(call);
            break;
        case Call::Kind::kDraw:
            RunDraw(call);
            return;
    }
    call.target->MarkWritten();
}

void IDirect3DDevice9::RunDraw(const Call& call) {
    // A draw onto the back buffer either becomes the new pending stretch, replacing an older one
    // since it covers the whole target, or is drawn over the older one after resolving it.
    if (call.target == m_backBuffer) {
        if (DeferStretch(call)) {
            m_backBuffer->MarkWritten();
            return;
        }
        ResolveStretch();
    }
    // The rasterizer reads the call's own snapshot, so states set after the call do not apply to
    // it.
    d3d9::RasterState state{};
    state.target = call.target;
    std::copy(std::begin(call.sources), std::end(call.sources), state.textures);
    state.renderStates = call.states->renderStates;
    state.stageStates = call.states->stageStates;
    state.samplerStates = call.states->samplerStates;
    m_rasterizer.Draw(state, call.type, call.vertices.data(), call.primitiveCount);
    call.target->MarkWritten();
}

// An opaque quad over exactly the whole target, corner to corner: what was there before does
// not show through.
bool IDirect3DDevice9::CoversTarget(const Call& draw) const {
    const DWORD* rs = draw.states->renderStates;
    // Blending or alpha testing would let old pixels show and wireframe leaves gaps. A clockwise
    // cull mode would remove this quad, whose corners run top-left, top-right, bottom-left,
    // bottom-right.
    if (draw.type != D3DPT_TRIANGLESTRIP || draw.primitiveCount != 2 ||
        rs[D3DRS_ALPHABLENDENABLE] || rs[D3DRS_ALPHATESTENABLE] ||
        rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_FILLMODE] != D3DFILL_SOLID) {
        return false;
    }
    // Pixel centres sit at integer coordinates, so the quad's edges lie half a pixel outside them.
    // On 1280 x 720 the corners are (-0.5, -0.5), (1279.5, -0.5), (-0.5, 719.5) and (1279.5,
    // 719.5), compared exactly.
    const float w = static_cast<float>(draw.target->Width()) - 0.5f;
    const float h = static_cast<float>(draw.target->Height()) - 0.5f;
    const float corners[4][2] = {{-0.5f, -0.5f}, {w, -0.5f}, {-0.5f, h}, {w, h}};
    for (int i = 0; i < 4; ++i) {
        if (draw.vertices[i].x != corners[i][0] || draw.vertices[i].y != corners[i][1]) {
            return false;
        }
    }
    return true;
}

bool IDirect3DDevice9::DeferStretch(const Call& draw) {
    const DWORD* rs = draw.states->renderStates;
    const DWORD* stage = draw.states->stageStates[0];
    const IDirect3DSurface9* texture = draw.sources[0];
    // Only a whole-target quad coloured by the stage 0 texture alone qualifies: no specular, stage
    // 0 selecting the texture and stage 1 disabled. A presenter must also exist to scale the
    // texture.
    if (!m_presenter || !texture || d3d9::BytesPerPixel(texture->Format()) != 4 ||
        !CoversTarget(draw) || rs[D3DRS_SPECULARENABLE] ||
        stage[D3DTSS_COLOROP] != D3DTOP_SELECTARG1 ||
        (stage[D3DTSS_COLORARG1] & D3DTA_SELECTMASK) != D3DTA_TEXTURE ||
        draw.states->stageStates[1][D3DTSS_COLOROP] != D3DTOP_DISABLE) {
        return false;
    }
    // Texture corner to texture corner.
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The texture coordinate set comes from the low 16 bits of TEXCOORDINDEX, clamped to the last
    // stage. Each corner must carry exactly the matching texture corner.
    DWORD set = std::min<DWORD>(stage[D3DTSS_TEXCOORDINDEX] & 0xFFFF, kD3DStageCount - 1);
    for (int i = 0; i < 4; ++i) {
        if (draw.vertices[i].u[set] != corners[i][0] || draw.vertices[i].v[set] != corners[i][1]) {
            return false;
        }
    }
    const IDirect3DSurface9& level = *texture;
    // The copy surface is reused while size and format match, and replaced otherwise.
    if (!m_stretch.source || m_stretch.source->Width() != level.Width() ||
        m_stretch.source->Height() != level.Height() ||
        m_stretch.source->Format() != level.Format()) {
        m_stretch.source = std::make_unique<IDirect3DSurface9>(
            level.Width(), level.Height(), level.Format(), 0, D3DPOOL_SYSTEMMEM);
    }
    // The texture's pixels are copied so a later write to the texture cannot change the picture
    // waiting to be shown.
    std::memcpy(m_stretch.source->Bits(), level.Bits(),
                static_cast<size_t>(level.Pitch()) * static_cast<size_t>(level.Height()));
    std::copy(draw.vertices.begin(), draw.vertices.begin() + 4, m_stretch.vertices);
    std::memcpy(m_stretch.renderStates, draw.states->renderStates, sizeof m_stretch.renderStates);
    std::memcpy(m_stretch.stageStates, draw.states->stageStates, sizeof m_stretch.stageStates);
    std::memcpy(m_stretch.samplerStates, draw.states->samplerStates,
                sizeof m_stretch.samplerStates);
    // The filter depends on the texture's width against the back buffer's. A 640-wide texture on a
    // 1280-wide back buffer is magnified and uses MAGFILTER; a 2560-wide one uses MINFILTER.
    bool magnified = level.Width() <= m_backBuffer->Width();
    DWORD filter = draw.states->samplerStates[0][magnified ? D3DSAMP_MAGFILTER : D3DSAMP_MINFILTER];
    // Any filter other than none or point counts as linear for the presenter.
    m_stretch.linear = filter != D3DTEXF_NONE && filter != D3DTEXF_POINT;
    m_stretch.pending = true;
    return true;
}

void IDirect3DDevice9::ResolveStretch() {
    if (!m_stretch.pending) {
        return;
    }
    // Cleared before drawing, so the saved quad is drawn once into the back buffer with the states
    // it was deferred with.
    m_stretch.pending = false;
    d3d9::RasterState state{};
    state.target = m_backBuffer;
    state.textures[0] = m_stretch.source.get();
    state.renderStates = m_stretch.renderStates;
    state.stageStates = m_stretch.stageStates;
    state.samplerStates = m_stretch.samplerStates;
    m_rasterizer.Draw(state, D3DPT_TRIANGLESTRIP, m_stretch.vertices, 2);
    m_backBuffer->MarkWritten();
}

void IDirect3DDevice9::ResolveStretchOf(const IDirect3DSurface9* surface) {
    // Only the back buffer can have a pending stretch, so any other surface needs nothing.
    if (surface == m_backBuffer) {
        ResolveStretch();
    }
}
