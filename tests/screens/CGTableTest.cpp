#include <gtest/gtest.h>

#include <map>

#include "Strings.h"
#include "core/GameRunFixture.h"
#include "core/ResourceFixture.h"
#include "engine/CFPK.h"
#include "engine/Cp932Literal.h"
#include "screens/CGTable.h"
#include "screens/SpecialScene.h"

namespace {

class CGTableTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        Sections(3);
        for (int i = 10; i < 80; ++i) m_names["EV" + std::to_string(i)] = i;
    }
    void TearDown() override {
        SST::Reset();
        ResetCGTable();
        ResourceTest::TearDown();
    }
    static void Sections(int count) {
        SST::Reset();
        SST::Parse("cgcharcount=" + std::to_string(count));
        ResetCGTable();
    }
    void Parse(const std::string& text) { ParseCGTable(text, m_names); }
    // "evN,1" lines for N from `first` (10 or more) on.
    static std::string Lines(int count, int first) {
        std::string text;
        for (int i = first; i < first + count; ++i) text += "ev" + std::to_string(i) + ",1\n";
        return text;
    }
    static std::string Box(const std::string& text) { return "システムエラー|"_sj + text; }

    CgNameMap m_names{{"EV00", 0}, {"EV01", 1}, {"EV02", 2}};
};

TEST_F(CGTableTest, EntryLinesFillSectionsPagesAndPlaces) {
    Parse(
        "// comment\r\n# comment\n; comment\n\n  ev00,3  \r\n"
        ",,EV01,,2,ignored\n"
        "Ev02,-4\n"
        "*\n"
        "*\n" +
        Lines(10, 10) + "*\n" + Lines(1, 30));
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_EQ(g_cgTable[0][0][0].cg, 0);
    EXPECT_EQ(g_cgTable[0][0][0].count, 3);
    EXPECT_EQ(g_cgTable[0][0][1].cg, 1);
    EXPECT_EQ(g_cgTable[0][0][1].count, 2);
    EXPECT_EQ(g_cgTable[0][0][2].count, -4);  // stored as written; the gallery shows nothing
    EXPECT_EQ(g_cgTable[0][0][3].cg, -1);
    EXPECT_EQ(g_cgPages[0], 1);
    EXPECT_EQ(g_cgPages[1], 0);  // closed right after the previous section
    EXPECT_EQ(g_cgTable[2][1][0].cg, 19);
    EXPECT_EQ(g_cgPages[2], 2);
    // The third '*' ended the last section: what follows is not read.
    for (const auto& page : g_cgTable[0])
        for (const CGTableEntry& e : page) EXPECT_NE(e.cg, 30);
}

TEST_F(CGTableTest, BadLinesAreReportedAndStillTakeTheirPlace) {
    m_names["LOWER"] = 9;
    m_names["lower"] = 8;
    Parse("nocount\nev00,\nunknown,1\nev01,0\nev02,x\nev00,7abc\nlower,1\n");
    EXPECT_EQ(m_boxes, (std::vector<std::string>{
                           Box("MakeCGTable:Error: nocount\n"),
                           Box("MakeCGTable:Error: ev00,\n"),
                           Box("MakeCGTable:Unknown CG Filename: UNKNOWN\n"),
                           Box("MakeCGTable:Needs of at least 1 : ev01,0\n"),
                           Box("MakeCGTable:Needs of at least 1 : ev02,x\n"),
                       }));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g_cgTable[0][0][i].cg, -1) << i;
    EXPECT_EQ(g_cgTable[0][0][5].cg, 0);
    EXPECT_EQ(g_cgTable[0][0][5].count, 7);
    EXPECT_EQ(g_cgTable[0][0][6].cg, 9);  // names are looked up in upper case only
}

// Only the CR of a CR LF ends a line: other CRs stay in the line, untrimmed. Names are
// upper-cased as the CG table's are, double-byte characters left whole ("\x83\x61" has an 'a' as
// its trail byte).
TEST_F(CGTableTest, CarriageReturnsAndDoubleByteNames) {
    m_names["\x83\x61.BMP"] = 5;
    Parse("\r\r\nev00,1\r\n \rev01,1\n\x83\x61.bmp,2\nev02\r");
    EXPECT_EQ(m_boxes, (std::vector<std::string>{
                           Box("MakeCGTable:Error: \r\n"),
                           Box("MakeCGTable:Unknown CG Filename: \rEV01\n"),
                           Box("MakeCGTable:Error: ev02\r\n"),
                       }));
    EXPECT_EQ(g_cgTable[0][0][0].cg, -1);
    EXPECT_EQ(g_cgTable[0][0][1].cg, 0);
    EXPECT_EQ(g_cgTable[0][0][2].cg, -1);
    EXPECT_EQ(g_cgTable[0][0][3].cg, 5);
    EXPECT_EQ(g_cgTable[0][0][3].count, 2);
}

TEST_F(CGTableTest, WithoutClosingLinesEverySectionKeepsOnePage) {
    Parse(Lines(11, 10));
    EXPECT_EQ(g_cgTable[0][1][1].cg, 20);
    for (int s = 0; s < kCgSections; ++s) EXPECT_EQ(g_cgPages[s], 1);
}

TEST_F(CGTableTest, TheEighthPageIsTheLast) {
    std::string full;
    for (int i = 0; i < 72; ++i) full += "ev0" + std::to_string(i % 3) + ",1\n";
    constexpr auto& kOverflow =
        "MakeCGTable:Error ページの最大数を超えています\n"_sj;  // named: see Strings.h
    const std::string overflow = Box(kOverflow);

    // The 72nd line fills the last place and is stored; the message follows at once, the
    // section closes normally and the next one is read.
    Parse(full + "*\nev01,2\n");
    EXPECT_EQ(m_boxes, std::vector<std::string>{overflow});
    EXPECT_EQ(g_cgTable[0][7][8].cg, 2);
    EXPECT_EQ(g_cgPages[0], 8);
    EXPECT_EQ(g_cgTable[1][0][0].count, 2);

    // A 73rd line ends the reading of the whole file.
    m_boxes.clear();
    ResetCGTable();
    Parse(full + "ev01,1\n*\nev01,2\n");
    EXPECT_EQ(m_boxes, std::vector<std::string>{overflow});
    EXPECT_EQ(g_cgPages[0], 1);
    EXPECT_EQ(g_cgTable[1][0][0].cg, -1);
}

TEST_F(CGTableTest, SectionCountLimitsTheReading) {
    for (int count : {0, 1, 20}) {
        SCOPED_TRACE(count);
        Sections(count);
        EXPECT_EQ(g_cgSectionCount, std::min(count, kCgSections));
        Parse("ev00,1\n*\nev01,1\n*\n");
        EXPECT_EQ(g_cgTable[0][0][0].cg, 0);
        EXPECT_EQ(g_cgTable[1][0][0].cg, count >= 2 ? 1 : -1);
    }
}

// Start-up: the names come from bmp.tbl even while the second table set is in use, which is
// loaded again afterwards.
TEST_F(CGTableTest, MakeCGTableNamesCgsOfTheFirstTableSet) {
    CTessera& g = *m_game;
    const std::string tables[] = {"charaid.tbl", "se.tbl", "bgm.tbl", "movie.tbl"};
    Entries files;
    for (const std::string& name : tables) files.emplace_back(name, Text("X.OGG\r\n"));
    files.emplace_back("bmp.tbl", Text("BG00.BMP\rEV00.BMP\rEV01.KG\rOP.MPG\r"));
    files.emplace_back("bmp2.tbl", Text("EV01.KG\rBG00.BMP\r"));
    Archive("data.fpk", files);
    g.m_sysData.useBmp2 = 1;
    MakeCGTable(g);  // no CG.DEF: the table stays empty
    EXPECT_EQ(g_cgTable[0][0][0].cg, -1);
    EXPECT_TRUE(m_boxes.empty());

    files.emplace_back("CG.DEF", Text("ev00.bmp,2\nEV01.KG,1\nop.mpg,1\n"));
    Archive("data.fpk", files);
    MakeCGTable(g);
    EXPECT_EQ(g_cgTable[0][0][0].cg, 1);
    EXPECT_EQ(g_cgTable[0][0][1].cg, 2);
    EXPECT_EQ(m_boxes, std::vector<std::string>{Box("MakeCGTable:Unknown CG Filename: OP.MPG\n")});
    EXPECT_EQ(g.m_sysData.useBmp2, 1);
    EXPECT_STREQ(g.m_cgTable[0].name.GetString(), "EV01.KG");
}

// The table is a step of the start-up itself: its messages and the table are there once the
// game object has started.
class CGTableStartupTest : public GameRunTest {
protected:
    void TearDown() override {
        SST::Reset();
        ResetCGTable();
        GameRunTest::TearDown();
    }
    // data.fpk again with these entries added or replaced.
    void AddToData(const std::map<std::string, std::string>& added) {
        std::map<std::string, std::string> entries = added;
        CFPK fpk;
        ASSERT_TRUE(fpk.Create((m_gameDir + "/data.fpk").c_str()));
        for (int i = 0; i < fpk.GetEntryCount(); ++i) {
            const std::string name = fpk.GetEntryInfo(i)->name;
            ASSERT_TRUE(fpk.Open(name.c_str()));
            std::string bytes(static_cast<size_t>(fpk.GetFileSize()), '\0');
            ASSERT_EQ(fpk.Read(bytes.data(), fpk.GetFileSize()), fpk.GetFileSize());
            fpk.Close();
            entries.emplace(name, bytes);
        }
        fpk.Delete();
        tools::FpkWriter writer;
        for (const auto& [name, bytes] : entries) writer.Add(name, std::string_view(bytes));
        ASSERT_TRUE(writer.WriteTo(m_gameDir + "/data.fpk"));
    }
};

TEST_F(CGTableStartupTest, StartUpReadsTheTableAndGoesOnAfterItsMessages) {
    WriteData();
    AddToData({{"bmp.tbl", "BG000001.BMP\rEV000001.BMP\r"},
               {"specialscene.txt", "cgcharcount=2\r\n"},
               {"CG.DEF", "ev000001.bmp,3\r\n*\r\nEV000009.BMP,1\r\n"}});
    PrepareInProcess();
    auto game = std::make_unique<CTessera>();
    ASSERT_TRUE(
        game->Init(platform::GetModuleHandleA(nullptr), nullptr, "", platform::SW_SHOWDEFAULT));
    EXPECT_EQ(g_cgSectionCount, 2);
    EXPECT_EQ(g_cgTable[0][0][0].cg, 1);
    EXPECT_EQ(g_cgTable[0][0][0].count, 3);
    EXPECT_EQ(m_boxes,
              Strings("システムエラー|MakeCGTable:Unknown CG Filename: EV000009.BMP\n"_sj));
    EXPECT_EQ(game->Exit(), 0);
}

}  // namespace
