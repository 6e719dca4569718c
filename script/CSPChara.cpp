/*
 * Keeps textures keyed by upper-cased keyword, each loaded from "<KEY>.kg" in the archive, and
 * hands out a default texture for keywords it lacks. Load drops any earlier state and sets up the
 * default, which is the default picture or else a 16×16 white texture. It then adds every archive
 * entry except the default file, naming each by the part before its first dot. ReleaseAll drops
 * the textures but keeps the keys, and Restore later reloads every key on a device. Find returns
 * null only while no device is set.
 */
#include "script/CSPChara.h"

#include <cctype>
#include <cstring>

#include "engine/CFPK.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"

namespace {

// Keys are the keywords with every byte upper-cased by the C library.
std::string MakeKey(const char* keyword) {
    std::string key(keyword ? keyword : "");
    // Each byte is upper-cased, so "abc" and "Abc" both become key "ABC" and load "ABC.kg".
    for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return key;
}

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kFallbackSize = 16;

// Fills a texture created without a picture with one colour, tile by tile.
bool FillTexture(CDD9Texture& texture, uint32_t rgb) {
    // 0xFF000000 ORed in makes every pixel fully opaque.
    std::vector<uint32_t> pixels(static_cast<size_t>(texture.m_width) * texture.m_height,
                                 0xFF000000u | rgb);
    for (const CDD9Texture::_TILE& tile : texture.m_tiles) {
        ImageRect image{texture.m_width, texture.m_height, pixels.data(), tile.placement};
        if (!UploadImageRect(texture.m_device, tile.color, tile.alpha, image)) return false;
    }
    return true;
}

}  // namespace

CSPChara::CSPChara() = default;

CSPChara::~CSPChara() {
    // Reset runs only while a device is set.
    if (m_device) Reset();
}

void CSPChara::Reset() {
    ReleaseAll();
    m_keywords.clear();
    m_default.Release();
    m_device = nullptr;
}

bool CSPChara::Init() {
    if (!m_device) return false;
    if (m_default.LoadKG(m_device, m_defaultName.c_str(), m_archiveName.c_str(), false)) {
        return true;
    }
    if (m_default.Create(m_device, kFallbackSize, kFallbackSize, true, false, D3DFMT_UNKNOWN) &&
        FillTexture(m_default, kWhite)) {
        return true;
    }
    Trace("failed: CSPChara::Init : %s in %s", m_defaultName.c_str(), m_archiveName.c_str());
    return false;
}

void CSPChara::Add(const char* keyword) {
    std::string key = MakeKey(keyword);
    // A duplicate key is rejected with a trace and the first texture is kept.
    if (m_keywords.count(key)) {
        Trace("failed: CSPChara::Add: 既にキーワードが追加されています: %s"_sj, key.c_str());
        return;
    }
    if (!m_device) {
        Trace("failed: CSPChara::Add: 失敗しました: %s"_sj, key.c_str());
        return;
    }
    auto texture = std::make_unique<CDD9Texture>();
    std::string file = key + ".kg";
    if (!texture->LoadKG(m_device, file.c_str(), m_archiveName.c_str(), false)) {
        Trace("failed: CSPChara::Add: テクスチャロード失敗: %s"_sj, key.c_str());
        return;
    }
    m_keywords.emplace(std::move(key), std::move(texture));
}

CDD9Texture* CSPChara::Find(const char* keyword) {
    if (!m_device) return nullptr;
    auto it = m_keywords.find(MakeKey(keyword));
    // A key whose texture was dropped by ReleaseAll falls back to the default, as does an unknown
    // key.
    if (it != m_keywords.end() && it->second) return it->second.get();
    return &m_default;
}

void CSPChara::Restore(CD3D9* device) {
    m_device = device;
    Init();
    // Every kept key gets a new texture, so Find never meets a null entry after Restore.
    for (auto& [key, texture] : m_keywords) {
        // A picture that does not load again stays an empty texture.
        texture = std::make_unique<CDD9Texture>();
        std::string file = key + ".kg";
        texture->LoadKG(m_device, file.c_str(), m_archiveName.c_str(), false);
    }
}

void CSPChara::ReleaseAll() {
    for (auto& entry : m_keywords) entry.second.reset();
    m_default.Release();
}

void CSPChara::Load(CD3D9* device) {
    if (m_device) Reset();
    m_device = device;
    // If the default cannot be made, the device is cleared, so every Add below fails with a trace
    // and Find returns null.
    if (!Init()) m_device = nullptr;
    CFPK archive;
    if (!archive.Create(m_archiveName.c_str())) return;
    for (int i = 0; i < archive.GetEntryCount(); ++i) {
        const CFPK::_FILE_INFO* info = archive.GetEntryInfo(i);
        if (!info) continue;
        // Entry names fit the 24-byte record and so the 48-byte buffer of a keyword.
        char name[48] = {};
        memcpy(name, info->name, strnlen(info->name, sizeof info->name));
        // The whole default name, extension included, is compared without regard to case, so only
        // that exact file is skipped.
        if (strcasecmp(name, m_defaultName.c_str()) == 0) continue;
        // Only the first dot splits the name: "a.b.kg" becomes keyword "a". A name with no dot is
        // skipped.
        char* dot = strchr(name, '.');
        if (!dot) continue;
        *dot = '\0';
        Add(name);
    }
}
