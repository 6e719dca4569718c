// The viewport: the rectangle of the background picture stretched over the whole screen, set at
// once or animated by the script through game flags.
#include "core/CTessera.h"
#include "engine/Cp932Literal.h"
#include "script/SysFlag.h"

namespace {

constexpr int32_t kFirstRectFlag = 100;
// The top is 996, so the four flags n to n+3 end at 999.
constexpr int32_t kLastRectFlag = 996;  // the four flags n..n+3 stay below 1000
// A frame count of 0 means this default.
constexpr int kDefaultAnimFrames = 15;

RECT WholeScreen(const Settings& settings) {
    return {0, 0, settings.screenWidth, settings.screenHeight};
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void CTessera::ResetViewport() {
    m_viewport = WholeScreen(m_settings);
    m_viewportSet = false;
    m_viewportAnimating = false;
}

// Ends any animation. A rectangle equal to the whole screen goes through ResetViewport, so
// m_viewportSet stays false for it.
void CTessera::SetViewport(int left, int top, int right, int bottom) {
    m_viewportAnimating = false;
    const RECT rect = {left, top, right, bottom};
    if (SameRect(rect, WholeScreen(m_settings))) {
        ResetViewport();
        return;
    }
    m_viewport = rect;
    m_viewportSet = true;
}

void CTessera::AnimateViewport(int left, int top, int right, int bottom, int frames) {
    if (frames == 0) frames = kDefaultAnimFrames;
    ViewportAnim& a = m_viewportAnim;
    // The animation starts from the viewport in effect, or from the whole screen when none is set.
    a.from = m_viewportSet ? m_viewport : WholeScreen(m_settings);
    a.to = {left, top, right, bottom};
    a.startFrame = m_frameCount;
    a.duration = static_cast<uint32_t>(frames);
    a.endFrame = m_frameCount + a.duration;
    m_viewportAnimating = true;
}

void CTessera::ViewportFromFlags() {
    const int32_t n = SPTGetFlagValue(SysFlag::ViewportFlag);
    // An out-of-range flag shows the error and leaves the viewport unchanged.
    if (n < 0 || n > kLastRectFlag) {
        ShowSystemError("ViewPortフラグが異常です"_sj);
        return;
    }
    // 100 to 996 names the first of four flags read as left, top, right and bottom; 0 to 99 resets
    // to the whole screen.
    if (n >= kFirstRectFlag) {
        SetViewport(SPTGetFlagValue(n), SPTGetFlagValue(n + 1), SPTGetFlagValue(n + 2),
                    SPTGetFlagValue(n + 3));
    } else {
        ResetViewport();
    }
}

void CTessera::UpdateViewportAnimation() {
    if (!m_viewportAnimating) return;
    const ViewportAnim& a = m_viewportAnim;
    // At or past the end frame the target is set through SetViewport, which ends the animation and
    // resets a whole-screen target.
    if (m_frameCount >= a.endFrame) {
        SetViewport(a.to.left, a.to.top, a.to.right, a.to.bottom);
        return;
    }
    const int32_t p = static_cast<int32_t>(m_frameCount - a.startFrame);
    const int32_t d = static_cast<int32_t>(a.duration);
    // Each edge moves linearly: from left 0 to 320 over 15 frames, frame 5 gives 0 + 320 * 5 / 15
    // = 106.
    m_viewport = {Interpolate32(a.from.left, a.to.left, p, d),
                  Interpolate32(a.from.top, a.to.top, p, d),
                  Interpolate32(a.from.right, a.to.right, p, d),
                  Interpolate32(a.from.bottom, a.to.bottom, p, d)};
    m_viewportSet = true;
}
