// The pixel-writing calls of a device between two presents, kept so that a frame the same as the
// last one is not drawn again. A call that equals the last frame's call at the same place (same
// parameters, states, vertices and the same versions of every surface it reads) is held back
// instead of run; the first call that differs, or anything that touches a surface a held call
// uses, runs the held calls in their order, and the rest of the frame runs at once. A frame whose
// calls were all held, as many as last time, presented the same way and with its targets
// written by nobody since they were drawn, is left as it is: the targets hold its pixels already
// and it is on screen.
//
// A call that keeps some of its target's pixels (a blend, a partial copy) reads the target; the
// target's version is then part of the call, so a frame that builds on the last one's pixels
// never matches. Versions of surfaces an earlier call of the same frame wrote are not compared:
// while calls are held those writes have not happened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/Rasterizer.h"

class IDirect3DDevice9;
class IDirect3DSurface9;

namespace d3d9 {

class FrameReplay {
public:
    // The state tables a draw was made with; shared by the draws between two state changes.
    struct DrawStates {
        DWORD renderStates[kD3DRenderStateCount];
        DWORD stageStates[kD3DStageCount][kD3DTextureStageStateCount];
        DWORD samplerStates[kD3DStageCount][kD3DSamplerStateCount];
    };
    struct Call {
        enum class Kind : uint8_t { kClear, kUpdateSurface, kStretchRect, kDraw };
        Kind kind = Kind::kDraw;
        IDirect3DSurface9* target = nullptr;
        // The copy's source in [0], or the texture of each stage.
        IDirect3DSurface9* sources[kD3DStageCount] = {};
        // Filled by Stamp: the target's version when the call reads it, then the sources'.
        uint64_t versions[1 + kD3DStageCount] = {};
        std::vector<RECT> rects;  // the clear's rectangles, or a copy's from and to
        bool partial = false;     // a clear of rectangles, a copy into part of the target
        D3DCOLOR color = 0;
        DWORD filter = 0;
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP;
        UINT primitiveCount = 0;
        std::vector<RasterVertex> vertices;
        std::shared_ptr<const DrawStates> states;  // draws only

        bool operator==(const Call& other) const;
    };
    using Runner = std::function<void(const Call&)>;

    // device: noted in the surfaces of held calls, so touching them runs the held calls first.
    explicit FrameReplay(IDirect3DDevice9* device) : m_device(device) {}
    ~FrameReplay();
    FrameReplay(const FrameReplay&) = delete;
    FrameReplay& operator=(const FrameReplay&) = delete;

    // False once the frame can no longer be left out nor compared with: its calls just run.
    bool Recording() const { return !m_broken; }
    // Sets the call's versions; readsTarget: the result depends on the target's pixels.
    void Stamp(Call& call, bool readsTarget) const;
    // Holds the stamped call back (taking it) when it repeats the last frame so far; false: run
    // the held calls (RunHeld), then this one, and note it with Ran.
    bool Hold(Call&& call);
    void Ran(Call call);
    // Runs the held calls; the rest of the frame runs at once.
    void RunHeld(const Runner& run);
    // Runs the held calls, and a frame that had calls will not be left out nor be compared
    // with: something outside the calls read or changed pixels in the middle of it.
    void Break(const Runner& run);

    // At present, with how the frame is shown and the surface it is shown from: true when the
    // frame is the last one again, which is then left as it is.
    bool Unchanged(const std::vector<int32_t>& presentation, const IDirect3DSurface9& shown);
    // After a frame was presented (or failed to be): the next one is compared with it.
    void Presented(std::vector<int32_t> presentation, const IDirect3DSurface9& shown);

private:
    void Release(std::vector<Call>::iterator first, std::vector<Call>::iterator last);
    void NoteTarget(IDirect3DSurface9* target);

    IDirect3DDevice9* m_device;
    std::vector<Call> m_frame;     // this frame's calls so far
    std::vector<Call> m_previous;  // the last presented frame's
    size_t m_held = 0;             // leading calls of m_frame not run yet
    bool m_matching = true;        // every call so far was held
    bool m_broken = false;
    std::vector<IDirect3DSurface9*> m_written;  // targets of this frame's calls
    // The last frame's targets and the version each had once it was drawn.
    std::vector<std::pair<const IDirect3DSurface9*, uint64_t>> m_drawn;
    std::vector<int32_t> m_presentation;
    uint64_t m_shownVersion = 0;
};

}  // namespace d3d9
