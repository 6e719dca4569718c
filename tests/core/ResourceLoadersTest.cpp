/*
 * Tests the picture and sound loaders against archives that the fixture builds. SetUp puts two
 * files in cg.fpk and fills CG table rows 1 to 5 with a still picture, a KG, a file the archive
 * lacks, a movie and a row sourced from the patch. Each test calls the loaders and then checks the
 * width and first pixel of the surface or texture they filled. It also checks the box left in
 * m_boxes, which is the title, a '|' and the message, or checks a trace line for a file that is
 * missing.
 */
#include "core/ResourceFixture.h"
#include "engine/Cp932Literal.h"

namespace {

class LoaderTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // Only rows 1 and 2 have files here, so row 3 gets past every number check and fails only
        // at the read.
        Archive("cg.fpk",
                {{"BG01.BMP", Png(64, 36, 0xFF204080)}, {"K_EV01.KG", Kg(8, 4, 0xFF00FF00)}});
        TableEntry* cg = m_game->m_cgTable;
        cg[1] = {"BG01.BMP", kTableStill, 0};
        cg[2] = {"K_EV01.KG", kTableKG, 0};
        cg[3] = {"MISSING.BMP", kTableStill, 0};
        cg[4] = {"OP.MPG", kTableMovie, 0};
        // Row 5 has kPatchSourceId as its source, so the replace-list test finds its file in
        // patch.chs and not in cg.fpk.
        cg[5] = {"PATCHED.BMP", kTableStill, kPatchSourceId};
    }
    // Gives an empty string when no box was shown, so a test that expected one fails on the
    // comparison.
    std::string LastBox() const { return m_boxes.empty() ? "" : m_boxes.back(); }
    // Reads only the first pixel of the locked bits, and gives 0 when Lock fails.
    uint32_t PixelOf(CDD9Surface& surface) {
        if (!surface.Lock(nullptr, 0)) return 0;
        uint32_t pixel = *static_cast<uint32_t*>(surface.m_lockBits);
        surface.Unlock();
        return pixel;
    }
};

}  // namespace

TEST_F(LoaderTest, LoadCGFillsSurfacesAndReportsRangeAndKindErrors) {
    CDD9Surface* surfaces = m_game->m_surfaces;
    // Set here so the check below shows that LoadCG clears it.
    m_game->m_viewportSet = true;
    ASSERT_TRUE(m_game->LoadCG(1, 0));
    EXPECT_EQ(surfaces[0].m_width, 64);
    // The mask drops the alpha byte: 0xFF204080 & 0xFFFFFF is 0x204080.
    EXPECT_EQ(PixelOf(surfaces[0]) & 0xFFFFFF, 0x204080u);
    EXPECT_FALSE(m_game->m_viewportSet);
    EXPECT_EQ(m_game->m_cgSeen[1].Get(), 1);

    // Each row is a number, a slot and the expected message. Slot 7 fails even for the valid row
    // 1, 0 is never a valid number, and the KG row and the movie row each get a message of their
    // own.
    const struct {
        int32_t n, s;
        const char* box;
    } errors[] = {
        {20000, 0, "CG番号が範囲外です (20000/0)"_sj},
        {1, 7, "CG番号が範囲外です (1/7)"_sj},
        {-5, 0, "CG番号が範囲外です (-5/0)"_sj},
        {GameState::kBlackScreen, -1, "CG番号が範囲外です (-2147483648/-1)"_sj},
        {0, 0, "有効なCG番号ではありません (0)"_sj},
        {2, 0, "指定のファイルはCGではなくKGです (2)"_sj},
        {4, 0, "間違ったファンクション\nLoadCG (4)"_sj},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.box);
        // Cleared each time, so LastBox reads only this case's box.
        m_boxes.clear();
        EXPECT_FALSE(m_game->LoadCG(e.n, e.s));
        EXPECT_EQ(LastBox(), std::string("システムエラー|"_sj) + e.box);
    }
    // The surface keeps its picture after the errors.
    EXPECT_EQ(PixelOf(surfaces[0]) & 0xFFFFFF, 0x204080u);

    // A missing file is traced only.
    m_boxes.clear();
    // The row is valid but its file is absent, so the failure goes to the trace, with the number
    // and the name.
    EXPECT_FALSE(m_game->LoadCG(3, 1));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(Traced("CGの読み込みが失敗しました\n3: MISSING.BMP"_sj));

    // Black and white screens mark nothing seen; without the seen mark a CG stays unseen.
    ASSERT_TRUE(m_game->LoadCG(GameState::kWhiteScreen, 2));
    // The white screen fills a 1280-wide surface without reading any file.
    EXPECT_EQ(surfaces[2].m_width, 1280);
    EXPECT_EQ(PixelOf(surfaces[2]) & 0xFFFFFF, 0xFFFFFFu);
    ASSERT_TRUE(m_game->LoadCG(GameState::kBlackScreen, 2));
    EXPECT_EQ(PixelOf(surfaces[2]) & 0xFFFFFF, 0u);
    // Reset so that a mark made by the next load would show as 1.
    m_game->m_cgSeen[1] = 0;
    m_game->m_run.noCgSeenMark = true;
    ASSERT_TRUE(m_game->LoadCG(1, 3));
    EXPECT_EQ(m_game->m_cgSeen[1].Get(), 0);
}

TEST_F(LoaderTest, TextureLoadersCheckSlotsAndNumbers) {
    Archive("chip.fpk",
            {{"parts.kg", Kg(16, 8, 0xFF112233)}, {"plain.png", Png(4, 4, 0xFF445566)}});
    Archive("fcg.fpk", {{"K_EV01.KG", Kg(6, 6, 0xFF778899)}});
    CDD9Texture* textures = m_game->m_textures;

    ASSERT_TRUE(m_game->LoadKG(2, 10));
    EXPECT_EQ(textures[10].m_width, 8);
    ASSERT_TRUE(m_game->LoadKG(1, 10));  // a still picture replaces the KG
    EXPECT_EQ(textures[10].m_width, 64);
    // LoadChip takes a file name, not a row, and accepts a .kg or a .png into the same texture
    // slot.
    ASSERT_TRUE(m_game->LoadChip("parts.kg", 69, nullptr));
    EXPECT_EQ(textures[69].m_width, 16);
    ASSERT_TRUE(m_game->LoadChip("plain.png", 69, nullptr));
    EXPECT_EQ(textures[69].m_width, 4);
    // LoadFCG takes the file name from row 2, reads it from fcg.fpk and always fills texture 44.
    ASSERT_TRUE(m_game->LoadFCG(2));
    EXPECT_EQ(textures[44].m_width, 6);
    EXPECT_TRUE(m_boxes.empty());

    // The lambdas let one loop check loaders with different arguments. The boxes show 70 texture
    // slots (0 to 69), and a null chip name is reported as a bad slot.
    const struct {
        std::function<bool()> load;
        const char* box;
    } errors[] = {
        {[&] { return m_game->LoadChip("parts.kg", 70, nullptr); },
         "テクスチャ番号が範囲外です (70/70)"_sj},
        {[&] { return m_game->LoadChip("parts.kg", -1, nullptr); },
         "テクスチャ番号が範囲外です (-1/70)"_sj},
        {[&] { return m_game->LoadChip(nullptr, 3, nullptr); },
         "テクスチャ番号が範囲外です (3/70)"_sj},
        {[&] { return m_game->LoadKG(20000, 1); }, "KG番号が範囲外です (20000/1)"_sj},
        {[&] { return m_game->LoadKG(2, 70); }, "KG番号が範囲外です (2/70)"_sj},
        {[&] { return m_game->LoadKG(0, 1); }, "有効なCG番号ではありません (0)"_sj},
        {[&] { return m_game->LoadKG(4, 1); }, "間違ったファンクション\nLoadKG (4)"_sj},
        {[&] { return m_game->LoadFCG(-1); }, "FCG番号が範囲外です (-1)"_sj},
        {[&] { return m_game->LoadFCG(0); }, "有効なCG番号ではありません (0)"_sj},
        {[&] { return m_game->LoadFCG(4); }, "間違ったファンクション\nLoadFCG (4)"_sj},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.box);
        m_boxes.clear();
        EXPECT_FALSE(e.load());
        EXPECT_EQ(LastBox(), std::string("システムエラー|"_sj) + e.box);
    }
    m_boxes.clear();
    // Both fail at the read, so both are traced: the chip with its name after a tab, the FCG with
    // its row and name.
    EXPECT_FALSE(m_game->LoadChip("absent.kg", 1, nullptr));
    EXPECT_FALSE(m_game->LoadFCG(1));  // not in fcg.fpk
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(Traced("KGの読み込みが失敗しました\n\tabsent.kg"_sj));
    EXPECT_TRUE(Traced("KGの読み込みが失敗しました\n1: BG01.BMP"_sj));
}

TEST_F(LoaderTest, ReplaceListsRedirectNamedFilesToThePatch) {
    Archive("patch.chs",
            {{"PATCHED.BMP", Png(32, 8, 0xFF0000FF)}, {"NEWCHIP.PNG", Png(2, 2, 0xFFFFFFFF)}});
    std::snprintf(g_patchArchivePath, sizeof g_patchArchivePath, "patch.chs");
    ReplaceMap map;
    // The list is a "!CHIP" section and CRLF-separated names, attached to kPatchSourceId.
    map.AddReplaceList("!CHIP\r\nNEWCHIP.PNG\r\n", kPatchSourceId);
    SetActiveReplaceMap(&map);
    // The row's source names the patch; a chip listed in the patch's list is read from it.
    ASSERT_TRUE(m_game->LoadCG(5, 0));
    EXPECT_EQ(m_game->m_surfaces[0].m_width, 32);
    // A lower-case name still matches the upper-case entry in the list.
    ASSERT_TRUE(m_game->LoadChip("newchip.png", 7, nullptr));
    EXPECT_EQ(m_game->m_textures[7].m_width, 2);
    // Writes surface 0, replacing the 32-wide picture from LoadCG(5).
    ASSERT_TRUE(m_game->LoadBackgroundImage("NEWCHIP.PNG", nullptr));
    EXPECT_EQ(m_game->m_surfaces[0].m_width, 2);
    EXPECT_FALSE(m_game->LoadBackgroundImage(nullptr, nullptr));
}

TEST_F(LoaderTest, SoundLoadersPickArchivesByRowAndVoiceDivision) {
    Archive("bgm.fpk", {{"b1.ogg", Ogg()}});
    Archive("bgm2.fpk", {{"b2.wav", Wav()}});
    Archive("CV03.FPK", {{"0999.ogg", Ogg()}});
    Archive("CV03_1.FPK", {{"1000.ogg", Ogg()}});
    Archive("CV03_2.FPK", {{"2500.ogg", Ogg()}});
    Archive("bgcv.fpk", {{"0007.ogg", Ogg()}});
    m_game->m_bgmTable[1] = {"b1.ogg", kTableOgg, 0};
    m_game->m_bgmTable[2] = {"b2.wav", kTableWave, 1};
    // Splits character 3's voices: below 1000 in CV03.FPK, from 1000 in CV03_1, from 2000 in
    // CV03_2. The boxes below name that index as the Pack.
    m_game->m_voiceDivision.Parse("3:1000,2000\r\n");

    EXPECT_TRUE(m_game->LoadBGM(1));
    EXPECT_NE(m_game->m_bgm.m_ogg, nullptr);
    EXPECT_TRUE(m_game->LoadBGM(2));
    EXPECT_NE(m_game->m_bgm.m_wav, nullptr);
    EXPECT_TRUE(Traced("INFO: LoadBGM  2 b2.wav"));
    EXPECT_FALSE(m_game->LoadBGM(100));
    EXPECT_FALSE(m_game->LoadBGM(-1));
    EXPECT_FALSE(m_game->LoadBGM(3));  // empty row
    // A muted BGM still loads successfully but leaves no active stream.
    m_game->m_sysData.mute[kSoundBgm] = 1;
    EXPECT_TRUE(m_game->LoadBGM(1));
    EXPECT_EQ(m_game->m_bgm.m_active, nullptr);

    for (int voice : {999, 1000, 2500}) {
        SCOPED_TRACE(voice);
        EXPECT_TRUE(m_game->LoadVoice(3, voice, false));
    }
    EXPECT_TRUE(m_game->LoadVoice(3, 2500, true));
    EXPECT_NE(m_game->m_voice2.m_active, nullptr);
    EXPECT_TRUE(m_boxes.empty());
    // 1999 falls in pack 1, and CV03_1.FPK does not hold it.
    EXPECT_FALSE(m_game->LoadVoice(3, 1999, false));
    EXPECT_EQ(LastBox(), "システムエラー|CV: 3 No: 1999 Pack: 1"_sj);
    // A system voice is labelled SYSCV; 5 is below 1000, so its pack is 0.
    EXPECT_FALSE(m_game->LoadVoice(3, 5, true));
    EXPECT_EQ(LastBox(), "システムエラー|SYSCV: 3 No: 5 Pack: 0"_sj);
    m_boxes.clear();
    // A character number out of range fails without a box.
    EXPECT_FALSE(m_game->LoadVoice(120, 1, false));
    EXPECT_FALSE(m_game->LoadVoice(-1, 1, false));
    EXPECT_TRUE(m_boxes.empty());

    // Reads 0007.ogg from bgcv.fpk, the number padded to four digits.
    EXPECT_TRUE(m_game->LoadBGCV(7));
    EXPECT_FALSE(m_game->LoadBGCV(8));
    EXPECT_EQ(LastBox(), "システムエラー|BGCV: No: 8"_sj);
}
