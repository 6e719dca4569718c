/*
 * Caches textures in kSlotCount slots keyed by picture name. Get returns a cached slot or loads
 * into a free one, evicting the least recently used slot; when nothing loads, it records the name
 * as failed and returns a 1x1 dummy from then on. Failures on other threads are queued under a
 * mutex and shown the next time the main thread calls Get. ReleaseTextures and Restore carry slots
 * across a device loss; ReleaseResources forgets everything.
 */
#include "core/KGManager.h"

#include <cstdio>
#include <cstring>

#include "core/ErrorBox.h"
#include "core/GameGlobals.h"
#include "core/ReplaceMap.h"
#include "engine/CD3D9.h"
#include "engine/Cp932Literal.h"

namespace {

// Colour key passed to LoadImage for pictures that are not KG.
constexpr uint32_t kImageColorKey = 0xFF00FF;

// A name without '.' or whose extension begins with "KG" (any case) is a KG picture.
bool IsKgName(const char* name) {
    // The last '.' decides: "A.B.KG" is KG, "FACE.kg2" is KG, and "NAME." is not, since the byte
    // after the dot is the terminator.
    const char* dot = std::strrchr(name, '.');
    if (!dot) return true;
    return (dot[1] == 'K' || dot[1] == 'k') && (dot[2] == 'G' || dot[2] == 'g');
}

// Exact, case-sensitive comparison against every failed name.
bool IsFailedName(const char* name) {
    for (const CQnString& failed : g_kgFailedNames)
        if (std::strcmp(failed.GetString(), name) == 0) return true;
    return false;
}

}  // namespace

void ClearKGFailedNames() {
    g_kgFailedNames.clear();
}

// The thread that constructs the manager counts as the main thread for Get and ReportFailure.
KGManager::KGManager() : m_mainThread(std::this_thread::get_id()) {}

KGManager::~KGManager() {
    for (CDD9Texture& texture : m_textures) texture.Release();
    m_dummy.Release();
}

void KGManager::SetArchives(const char* archive, const char* fallback) {
    m_archive = archive ? archive : "";
    m_fallbackArchive = fallback ? fallback : "";
}

CDD9Texture* KGManager::Get(const char* name) {
    // Errors queued by other threads are shown only on the main thread.
    if (std::this_thread::get_id() == m_mainThread) ShowDeferredErrors();
    // Without a device nothing can load: no message, and the name is not marked failed.
    if (!name || !m_device || IsFailedName(name)) return &m_dummy;

    int slot = -1;
    for (int i = 0; i < kSlotCount && slot < 0; ++i)
        if (m_inUse[i] && std::strcmp(m_names[i].GetString(), name) == 0) slot = i;

    if (slot < 0) {
        // A free slot first; only when every slot is full is the oldest one evicted.
        for (int i = 0; i < kSlotCount && slot < 0; ++i)
            if (!m_inUse[i]) slot = i;
        if (slot < 0) {
            slot = FindLeastRecentlyUsed();
            if (slot < 0) return &m_dummy;
            Free(slot);
        }
        if (!Load(slot, name)) {
            // Perhaps video memory ran out: empty the cache oldest first, trying after each.
            slot = -1;
            for (int oldest = FindLeastRecentlyUsed(); oldest >= 0;
                 oldest = FindLeastRecentlyUsed()) {
                Free(oldest);
                if (Load(oldest, name)) {
                    slot = oldest;
                    break;
                }
            }
            if (slot < 0) {
                ReportFailure(name);
                return &m_dummy;
            }
        }
    }
    // Stamps the slot with the counter; e.g. counter 7 gives m_lastUse 7 and moves the counter to
    // 8.
    m_lastUse[slot] = m_useCounter++;
    return &m_textures[slot];
}

void KGManager::ReportFailure(const char* name) {
    // Recorded first, so later Get calls for this name return the dummy without trying again.
    g_kgFailedNames.push_back(name);
    char text[256];
    std::snprintf(text, sizeof text, "KGManager: %sが開けませんでした"_sj, name);
    if (std::this_thread::get_id() == m_mainThread) {
        ShowSystemError(text);
        return;
    }
    std::lock_guard lock(m_deferredMutex);
    m_deferredErrors.push_back(text);
}

void KGManager::ShowDeferredErrors() {
    std::vector<CQnString> errors;
    {
        std::lock_guard lock(m_deferredMutex);
        // Swapped out under the lock and shown after it is released, so ShowSystemError runs
        // without holding the mutex.
        errors.swap(m_deferredErrors);
    }
    for (const CQnString& text : errors) ShowSystemError(text.GetString());
}

bool KGManager::Load(int slot, const char* name) {
    // An occupied slot is refused; callers Free it first.
    if (slot < 0 || slot >= kSlotCount || !m_device || m_inUse[slot] || !name) return false;
    CQnString archive = m_archive;
    // The replace map may send this name to an add-on archive; the fallback archive is tried only
    // when that one fails.
    ApplyReplaceMap(archive, name);
    CDD9Texture& texture = m_textures[slot];
    bool loaded;
    if (IsKgName(name)) {
        loaded = texture.LoadKG(m_device, name, archive.GetString(), false) ||
                 texture.LoadKG(m_device, name, m_fallbackArchive.GetString(), false);
    } else {
        loaded =
            texture.LoadImage(m_device, name, archive.GetString(), kImageColorKey, false) ||
            texture.LoadImage(m_device, name, m_fallbackArchive.GetString(), kImageColorKey, false);
    }
    if (!loaded) return false;
    m_names[slot] = name;
    m_inUse[slot] = true;
    return true;
}

void KGManager::Free(int slot) {
    if (slot < 0 || slot >= kSlotCount || !m_inUse[slot]) return;
    m_textures[slot].Release();
    m_names[slot].Clear();
    m_lastUse[slot] = 0;
    m_inUse[slot] = false;
}

int KGManager::FindLeastRecentlyUsed() const {
    int best = -1;
    for (int i = 0; i < kSlotCount; ++i) {
        if (!m_inUse[i] || m_lastUse[i] >= m_useCounter) continue;
        // The smallest stamp wins; on a tie the lower index stays.
        if (best < 0 || m_lastUse[i] < m_lastUse[best]) best = i;
    }
    return best;
}

void KGManager::ReleaseAll() {
    for (int i = 0; i < kSlotCount; ++i) Free(i);
}

// Names and in-use marks are kept so that Restore can rebuild the same slots.
void KGManager::ReleaseTextures() {
    for (CDD9Texture& texture : m_textures) texture.Release();
    m_dummy.Release();
}

bool KGManager::Restore(CD3D9* device) {
    m_device = device;
    bool ok = true;
    // Stops at the first slot that fails to restore and returns false; the dummy is made again in
    // any case.
    for (int i = 0; i < kSlotCount && ok; ++i)
        if (m_inUse[i]) ok = m_textures[i].Restore(device);
    m_dummy.Release();
    m_dummy.Create(device, 1, 1, true, false, D3DFMT_UNKNOWN);
    return ok;
}

// Also drops the device and the failed names, so Get returns the dummy until Restore supplies a
// device; m_fallbackArchive is kept.
void KGManager::ReleaseResources() {
    for (int i = 0; i < kSlotCount; ++i) {
        m_textures[i].Release();
        m_names[i].Clear();
        m_lastUse[i] = 0;
        m_inUse[i] = false;
    }
    m_dummy.Release();
    m_device = nullptr;
    m_archive.Clear();
    ClearKGFailedNames();
}
