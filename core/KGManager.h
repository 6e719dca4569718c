// The picture cache of the frame: 20 texture slots holding pictures loaded by entry name from
// the KG archive, found again by name and replaced least recently used first. A picture that
// cannot be loaded is reported once and then answered with an empty texture, so that the frame
// goes on drawing without it.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/CDD9Texture.h"
#include "engine/CQnString.h"

class CD3D9;

class KGManager {
public:
    static constexpr int kSlotCount = 20;

    KGManager();
    ~KGManager();
    KGManager(const KGManager&) = delete;
    KGManager& operator=(const KGManager&) = delete;

    // The cached or newly loaded picture, else the dummy; never null.
    CDD9Texture* Get(const char* name);
    // Loads into a free slot; false for a slot outside 0..19, a slot in use or no device.
    bool Load(int slot, const char* name);
    void Free(int slot);
    // The slot in use with the smallest stamp below the use counter (lowest index on ties), -1.
    int FindLeastRecentlyUsed() const;
    // Empties every slot; the use counter keeps running.
    void ReleaseAll();

    void SetDevice(CD3D9* device) { m_device = device; }
    void SetArchives(const char* archive, const char* fallback);
    // Before the device is released: the textures go, names and in-use marks stay for Restore.
    void ReleaseTextures();
    // After the device was re-created: reloads the slots in use (stopping at the first failure)
    // and makes the dummy a 1 x 1 blank texture.
    bool Restore(CD3D9* device);
    // At shutdown: every slot and the dummy released, device and archive forgotten, the list of
    // failed names emptied.
    void ReleaseResources();

    // Shows the failure boxes the render thread left for the main thread.
    void ShowDeferredErrors();

    bool IsInUse(int slot) const { return slot >= 0 && slot < kSlotCount && m_inUse[slot]; }
    const CQnString& GetName(int slot) const { return m_names[slot]; }
    int32_t GetStamp(int slot) const { return m_lastUse[slot]; }
    CDD9Texture* GetDummy() { return &m_dummy; }

private:
    void ReportFailure(const char* name);

    CDD9Texture m_textures[kSlotCount];
    bool m_inUse[kSlotCount] = {};
    CQnString m_names[kSlotCount];
    int32_t m_lastUse[kSlotCount] = {};
    int32_t m_useCounter = 0;
    CD3D9* m_device = nullptr;
    CQnString m_archive;
    CQnString m_fallbackArchive;
    CDD9Texture m_dummy;

    // The error box may only be shown by the main thread (the one that built the cache); a
    // failure met on the render thread waits here for the next main-thread call.
    std::thread::id m_mainThread;
    std::mutex m_deferredMutex;
    std::vector<CQnString> m_deferredErrors;
};

// Empties g_kgFailedNames.
void ClearKGFailedNames();
