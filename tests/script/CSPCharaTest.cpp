/*
 * Tests the keyword picture registry held in Game().m_spChara. Each test writes KG-encoded
 * pictures into a scratch archive, points the registry at it and loads it through the game's
 * Direct3D wrapper. The tests then check which keywords were registered, what Find returns and
 * which failures were traced. A trace sink installed while the fixture is built collects every
 * trace line, and the destructor puts the previous sink back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"

using frame_test::Frame;

namespace {

// Every one of the w*h pixels gets the same ARGB value; the width is cast to size_t first so the
// product is computed in size_t, not int.
std::vector<uint32_t> Solid(int w, int h, uint32_t argb) {
    return std::vector<uint32_t>(static_cast<size_t>(w) * h, argb);
}

// The picture's size shows up later as the texture's m_width, which is how the tests tell entries
// apart.
std::vector<uint8_t> Kg(int w, int h, uint32_t argb) {
    return graphics_test::EncodeKgPicture(Solid(w, h, argb), w, h);
}

class CSPCharaTest : public frame_test::FrameTest {
protected:
    // Registers the pictures of an archive with these entries.
    void LoadRegistry(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
        CSPChara& registry = Game().m_spChara;
        // The archive name must be set before Load, because Load reads the pictures from that
        // archive.
        registry.m_archiveName = graphics_test::WriteArchive(m_dir, "spchara.fpk", entries);
        registry.Load(&Game().m_d3d);
    }

    bool Traced(const std::string& text) const {
        return std::find(m_traces.begin(), m_traces.end(), text) != m_traces.end();
    }

    std::vector<std::string> m_traces;
    // Initialised while the fixture is built, so traces are caught from then until the destructor;
    // m_traces is declared first, so it already exists when the lambda pushes into it.
    TraceSink m_previous =
        SetTraceSink([this](const std::string& text) { m_traces.push_back(text); });
    ~CSPCharaTest() override { SetTraceSink(m_previous); }
};

}  // namespace

TEST_F(CSPCharaTest, KeywordsFromEntryNames) {
    // default.kg becomes m_default rather than a keyword, nodot has no dot and is skipped, and
    // star.big.kg also yields STAR, so only HEART and STAR are registered.
    LoadRegistry({{"default.kg", Kg(8, 8, 0xFFFF0000u)},
                  {"heart.kg", Kg(16, 16, 0xFF00FF00u)},
                  {"STAR.kg", Kg(24, 24, 0xFF0000FFu)},
                  {"star.big.kg", Kg(32, 32, 0xFF0000FFu)},
                  {"nodot", Kg(4, 4, 0xFF0000FFu)}});
    CSPChara& registry = Game().m_spChara;
    std::vector<std::string> keys;
    // The keys are read in m_keywords' own iteration order, which the expectation gives as HEART
    // then STAR.
    for (const auto& entry : registry.m_keywords) keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"HEART", "STAR"}));

    // Case does not matter; an unknown keyword gets the default picture.
    CDD9Texture* heart = registry.Find("Heart");
    ASSERT_NE(heart, nullptr);
    EXPECT_EQ(heart, registry.Find("HEART"));
    EXPECT_EQ(heart->m_width, 16);
    EXPECT_EQ(registry.Find("star")->m_width, 24);  // the second STAR was refused
    EXPECT_EQ(registry.Find("moon"), &registry.m_default);
    EXPECT_EQ(registry.m_default.m_width, 8);

    // A duplicate Add keeps the first texture and traces the keyword in upper case.
    registry.Add("heart");
    EXPECT_EQ(registry.Find("heart"), heart);
    EXPECT_TRUE(Traced("failed: CSPChara::Add: 既にキーワードが追加されています: HEART"_sj));

    // After a device re-creation every picture is loaded again.
    Game().WaitRenderIdle();
    // ReleaseAll empties every texture, the default one too (width 0); Restore reloads them all
    // from the archive through the device.
    registry.ReleaseAll();
    EXPECT_EQ(registry.m_default.m_width, 0);
    registry.Restore(&Game().m_d3d);
    EXPECT_EQ(registry.Find("heart")->m_width, 16);
    EXPECT_EQ(registry.m_default.m_width, 8);
}

TEST_F(CSPCharaTest, WithoutDefaultPictureAWhiteSquare) {
    // The three-byte entry cannot be decoded, and there is no default.kg, so the default becomes a
    // 16-wide white square.
    LoadRegistry({{"heart.kg", Kg(16, 16, 0xFF00FF00u)}, {"broken.kg", {1, 2, 3}}});
    CSPChara& registry = Game().m_spChara;
    EXPECT_EQ(registry.m_keywords.count("BROKEN"), 0u);
    EXPECT_TRUE(Traced("failed: CSPChara::Add: テクスチャロード失敗: BROKEN"_sj));
    CDD9Texture* fallback = registry.Find("broken");
    ASSERT_EQ(fallback, &registry.m_default);
    EXPECT_EQ(fallback->m_width, 16);
    // Drawn untinted it is white.
    ASSERT_TRUE(Game().m_d3d.BeginScene());
    RECT to = {10, 10, 26, 26};
    // Tint 0 with alpha 255 draws the texture's own colour; the pixels at (12,12) and (25,25) lie
    // inside the 10..26 target, and the alpha byte is masked off.
    fallback->SetTint(0);
    fallback->m_alpha = 255;
    fallback->Draw(&to, nullptr, true);
    Game().m_d3d.EndScene();
    Game().m_d3d.Present();
    Frame f;
    Game().m_d3d.m_device->GetPresentedFrame(&f.pixels, &f.width, &f.height);
    EXPECT_EQ(f.At(12, 12) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(f.At(25, 25) & 0xFFFFFF, 0xFFFFFFu);

    // A registry that was never loaded has no device: Find returns null and Add traces a general
    // failure.
    CSPChara empty;
    EXPECT_EQ(empty.Find("heart"), nullptr);  // no device
    empty.Add("heart");
    EXPECT_TRUE(Traced("failed: CSPChara::Add: 失敗しました: HEART"_sj));
}
