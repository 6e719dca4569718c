// Posting a screenshot through the outside library: its settings at start-up, and on request a
// watermarked picture of the screen and the library's dialog.
#include <cctype>
#include <string>

#include "core/CTessera.h"
#include "core/TwitterClient.h"
#include "engine/Cp932Literal.h"

// The consumer key and secret are settings of the build (CMake cache variables), never kept in
// the sources; a build without them does not offer posting.
#ifndef VX_CHIRP_API_KEY
#define VX_CHIRP_API_KEY ""
#endif
#ifndef VX_CHIRP_API_SECRET
#define VX_CHIRP_API_SECRET ""
#endif

namespace {

constexpr int kKeyLength = 25;
constexpr int kSecretLength = 50;
constexpr auto& kStatusText = "ヴァレンティオ体験版のスクリーンショット #VARENTIOEX"_sj;

bool IsCredential(std::string_view text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

void CTessera::StartTweetPosting() {
    if (m_twitterClient.Load() && !HandOverTweetSettings(VX_CHIRP_API_KEY, VX_CHIRP_API_SECRET))
        m_twitterClient.Unload();
}

bool CTessera::HandOverTweetSettings(std::string_view key, std::string_view secret) {
    TwitterClient& client = m_twitterClient;
    if (!client.loaded || !IsCredential(key, kKeyLength) || !IsCredential(secret, kSecretLength))
        return false;
    char16_t folder[260];
    // A folder too long for the library's buffer is not handed over: it keeps its own.
    if (ToUtf16Path(m_settings.saveFolder.GetString(), folder)) client.setStorePath(folder);
    char scrambledKey[kKeyLength];
    char scrambledSecret[kSecretLength];
    client.ScrambleCredentials(key.data(), scrambledKey, kKeyLength);
    client.ScrambleCredentials(secret.data(), scrambledSecret, kSecretLength);
    client.setAPIKey(scrambledKey, kKeyLength, scrambledSecret, kSecretLength);
    WipeSecret(scrambledKey, sizeof scrambledKey);
    WipeSecret(scrambledSecret, sizeof scrambledSecret);
    client.setStatus(kStatusText);
    g_tweetAvailable = true;
    return true;
}

void CTessera::StopTweetPosting() {
    m_twitterClient.Unload();
    g_tweetAvailable = false;
}

bool CTessera::TweetScreenshot() {
    if (!g_tweetAvailable) return false;
    const std::string path = std::string(m_settings.saveFolder.GetString()) + "/twitter.png";
    const bool fits = ToUtf16Path(path, g_tweetImagePath);
    if (!fits) g_tweetImagePath[0] = 0;
    WaitRenderIdle();
    if (LoadChip("twitwm.kg", kTweetWatermarkSlot, nullptr)) {
        if (m_d3d.BeginScene()) {
            const RECT whole{0, 0, m_settings.screenWidth, m_settings.screenHeight};
            m_textures[kTweetWatermarkSlot].Draw(&whole, nullptr, true);
            m_d3d.EndScene();
        }
        m_textures[kTweetWatermarkSlot].Release();
    }
    const bool saved = fits && CaptureThumbnail() &&
                       SaveScreenCapture(m_textures[kThumbnailSlot], CQnString(path.c_str()));
    m_twitterClient.setImage(saved ? g_tweetImagePath : nullptr);
    m_twitterClient.doModal(nullptr);
    return true;
}
