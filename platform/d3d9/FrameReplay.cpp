#include "platform/d3d9/FrameReplay.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/IDirect3DSurface9.h"

namespace d3d9 {

namespace {

// Stamps of what a call does not read, and of pixels an earlier call of the frame wrote.
constexpr uint64_t kNotRead = 0;
constexpr uint64_t kWrittenThisFrame = 1;
static_assert(IDirect3DSurface9::kFirstVersion > kWrittenThisFrame);

bool SameRects(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const RECT& x, const RECT& y) {
               return x.left == y.left && x.top == y.top && x.right == y.right &&
                      x.bottom == y.bottom;
           });
}

bool SameVertices(const std::vector<RasterVertex>& a, const std::vector<RasterVertex>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const RasterVertex& x, const RasterVertex& y) {
                          if (x.x != y.x || x.y != y.y || x.diffuse != y.diffuse ||
                              x.specular != y.specular)
                              return false;
                          for (DWORD i = 0; i < kD3DStageCount; ++i) {
                              if (x.u[i] != y.u[i] || x.v[i] != y.v[i]) return false;
                          }
                          return true;
                      });
}

}  // namespace

bool FrameReplay::Call::operator==(const Call& other) const {
    return kind == other.kind && target == other.target &&
           std::equal(std::begin(sources), std::end(sources), std::begin(other.sources)) &&
           std::equal(std::begin(versions), std::end(versions), std::begin(other.versions)) &&
           partial == other.partial && color == other.color && filter == other.filter &&
           type == other.type && primitiveCount == other.primitiveCount &&
           SameRects(rects, other.rects) && SameVertices(vertices, other.vertices) &&
           (states == other.states ||
            (states && other.states &&
             std::memcmp(states.get(), other.states.get(), sizeof(DrawStates)) == 0));
}

FrameReplay::~FrameReplay() {
    Release(m_frame.begin(), m_frame.begin() + static_cast<ptrdiff_t>(m_held));
}

void FrameReplay::Stamp(Call& call, bool readsTarget) const {
    auto stamp = [&](const IDirect3DSurface9* surface) {
        if (!surface) return kNotRead;
        if (std::find(m_written.begin(), m_written.end(), surface) != m_written.end())
            return kWrittenThisFrame;
        return surface->Version();
    };
    call.versions[0] = readsTarget ? stamp(call.target) : kNotRead;
    for (DWORD i = 0; i < kD3DStageCount; ++i) call.versions[1 + i] = stamp(call.sources[i]);
}

bool FrameReplay::Hold(Call&& call) {
    if (!m_matching || m_broken || m_frame.size() >= m_previous.size() ||
        !(call == m_previous[m_frame.size()]))
        return false;
    // Kept alive and watched until the call runs or the frame is left as it is.
    call.target->AddRef();
    call.target->SetHeldBy(m_device);
    for (IDirect3DSurface9* source : call.sources) {
        if (!source) continue;
        source->AddRef();
        source->SetHeldBy(m_device);
    }
    NoteTarget(call.target);
    m_frame.push_back(std::move(call));
    ++m_held;
    return true;
}

void FrameReplay::Ran(Call call) {
    NoteTarget(call.target);
    m_frame.push_back(std::move(call));
}

void FrameReplay::NoteTarget(IDirect3DSurface9* target) {
    if (std::find(m_written.begin(), m_written.end(), target) == m_written.end())
        m_written.push_back(target);
}

void FrameReplay::Release(std::vector<Call>::iterator first, std::vector<Call>::iterator last) {
    // Every mark goes before any reference: a release may free a surface another call names.
    for (auto it = first; it != last; ++it) {
        it->target->SetHeldBy(nullptr);
        for (IDirect3DSurface9* source : it->sources) {
            if (source) source->SetHeldBy(nullptr);
        }
    }
    for (auto it = first; it != last; ++it) {
        for (IDirect3DSurface9* source : it->sources) {
            if (source) source->Release();
        }
        it->target->Release();
    }
}

void FrameReplay::RunHeld(const Runner& run) {
    if (!m_matching) return;
    m_matching = false;
    const auto held = m_frame.begin() + static_cast<ptrdiff_t>(m_held);
    for (auto it = m_frame.begin(); it != held; ++it) run(*it);
    Release(m_frame.begin(), held);
    m_held = 0;
}

void FrameReplay::Break(const Runner& run) {
    RunHeld(run);
    // Before the frame's first call it is as if between frames: what was written shows in the
    // versions the next calls are compared with.
    if (!m_frame.empty()) m_broken = true;
}

bool FrameReplay::Unchanged(const std::vector<int32_t>& presentation,
                            const IDirect3DSurface9& shown) {
    if (!m_matching || m_broken || m_frame.size() != m_previous.size() ||
        presentation != m_presentation || shown.Version() != m_shownVersion)
        return false;
    for (const IDirect3DSurface9* target : m_written) {
        auto drawn = std::find_if(m_drawn.begin(), m_drawn.end(),
                                  [&](const auto& entry) { return entry.first == target; });
        if (drawn == m_drawn.end() || drawn->second != target->Version()) return false;
    }
    Release(m_frame.begin(), m_frame.begin() + static_cast<ptrdiff_t>(m_held));
    m_frame.clear();
    m_written.clear();
    m_held = 0;
    return true;
}

void FrameReplay::Presented(std::vector<int32_t> presentation, const IDirect3DSurface9& shown) {
    m_drawn.clear();
    if (m_broken) {
        m_previous.clear();
        m_presentation.clear();
    } else {
        // The old calls' storage is kept for the next frame's.
        std::swap(m_previous, m_frame);
        m_presentation = std::move(presentation);
        for (const IDirect3DSurface9* target : m_written)
            m_drawn.emplace_back(target, target->Version());
    }
    m_shownVersion = shown.Version();
    m_frame.clear();
    m_written.clear();
    m_held = 0;
    m_matching = true;
    m_broken = false;
}

}  // namespace d3d9
