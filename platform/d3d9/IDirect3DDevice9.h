// The software Direct3D 9 device: back buffer and render targets, resources, the state tables
// and the draw calls, rasterized on the calling thread. Every call takes the device's lock, as
// a device created multithreaded does, so the main thread may create and fill resources while
// the render thread draws.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/FramePresenter.h"
#include "platform/d3d9/FrameReplay.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "platform/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/d3d9/IUnknown.h"
#include "platform/d3d9/OutlinedGlyph.h"
#include "platform/d3d9/Rasterizer.h"

struct SDL_Window;

class IDirect3DDevice9 : public IUnknown {
public:
    IDirect3DDevice9(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters, HWND window,
                     UINT refreshRate);
    ~IDirect3DDevice9() override;

    HRESULT TestCooperativeLevel();
    HRESULT GetDeviceCaps(D3DCAPS9* caps);
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode);
    HRESULT SetDialogBoxMode(BOOL enable);

    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil);
    // Shows the back buffer (its sourceRect, null = all) in the window's destRect (null = the
    // whole window).
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND overrideWindow,
                    const void* dirtyRegion);

    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface);
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination);
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                        IDirect3DSurface9* destination, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter);
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color);
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                          IDirect3DSurface9* destination, const POINT* destPoint);
    HRESULT UpdateTexture(IDirect3DTexture9* source, IDirect3DTexture9* destination);

    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void* sharedHandle);
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, void* sharedHandle);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void* sharedHandle);

    HRESULT SetFVF(DWORD fvf);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture);
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride);

    // ---- beyond Direct3D: outlined glyphs, presenting, and hooks for tests ----

    // Blends an outlined character into the render target in one pass: pixel for pixel the
    // glyph's outline copies and the glyph drawn one by one with alpha blending (see
    // OutlinedGlyph), whatever the draw states.
    HRESULT DrawOutlinedGlyph(const d3d9::OutlinedGlyph& glyph, int x, int y, D3DCOLOR outlineColor,
                              D3DCOLOR faceColor, DWORD alpha);

    // Runs the draws held back while the frame repeated the last one (see FrameReplay): a
    // surface they use is about to be read or written from outside.
    void RunHeldDraws();

    // Main thread: shows the newest presented frame in the device's window (see FramePresenter).
    bool PresentPendingFrame();
    // The last presented frame as 32-bit pixels; false when nothing was presented yet.
    bool GetPresentedFrame(std::vector<uint32_t>* pixels, int* width, int* height);
    // Main thread: the rectangle of the window the frame on screen is drawn into; false without
    // a window or before the first frame was shown.
    bool GetShownDestination(RECT* destination);
    // Runs f for every live device (main thread's pump).
    static void ForEachDevice(const std::function<void(IDirect3DDevice9&)>& f);

    // Tests: what TestCooperativeLevel reports from now on (D3DERR_DEVICELOST makes Present
    // fail as a lost device does); D3D_OK is the normal state.
    void SetCooperativeLevelForTest(HRESULT result);
    // Tests: turns the span blitter off, to compare it with the triangle path.
    void SetFastPathEnabled(bool enabled);

private:
    // A draw that copies a texture over the whole back buffer of a device with a window is
    // kept as it is (the texture's pixels and the draw) and handed to SDL's renderer at
    // Present, which stretches on the GPU; anything that reads or changes the back buffer
    // first draws it in software.
    struct DeferredStretch {
        std::unique_ptr<IDirect3DSurface9> source;  // the texture's pixels at the draw
        d3d9::RasterVertex vertices[4];
        DWORD renderStates[kD3DRenderStateCount];
        DWORD stageStates[kD3DStageCount][kD3DTextureStageStateCount];
        DWORD samplerStates[kD3DStageCount][kD3DSamplerStateCount];
        bool linear;
        bool pending = false;
    };
    using Call = d3d9::FrameReplay::Call;
    bool DeferStretch(const Call& draw);
    void ResolveStretch();
    void ResolveStretchOf(const IDirect3DSurface9* surface);

    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices, UINT stride,
                 size_t available);
    // A pixel-writing call: held back while the frame repeats the last one, else run now.
    HRESULT Submit(Call&& call, bool readsTarget);
    void Run(const Call& call);
    void RunClear(const Call& call);
    void RunStretchRect(const Call& call);
    void RunDraw(const Call& call);
    // Before a call that reads or writes pixels outside the replayed calls.
    void BreakReplay();
    bool CoversTarget(const Call& draw) const;
    bool FormatSupported(D3DFORMAT format) const;

    std::recursive_mutex m_mutex;
    D3DCAPS9 m_caps;
    D3DPRESENT_PARAMETERS m_parameters;
    UINT m_refreshRate;
    // The SDL window behind the device window, looked up once: frames are shown in it.
    SDL_Window* m_sdlWindow;
    std::unique_ptr<FramePresenter> m_presenter;
    HRESULT m_cooperativeLevel = D3D_OK;
    bool m_inScene = false;

    IDirect3DSurface9* m_backBuffer;
    IDirect3DSurface9* m_renderTarget;  // one reference held
    IDirect3DTexture9* m_textures[kD3DStageCount] = {};
    IDirect3DVertexBuffer9* m_stream = nullptr;
    UINT m_streamOffset = 0;
    UINT m_streamStride = 0;
    DWORD m_fvf = 0;
    DWORD m_renderStates[kD3DRenderStateCount] = {};
    DWORD m_stageStates[kD3DStageCount][kD3DTextureStageStateCount] = {};
    DWORD m_samplerStates[kD3DStageCount][kD3DSamplerStateCount] = {};
    d3d9::Rasterizer m_rasterizer;
    DeferredStretch m_stretch;
    d3d9::FrameReplay m_replay{this};
    // The state tables as the draws since their last change were made with; made at the first
    // draw after a change.
    std::shared_ptr<const d3d9::FrameReplay::DrawStates> m_drawStates;
    const d3d9::FrameReplay::Runner m_runHeld = [this](const Call& call) { Run(call); };

    std::vector<uint32_t> m_lastFrame;  // without a window
    int m_lastFrameWidth = 0;
    int m_lastFrameHeight = 0;
};
