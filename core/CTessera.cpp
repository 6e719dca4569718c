#include "core/CTessera.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "core/ErrorBox.h"
#include "platform/Window.h"

CTessera g_game;
CQnString g_fontFace;
bool g_fontChangePending = false;

namespace {
// The program's version: major, minor, build, revision.
constexpr uint8_t kProductVersion[4] = {1, 0, 0, 0};
}  // namespace

CTessera::CTessera() {
    memcpy(m_fileVersion, kProductVersion, sizeof m_fileVersion);
}

CTessera::~CTessera() = default;

void CTessera::ShowSystemError(const char* text) {
    ::ShowSystemError(text);
}

void CTessera::WaitRenderIdle() {
    while (m_renderBusy.load(std::memory_order_acquire)) std::this_thread::yield();
}

bool CTessera::SetMessageFontName(const char* face, bool force) {
    if (force) g_fontChangePending = true;
    if (!face) return false;
    if (CQnString(face).EqualNoCase(g_fontFace)) return false;
    // At most 32 bytes with the terminator.
    size_t n = strnlen(face, sizeof m_sysData.fontFace - 1);
    memset(m_sysData.fontFace, 0, sizeof m_sysData.fontFace);
    memcpy(m_sysData.fontFace, face, n);
    g_fontChangePending = true;
    return true;
}
