// The end of every tick: the snapshot of what is to be seen, the render thread that draws it,
// the message fonts and the screen captures.
//
// Hand-over between the threads: the main thread writes the render copies and draw lists only
// while m_renderBusy is clear, then sets it (release) and hands the frame to the render thread
// (one thread for the whole run, started with the first frame); that thread reads them, draws,
// presents and clears the flag (release) as its last write of the frame. The main thread reads
// the flag with acquire before it touches anything the render thread used.
#include <cstring>
#include <mutex>

#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "engine/Cp932Literal.h"
#include "platform/Gdi.h"

namespace {

constexpr int kBackgroundSurface = 0;
constexpr int kRenderSurface = 6;
constexpr int kMovieSurface = 4;
// While the movie-CG reader plays but has no frame yet, this many more attempts are made.
constexpr int kMovieFrameRetries = 100;
// The mode icon shown while auto or skip mode runs, in place of the hovered button's label.
constexpr int32_t kModeIconAuto = 19;
constexpr int32_t kModeIconSkip = 20;

struct FontRecipe {
    int holder;
    int height;
};
// Holders 1-5 use the configured face; they are made in this order.
constexpr FontRecipe kMessageFonts[] = {{1, 14}, {2, 28}, {3, 56}, {5, 20}, {4, 11}};
constexpr auto& kSmallFontFace = "ＭＳ ゴシック"_sj;
constexpr int kSmallFontHeight = 12;

void RenderThreadProc(CTessera* game) {
    game->RenderFrame(game->m_renderFrame);
    game->m_renderBusy.store(false, std::memory_order_release);
    game->m_renderBusy.notify_all();  // a WaitRenderIdle
}

}  // namespace

bool CTessera::RecreateFonts() {
    WaitRenderIdle();
    bool ok = true;
    for (FontHolder& font : m_fonts) font.m_forceGdi = !m_settings.d3dxfont;
    ok &= m_fonts[0].Create(&m_d3d, kSmallFontFace, kSmallFontHeight, false);
    for (const FontRecipe& recipe : kMessageFonts) {
        ok &= m_fonts[recipe.holder].Create(&m_d3d, m_sysData.fontFace, recipe.height,
                                            m_sysData.fontAntialias != 0);
    }
    g_fontFace = m_sysData.fontFace;
    g_fontChangePending = false;
    if (!ok) ShowSystemError("フォントの変更が失敗しました\n終了してください"_sj);
    return ok;
}

void CTessera::BeginFrameRender() {
    if (m_renderSuspended) return;
    if (m_renderBusy.load(std::memory_order_acquire)) return;  // this tick's frame is dropped

    // The render thread does not show boxes; what it met is reported here, once per page.
    if (m_markupErrorSeen) {
        m_markupErrorSeen = false;
        if (!m_markupReported || m_markupReportedPage != m_markupErrorPage) {
            m_markupReported = true;
            m_markupReportedPage = m_markupErrorPage;
            ShowSystemError("未定義の制御文字を発見しました"_sj);
        }
    }

    if (m_d3d.TestCooperativeLevel() != 0) {
        // A device that is lost and ready for a reset is re-created in the same mode; one that
        // is not ready yet gives no frame.
        if (m_d3d.TestCooperativeLevel() != 1) return;
        ChangeScreenMode(m_settings.window != 0, m_sysData.scaleMode != 0, true);
    }
    m_builtFrame = static_cast<int32_t>(m_frameCount);
    BuildFrame();
    m_videoPlayingSnap = m_video.IsPlaying();
    if (g_fontChangePending) RecreateFonts();

    m_renderBusy.store(true, std::memory_order_release);
    if (!m_renderThread.Post([this] { RenderThreadProc(this); }))
        m_renderBusy.store(false, std::memory_order_release);
}

int CTessera::BuildFrame() {
    // 0: buttons above sprite layer 1, 1: below it; anything else: no buttons.
    int32_t buttonPosition;
    {
        std::lock_guard lock(m_buttons.Lock());
        buttonPosition = m_buttons.Top().drawPosition;
    }
    m_buttonFadeOn = !m_sysData.fastEffects;
    m_drawList0.clear();
    m_drawList1.clear();
    m_renderState = m_state;
    UpdateViewportAnimation();
    m_renderViewport = m_viewport;
    m_renderViewportSet = m_viewportSet;
    // The standing pictures are brought into the cache here, so the render thread finds them.
    for (int i = 0; i < GameState::kPositions; ++i) {
        StandingImageSlot& copy = m_renderStanding[i];
        copy = m_standing[i];
        if (!copy.used || copy.kgNo < 0 || copy.kgNo >= kCgTableSize) continue;
        const char* name = m_cgTable[copy.kgNo].name.GetString();
        std::strncpy(copy.pictureName, name ? name : "", sizeof copy.pictureName - 1);
        m_kgCache.Get(copy.pictureName);
    }
    for (const SpriteSlot& sprite : m_layer0) AddSpriteDrawItem(&sprite, 0);
    m_message.faceShown = m_state.display.fcg != -1;
    m_message.counterValue = m_state.display.fcgParam;
    m_renderMessage = m_message;
    if (m_run.autoMode) {
        m_renderMessage.hoveredButton = kModeIconAuto;
    } else if (m_run.skipMode) {
        m_renderMessage.hoveredButton = kModeIconSkip;
    }
    if (buttonPosition == 1) AddButtonDrawItems();
    if (m_displayFlags[2] && m_message.pictureInsertShown) DrawPictureInsert();
    for (const SpriteSlot& sprite : m_layer1) AddSpriteDrawItem(&sprite, 1);
    if (buttonPosition == 0) AddButtonDrawItems();
    AddSpriteDrawItem(&m_spriteTop, 1);
    m_renderFrame = m_builtFrame;
    return 1;
}

namespace {

// Surface 6 as the way round: the part of the background copied into it by software, then
// drawn.
void DrawThroughStaging(CTessera& game, const RECT& to, const RECT& source) {
    CDD9Surface& staging = game.m_surfaces[kRenderSurface];
    if (staging.SoftwareBlt(&to, &game.m_surfaces[kBackgroundSurface], &source, 0))
        staging.DrawToRenderTarget(0, 0, nullptr);
}

// The viewport rectangle stretched over the screen: linear when the device can filter the
// stretch, through surface 6 for copy method 1 or when the device cannot stretch.
void StretchViewport(CTessera& game, const RECT& to, const RECT& source) {
    D3DTEXTUREFILTERTYPE filter = D3DTEXF_NONE;
    D3DCAPS9 caps{};
    constexpr DWORD kLinear = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    if (game.m_d3d.m_device && SUCCEEDED(game.m_d3d.m_device->GetDeviceCaps(&caps)) &&
        (caps.StretchRectFilterCaps & kLinear) == kLinear)
        filter = D3DTEXF_LINEAR;
    CDD9Surface& background = game.m_surfaces[kBackgroundSurface];
    if (game.m_settings.copymethod == 1) {
        CDD9Surface& staging = game.m_surfaces[kRenderSurface];
        if (staging.StretchBlt(&to, &background, &source, filter))
            staging.DrawToRenderTarget(0, 0, nullptr);
        return;
    }
    if (!background.StretchToRenderTarget(&to, &source, filter))
        DrawThroughStaging(game, to, source);
}

// The background at the state's offset: the viewport rectangle stretched over the screen while
// one is set, else the whole surface. Whatever would leave the screen is cut away; with the
// viewport an edge pushed off the screen is pulled back and the source loses as many pixels.
void DrawBackground(CTessera& game) {
    CDD9Surface& background = game.m_surfaces[kBackgroundSurface];
    const int32_t ox = game.m_renderState.display.bgOffset[0];
    const int32_t oy = game.m_renderState.display.bgOffset[1];
    const int32_t screenW = game.m_settings.screenWidth;
    const int32_t screenH = game.m_settings.screenHeight;
    if (game.m_renderViewportSet) {
        RECT to = {ox, oy, screenW + ox, screenH + oy};
        RECT source = game.m_renderViewport;
        if (to.left < 0) source.left -= to.left, to.left = 0;
        if (to.top < 0) source.top -= to.top, to.top = 0;
        if (to.right > screenW) source.right -= to.right - screenW, to.right = screenW;
        if (to.bottom > screenH) source.bottom -= to.bottom - screenH, to.bottom = screenH;
        if (source.left < source.right && source.top < source.bottom)
            StretchViewport(game, to, source);
        return;
    }
    RECT source = {0, 0, background.m_width, background.m_height};
    if (ox < 0) source.left = -ox;
    if (oy < 0) source.top = -oy;
    if (ox + background.m_width > screenW) source.right = screenW - ox;
    if (oy + background.m_height > screenH) source.bottom = screenH - oy;
    if (source.left >= source.right || source.top >= source.bottom) return;
    const int32_t x = ox < 0 ? 0 : ox;
    const int32_t y = oy < 0 ? 0 : oy;
    if (background.DrawToRenderTarget(x, y, &source)) return;
    DrawThroughStaging(game, {x, y, x + source.right - source.left, y + source.bottom - source.top},
                       source);
}

// The movie stage's frame by the player's renderer mode. Modes 0 and 1 stand for a video
// window over the whole game window: the frame texture is stretched over the screen.
void DrawMovieStageFrame(CTessera& game) {
    CVMRVideo& video = game.m_video;
    CD3D9& d3d = game.m_d3d;
    const RECT screen{0, 0, game.m_settings.screenWidth, game.m_settings.screenHeight};
    switch (video.GetRendererMode()) {
        case CVMRVideo::kModeWindowed:
        case CVMRVideo::kModeWindowless:
        case CVMRVideo::kModeRenderless: {
            const bool window = video.GetRendererMode() != CVMRVideo::kModeRenderless;
            if (d3d.BeginScene()) {
                video.DrawFrameTexture(window ? screen
                                              : RECT{0, 0, video.GetWidth(), video.GetHeight()});
                d3d.EndScene();
            }
            d3d.Present();
            return;
        }
        case CVMRVideo::kModeGrabber: {
            CGrabRenderer* grabber = video.GetGrabber();
            if (!grabber) {
                d3d.Present();
                return;
            }
            grabber->CopyLatestSample();
            CDD9Surface& surface = game.m_surfaces[kMovieSurface];
            if (HDC dc = surface.GetDC()) {
                BitBlt(dc, 0, 0, video.GetWidth(), video.GetHeight(), grabber->GetMemoryDC(), 0, 0,
                       SRCCOPY);
                surface.ReleaseDC();
            }
            if (d3d.BeginScene()) {
                const RECT source{0, 0, video.GetWidth(), video.GetHeight()};
                surface.StretchToRenderTarget(&screen, &source, D3DTEXF_NONE);
                d3d.EndScene();
            }
            d3d.Present();
            return;
        }
        default:
            return;
    }
}

// The newest frame of the movie CG, drawn into the reader's target rectangle.
void DrawMovieCgFrame(CTessera& game) {
    CFPKWMDX9Reader& reader = game.m_movieReader;
    CDD9Texture* frame = nullptr;
    bool got = reader.AcquireFrame(&frame);
    for (int i = 0; !got && i < kMovieFrameRetries && reader.IsPlaying(); ++i)
        got = reader.AcquireFrame(&frame);
    if (!got) return;
    const RECT target = reader.GetTargetRect();
    frame->Draw(&target, nullptr, false);
    reader.ReleaseFrame();
}

}  // namespace

// `frame` times the standing characters.
void CTessera::RenderFrame(int frame) {
    bool flags[6];
    for (int i = 0; i < 6; ++i) flags[i] = m_displayFlags[i];
    const bool videoPlaying = m_videoPlayingSnap;
    const bool fullScreenMovie = m_fullScreenMovie;
    const bool movieCgPlaying = m_movieCgPlaying;

    if (videoPlaying && fullScreenMovie) {
        DrawMovieStageFrame(*this);
        return;
    }
    if (flags[5]) {
        m_d3d.SwitchRenderTarget(false);
        if (movieCgPlaying) {
            DrawMovieCgFrame(*this);
        } else {
            DrawBackground(*this);
        }
        m_d3d.SwitchRenderTarget(true);
    }
    if (!m_d3d.BeginScene()) {
        m_d3d.Present();
        return;
    }
    if (flags[4]) DrawDrawList(0);
    if (flags[1]) DrawStanding(frame);
    if (flags[0] && m_renderMessage.shown) DrawMessageWindow();
    if (flags[3]) DrawDrawList(1);
    m_d3d.EndScene();
    m_d3d.Present();
}

bool CTessera::CaptureScreen(int slot) {
    WaitRenderIdle();
    if (slot < 0 || slot >= static_cast<int>(std::size(m_textures))) return false;
    CDD9Surface backBuffer;
    if (!m_d3d.GetBackBuffer(backBuffer, 0)) return false;
    m_textures[slot].CopyFromSurface(&backBuffer, 0, 0, nullptr);
    backBuffer.Detach();
    return true;
}

bool CTessera::CaptureThumbnail() {
    CDD9Texture& thumbnail = m_textures[kThumbnailSlot];
    bool logical = thumbnail.m_logicalWidth != 0 || thumbnail.m_logicalHeight != 0;
    int32_t w = logical ? thumbnail.m_logicalWidth : thumbnail.m_width;
    int32_t h = logical ? thumbnail.m_logicalHeight : thumbnail.m_height;
    if (w != m_settings.screenWidth && h != m_settings.screenHeight) {
        WaitRenderIdle();
        thumbnail.Release();
        thumbnail.CreateClamped(&m_d3d, m_settings.screenWidth, m_settings.screenHeight, false,
                                true, D3DFMT_X8R8G8B8);
    }
    return CaptureScreen(kThumbnailSlot);
}
