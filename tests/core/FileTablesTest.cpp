#include "Strings.h"
#include "core/FileTables.h"
#include "core/ResourceFixture.h"
#include "engine/Cp932Literal.h"

namespace {

std::vector<TableEntry> Rows(int count) {
    return std::vector<TableEntry>(static_cast<size_t>(count));
}

}  // namespace

TEST(FileTables, CgTableSplitsAtCrAndTakesKindsFromTheExtension) {
    const struct {
        const char* line;
        const char* name;
        int32_t kind;
    } cases[] = {
        {"bg01.kg", "BG01.KG", kTableKG},
        {"K_EV01.BMP", "K_EV01.BMP", kTableKG},
        {"EV01.BMP", "EV01.BMP", kTableStill},
        {"K01.EMT", "K01.EMT", kTableEmtKG},
        {"e01.emt", "E01.EMT", kTableEmt},
        {"op.wmv", "OP.WMV", kTableMovieBg},
        {"ed.Mpg", "ED.MPG", kTableMovie},
        {"kface", "KFACE", kTableKG},
        {"\tbg02.png  rest", "BG02.PNG", kTableStill},
    };
    std::string text;
    for (const auto& c : cases) text += std::string(c.line) + "\r\n";
    auto rows = Rows(20);
    EXPECT_EQ(ParseCgTable(text.c_str(), rows.data(), 20), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_STREQ(rows[i].name.GetString(), cases[i].name);
        EXPECT_EQ(rows[i].kind, cases[i].kind);
        EXPECT_EQ(rows[i].source, 0);
    }
    EXPECT_EQ(rows[std::size(cases)].kind, kTableEmpty);

    // Lines ending in LF alone are one line: only the first name counts. CR alone breaks too,
    // and empty lines keep their rows empty.
    auto lf = Rows(4);
    EXPECT_EQ(ParseCgTable("a.kg\nb.kg\nc.kg\n", lf.data(), 4), 1);
    EXPECT_STREQ(lf[0].name.GetString(), "A.KG");
    EXPECT_EQ(lf[1].kind, kTableEmpty);
    auto cr = Rows(4);
    EXPECT_EQ(ParseCgTable("a.bmp\r\rc.bmp", cr.data(), 4), 2);
    EXPECT_EQ(cr[1].kind, kTableEmpty);
    EXPECT_STREQ(cr[2].name.GetString(), "C.BMP");
    // Lines past the table's size are ignored.
    auto two = Rows(2);
    EXPECT_EQ(ParseCgTable("a\rb\rc\rd", two.data(), 2), 2);
}

TEST(FileTables, CharacterSoundAndMovieTables) {
    auto chara = Rows(3);
    int32_t narrator = 0;
    EXPECT_EQ(ParseCharaTable("主人公 comment\r\n\r\nナレーション\r\nextra\r\n"_sj, chara.data(), 3,
                              &narrator),
              2);
    EXPECT_STREQ(chara[0].name.GetString(), "主人公"_sj);
    EXPECT_EQ(chara[0].kind, kTableChara);
    EXPECT_EQ(chara[1].kind, kTableEmpty);
    EXPECT_EQ(narrator, 2);

    // Ogg rows from the first archive, the others from the second; names keep their case.
    auto se = Rows(4);
    EXPECT_EQ(ParseSoundTable("se01.ogg\nse02.wav\n\nSE03.OGG x\n", se.data(), 4), 3);
    EXPECT_STREQ(se[0].name.GetString(), "se01.ogg");
    EXPECT_EQ(se[0].kind, kTableOgg);
    EXPECT_EQ(se[0].source, 0);
    EXPECT_EQ(se[1].kind, kTableWave);
    EXPECT_EQ(se[1].source, 1);
    EXPECT_EQ(se[2].kind, kTableEmpty);
    EXPECT_STREQ(se[3].name.GetString(), "SE03.OGG");

    auto movie = Rows(2);
    EXPECT_EQ(ParseMovieTable("op.mpg\r\ned.wmv\r\nthird.mpg\r\n", movie.data(), 2), 2);
    EXPECT_EQ(movie[1].kind, kTableMovie);
    EXPECT_STREQ(movie[1].name.GetString(), "ed.wmv");
    // Unlike the other tables, an empty line still makes a movie row (with no name); the end
    // of the text makes none.
    auto gap = Rows(4);
    EXPECT_EQ(ParseMovieTable("op.mpg\r\n\r\ned.mpg\r\n", gap.data(), 4), 3);
    EXPECT_EQ(gap[1].kind, kTableMovie);
    EXPECT_TRUE(gap[1].name.IsEmpty());
    EXPECT_STREQ(gap[2].name.GetString(), "ed.mpg");
    EXPECT_EQ(gap[3].kind, kTableEmpty);
}

TEST(FileTables, ReplaceListsGiveTheSourceOfListedNames) {
    ReplaceMap map;
    map.AddReplaceList("!BMP\r\nEV02.BMP\r\n!SE\r\nSE01.OGG\r\n", kPatchSourceId);
    SetActiveReplaceMap(&map);
    auto cg = Rows(2);
    ParseCgTable("ev01.bmp\rev02.bmp\r", cg.data(), 2);
    auto se = Rows(2);
    // Sound names are looked up as written: only the upper-case one is listed.
    ParseSoundTable("SE01.OGG\nse01.ogg\n", se.data(), 2);
    SetActiveReplaceMap(nullptr);
    EXPECT_EQ(cg[0].source, 0);
    EXPECT_EQ(cg[1].source, kPatchSourceId);
    EXPECT_EQ(se[0].source, kPatchSourceId);
    EXPECT_EQ(se[1].source, 0);
}

TEST_F(ResourceTest, LoadFileTablesReadsEveryTableAndReportsAMissingOne) {
    Archive("data.fpk", {{"charaid.tbl", Text("hero\r\nナレーション\r\n"_sj)},
                         {"bmp.tbl", Text("bg.bmp\r\n")},
                         {"bmp2.tbl", Text("other.bmp\r\nsecond.kg\r\n")},
                         {"bgm.tbl", Text("b1.ogg\r\n")},
                         {"bgmima.tbl", Text("i1.wav\r\n")},
                         {"se.tbl", Text("s1.ogg\r\n")},
                         {"movie.tbl", Text("op.mpg\r\n")}});
    m_game->m_cgTable[5].kind = kTableStill;  // emptied by the load
    // seima.tbl is missing: the result is false, every other table is loaded.
    m_game->m_settings.useima = 1;
    m_game->m_sysData.useBmp2 = 1;
    EXPECT_FALSE(m_game->LoadFileTables());
    EXPECT_EQ(m_game->m_settings.narratorId, 1);
    EXPECT_STREQ(m_game->m_cgTable[1].name.GetString(), "SECOND.KG");
    EXPECT_EQ(m_game->m_cgTable[5].kind, kTableEmpty);
    EXPECT_STREQ(m_game->m_bgmTable[0].name.GetString(), "i1.wav");
    EXPECT_EQ(m_game->m_bgmTable[0].source, 1);
    EXPECT_EQ(m_game->m_seTable[0].kind, kTableEmpty);
    EXPECT_STREQ(m_game->m_movieTable[0].name.GetString(), "op.mpg");

    m_game->m_settings.useima = 0;
    m_game->m_sysData.useBmp2 = 0;
    EXPECT_TRUE(m_game->LoadFileTables());
    EXPECT_STREQ(m_game->m_cgTable[0].name.GetString(), "BG.BMP");
    EXPECT_EQ(m_game->m_cgTable[1].kind, kTableEmpty);
    EXPECT_STREQ(m_game->m_seTable[0].name.GetString(), "s1.ogg");
}

// The second CG table switched on where the data has none: the first table serves, the load
// succeeds, and the player is told once however often the tables are loaded again.
TEST_F(ResourceTest, AMissingSecondCgTableGivesTheFirstAndIsToldOnce) {
    constexpr auto& kTold =
        "警告|差分CGテーブル(bmp2.tbl)が読み込めませんでしたので通常のCGテーブルを使用します"_sj;
    Archive("data.fpk", {{"charaid.tbl", Text("hero\r\n")},
                         {"bmp.tbl", Text("bg.bmp\r\n")},
                         {"bgm.tbl", Text("b1.ogg\r\n")},
                         {"se.tbl", Text("s1.ogg\r\n")},
                         {"movie.tbl", Text("op.mpg\r\n")}});
    m_game->m_sysData.useBmp2 = 1;
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        m_game->m_cgTable[0] = TableEntry{};
        EXPECT_TRUE(m_game->LoadFileTables());
        EXPECT_STREQ(m_game->m_cgTable[0].name.GetString(), "BG.BMP");
        EXPECT_EQ(m_boxes, Strings(kTold));
    }
    EXPECT_EQ(m_game->m_sysData.useBmp2, 1);  // the player's switch stays as it was set

    // Without the first table either, the load fails as it does for any missing table.
    Archive("data.fpk", {{"charaid.tbl", Text("hero\r\n")},
                         {"bgm.tbl", Text("b1.ogg\r\n")},
                         {"se.tbl", Text("s1.ogg\r\n")},
                         {"movie.tbl", Text("op.mpg\r\n")}});
    EXPECT_FALSE(m_game->LoadFileTables());
    EXPECT_EQ(m_game->m_cgTable[0].kind, kTableEmpty);
}
