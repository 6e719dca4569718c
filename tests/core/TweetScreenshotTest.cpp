/*
 * Tests how the game posts screenshots through a library loaded from VX_CHIRP_TEST_LIBRARY, whose
 * ChirpTestGetLog export hands back a log that the library fills as the game calls it. SetUp opens
 * that library on the fixture's own handle and clears the log, so each check reads only this
 * test's calls. LoadStandIn then has the game's client load the same file. The tests cover refusal
 * without the library, the key exchange and credential scrambling, and saving the back buffer,
 * with or without a watermark, before the dialog opens. They also cover which save folder and
 * picture path reach the library in UTF-16.
 */
#include "HostNames.h"
#include "chirp/ChirpTestLog.h"
#include "core/ResourceFixture.h"
#include "core/TwitterClient.h"
#include "engine/Cp932Literal.h"
#include "platform/Text.h"
#include "platform/image/Jpeg.h"

namespace {

constexpr char kKey[] = "Qe7RtWn2PaXc9LmDv4KsHb8Jy";
constexpr char kSecret[] = "Hn0Tv6QkLk0Pd2Sn0Px0Ck6Sl5Zc0Ko7Mh0Bh6It1Ik1Ni8Cb4";

class TweetScreenshotTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // The test's own hold on the stand-in keeps its log alive across loads and unloads.
        ASSERT_TRUE(m_library.Open(VX_CHIRP_TEST_LIBRARY));
        auto getLog = reinterpret_cast<ChirpTestGetLogFn>(m_library.Symbol("ChirpTestGetLog"));
        ASSERT_NE(getLog, nullptr);
        // Assigning a fresh log wipes what earlier loads recorded, so counts such as doModalCalls
        // start at zero here.
        m_log = getLog();
        *m_log = ChirpTestLog();
    }
    void TearDown() override {
        // Posting is stopped first so the game's client lets go of the library before the fixture
        // closes its own handle. The base TearDown runs last because m_game is still used above
        // it.
        m_game->StopTweetPosting();
        m_library.Close();
        ResourceTest::TearDown();
    }
    // Only the game's client is loaded here; the fixture's handle is already open, so both sides
    // read the same log.
    bool LoadStandIn() { return m_game->m_twitterClient.LoadFrom(VX_CHIRP_TEST_LIBRARY); }

    // The back buffer in one colour, as the last frame left it.
    void FillBackBuffer(uint32_t argb) {
        IDirect3DSurface9* surface = nullptr;
        IDirect3DDevice9* device = m_game->m_d3d.m_device;
        // GetBackBuffer returns the surface with a reference added, which is dropped after the
        // fill.
        ASSERT_TRUE(SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)));
        EXPECT_TRUE(SUCCEEDED(device->ColorFill(surface, nullptr, argb)));
        surface->Release();
    }
    // The colour of the saved picture's centre, 0xRRGGBB.
    uint32_t SavedCentre() {
        const std::vector<uint8_t> bytes = ReadBytes(SavePath("twitter.png"));
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        // The file is read as JPEG data even though its name ends in png.
        EXPECT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), 4096, pixels, w, h));
        // Any size other than 1280 x 720 gives 0xFFFFFFFF. Its colour bytes are all 0xFF, so Near
        // fails against any expected colour with a byte below 0xE7.
        if (w != 1280 || h != 720) return 0xFFFFFFFF;
        // Row 360, column 640 of a 1280-wide picture is index 461440; the mask drops the alpha
        // byte.
        return pixels[360 * 1280 + 640] & 0xFFFFFF;
    }

    platform::SharedLibrary m_library;
    ChirpTestLog* m_log = nullptr;
};

// UTF-8 text as UTF-16, surrogate pairs for what lies beyond the first plane.
std::u16string Utf16(const std::string& utf8) {
    // If conversion fails, the expectation fails and whatever code points were produced are still
    // encoded.
    std::u32string code;
    EXPECT_TRUE(platform::Utf8ToUtf32(utf8, code));
    std::u16string wide;
    for (char32_t c : code) {
        if (c >= 0x10000) {
            // For U+1F600, c - 0x10000 = 0xF600. Its top ten bits, 0x3D, give the high unit
            // 0xD83D, and its low ten bits, 0x200, give the low unit 0xDE00.
            wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(c);
        }
    }
    return wide;
}

// Each of red, green and blue may differ by at most 24, which absorbs JPEG loss and blending
// rounding; alpha is not compared.
bool Near(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 24) return false;
    return true;
}

TEST_F(TweetScreenshotTest, WithoutTheLibraryPostingIsSilentlyUnavailable) {
    // Nothing beside the test program; a missing file; a library without the six exports.
    m_game->StartTweetPosting();
    // With no library beside the test program, starting posting leaves posting unavailable without
    // any message box.
    EXPECT_FALSE(g_tweetAvailable);
    EXPECT_FALSE(m_game->m_twitterClient.LoadFrom(m_root + "/install/chirplib.so"));
    // libc loads as a file but lacks the exports, so loading still fails and leaves the module
    // closed.
    EXPECT_FALSE(m_game->m_twitterClient.LoadFrom("libc.so.6"));
    EXPECT_FALSE(m_game->m_twitterClient.loaded);
    EXPECT_FALSE(m_game->m_twitterClient.module.IsOpen());
    EXPECT_FALSE(m_game->HandOverTweetSettings(kKey, kSecret));
    EXPECT_FALSE(m_game->TweetScreenshot());
    EXPECT_FALSE(std::filesystem::exists(SavePath("twitter.png")));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(TweetScreenshotTest, KeyExchangeGivesTheSessionKeyTheCredentialsAreScrambledWith) {
    ASSERT_TRUE(LoadStandIn());
    // The library's challenge is 32 capital letters. The session key is the challenge XORed byte
    // by byte with the library's reply, so the test rebuilds it from the log.
    ASSERT_EQ(m_log->challenge.size(), 32u);
    for (char c : m_log->challenge) EXPECT_TRUE(c >= 'A' && c <= 'Z') << c;
    ASSERT_EQ(m_game->m_twitterClient.sessionKeyLength, 32);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(m_game->m_twitterClient.sessionKey[i],
                  static_cast<uint8_t>(m_log->challenge[i] ^ m_log->reply[i]));

    // Credentials of the wrong form hand nothing over.
    EXPECT_FALSE(m_game->HandOverTweetSettings("short", kSecret));
    // This secret has the right length of 50, but its characters are refused, so form is checked
    // beyond length.
    EXPECT_FALSE(m_game->HandOverTweetSettings(kKey, std::string(50, '!')));
    // keyBytes staying 0 shows that neither refused call reached the library.
    EXPECT_EQ(m_log->keyBytes, 0);
    EXPECT_FALSE(g_tweetAvailable);

    ASSERT_TRUE(m_game->HandOverTweetSettings(kKey, kSecret));
    EXPECT_TRUE(g_tweetAvailable);
    // kKey is 25 characters and kSecret 50, and exactly those counts reach the library.
    ASSERT_EQ(m_log->keyBytes, 25);
    ASSERT_EQ(m_log->secretBytes, 50);
    std::string key = m_log->key, secret = m_log->secret;
    EXPECT_NE(key, kKey);
    // XOR with the same key undoes the scrambling; byte 32 of the secret reuses key byte 0.
    for (size_t i = 0; i < key.size(); ++i) key[i] ^= m_game->m_twitterClient.sessionKey[i % 32];
    for (size_t i = 0; i < secret.size(); ++i)
        secret[i] ^= m_game->m_twitterClient.sessionKey[i % 32];
    EXPECT_EQ(key, kKey);
    EXPECT_EQ(secret, kSecret);
    // The save folder is CP932 text. Each converted code point is narrowed to one UTF-16 unit for
    // the comparison.
    const std::u32string folder = platform::Cp932ToUtf32(m_game->m_settings.saveFolder.GetString());
    EXPECT_EQ(m_log->storePath, std::u16string(folder.begin(), folder.end()));
    EXPECT_EQ(m_log->status, "ヴァレンティオ体験版のスクリーンショット #VARENTIOEX"_sj);

    m_game->StopTweetPosting();
    EXPECT_FALSE(g_tweetAvailable);
    EXPECT_FALSE(m_game->m_twitterClient.loaded);
    // Stopping also empties the session key, so nothing scrambled earlier can be repeated.
    EXPECT_TRUE(m_game->m_twitterClient.sessionKey.empty());
}

// answer is the key length the library reports; keyLength is what the client keeps.
TEST_F(TweetScreenshotTest, KeyLengthsOutsideTheBuffersAreRefusedOrCut) {
    const struct {
        int answer;
        bool loaded;
        int keyLength;
    } cases[] = {{0, false, 0}, {-3, false, 0}, {40, true, 32}, {1, true, 1}};
    for (const auto& c : cases) {
        m_log->keyLength = c.answer;
        EXPECT_EQ(LoadStandIn(), c.loaded) << c.answer;
        EXPECT_EQ(m_game->m_twitterClient.loaded, c.loaded) << c.answer;
        EXPECT_EQ(m_game->m_twitterClient.sessionKeyLength, c.keyLength) << c.answer;
    }
    // One key byte scrambles every byte with it.
    char out[3] = {};
    // The loop leaves a one-byte key from the last case, so all three bytes are XORed with
    // sessionKey[0].
    m_game->m_twitterClient.ScrambleCredentials("abc", out, 3);
    const uint8_t k = m_game->m_twitterClient.sessionKey[0];
    EXPECT_EQ(out[0], static_cast<char>('a' ^ k));
    EXPECT_EQ(out[2], static_cast<char>('c' ^ k));
    // A length of 0 writes nothing, so out still holds the earlier result.
    m_game->m_twitterClient.ScrambleCredentials("xyz", out, 0);
    EXPECT_EQ(out[0], static_cast<char>('a' ^ k));
}

TEST_F(TweetScreenshotTest, PostingSavesTheWatermarkedScreenAndOpensTheDialog) {
    ASSERT_TRUE(LoadStandIn());
    ASSERT_TRUE(m_game->HandOverTweetSettings(kKey, kSecret));
    const std::string expected = SavePath("twitter.png");
    const std::u16string expectedWide(expected.begin(), expected.end());

    // Without the watermark the screen is saved as it is.
    FillBackBuffer(0xFF0000FF);
    ASSERT_TRUE(m_game->TweetScreenshot());
    EXPECT_TRUE(Near(SavedCentre(), 0x0000FF)) << std::hex << SavedCentre();
    EXPECT_EQ(m_log->image, expectedWide);
    EXPECT_EQ(m_log->doModalCalls, 1);

    // A half-transparent red watermark over blue.
    Archive("chip.fpk", {{"twitwm.kg", Kg(16, 16, 0x80FF0000)}});
    FillBackBuffer(0xFF0000FF);
    ASSERT_TRUE(m_game->TweetScreenshot());
    EXPECT_TRUE(Near(SavedCentre(), 0x80007F)) << std::hex << SavedCentre();
    // The watermark texture in slot 24 is loaded only for the post and is empty again afterwards.
    EXPECT_TRUE(m_game->m_textures[24].m_tiles.empty());  // released again
    EXPECT_EQ(m_log->doModalCalls, 2);

    // A picture that cannot be saved still opens the dialog, without a picture.
    std::filesystem::remove_all(m_root + "/save");
    // With the save folder gone the picture cannot be written. Posting still succeeds and shows no
    // box, and the dialog receives a null image.
    ASSERT_TRUE(m_game->TweetScreenshot());
    EXPECT_TRUE(m_log->imageNull);
    EXPECT_EQ(m_log->doModalCalls, 3);
    EXPECT_TRUE(m_boxes.empty());
}

// The library is given the save folder and the picture where the host has them; a folder whose
// name is not UTF-8 has no UTF-16 name and is not given.
TEST_F(TweetScreenshotTest, TheLibraryIsGivenTheHostsOwnFolder) {
    for (const HostName& host : HostNames()) {
        SCOPED_TRACE(host.label);
        const std::string folder = m_root + "/" + host.name + "/save";
        std::filesystem::create_directories(folder);
        // The folder is handed to the game in the game's own spelling of the host path.
        m_game->m_settings.saveFolder = platform::HostPathToGame(folder).c_str();
        *m_log = ChirpTestLog();
        ASSERT_TRUE(LoadStandIn());
        ASSERT_TRUE(m_game->HandOverTweetSettings(kKey, kSecret));
        ASSERT_TRUE(m_game->TweetScreenshot());
        std::u32string code;
        // A folder name that is valid UTF-8 must arrive as its UTF-16 form, with the picture saved
        // inside it. Otherwise the store path is never set and the image is null.
        if (platform::Utf8ToUtf32(folder, code)) {
            EXPECT_EQ(m_log->storePath, Utf16(folder));
            EXPECT_EQ(m_log->image, Utf16(folder + "/twitter.png"));
            EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/twitter.png"));
        } else {
            EXPECT_EQ(m_log->setStorePathCalls, 0);
            EXPECT_TRUE(m_log->imageNull);
        }
        m_game->StopTweetPosting();
    }
}

}  // namespace
