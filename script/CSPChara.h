// Inline pictures of message text: keywords mapped to textures loaded from "spchara.fpk", with a
// default picture for keywords that are not registered. The render thread calls Find; the main
// thread waits for it (CTessera::WaitRenderIdle) before Add, Restore, ReleaseAll or Load.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/CDD9Texture.h"

class CD3D9;

class CSPChara {
public:
    CSPChara();
    ~CSPChara();
    CSPChara(const CSPChara&) = delete;
    CSPChara& operator=(const CSPChara&) = delete;

    // Loads the default picture; needs a device.
    bool Init();
    void Add(const char* keyword);
    // The keyword's texture, the default texture for an unknown keyword, null without a device.
    CDD9Texture* Find(const char* keyword);
    // Takes the device and loads the default picture and every keyword's picture again.
    void Restore(CD3D9* device);
    // Releases every texture; the keywords stay.
    void ReleaseAll();

    // Fills the registry from the archive for the device: the default picture and one keyword
    // per entry (the name up to its first dot).
    void Load(CD3D9* device);

    std::map<std::string, std::unique_ptr<CDD9Texture>> m_keywords;  // upper-case keys
    std::string m_archiveName = "spchara.fpk";
    std::string m_defaultName = "default.kg";
    CD3D9* m_device = nullptr;
    CDD9Texture m_default;

private:
    // Drops the keywords and textures and forgets the device.
    void Reset();
};
