/*
 * Checks ReplaceMap's FNV-1a name hashing, its bucket table growing eightfold once a ninth entry
 * pushes the load past one, and inserts that keep the first entry for a name. The list tests turn
 * replace.txt text into upper-cased names, each tagged with a section kind and a source id. They
 * then load the lists of every add-on slot and check that ApplyReplaceMap rewrites an archive path
 * only while a map is active. A loose list sends reads to files in the current folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/AddonArchives.h"
#include "core/AddonTestUtil.h"
#include "core/HintText.h"
#include "core/ReplaceMap.h"
#include "engine/Cp932Literal.h"

TEST(ReplaceMap, HashesWithFnv1aAndGrowsPastALoadOfOne) {
    EXPECT_EQ(ReplaceMap::HashName(""), 0x811C9DC5u);
    EXPECT_EQ(ReplaceMap::HashName("a"), 0xE40C292Cu);
    EXPECT_EQ(ReplaceMap::HashName("foobar"), 0xBF9CF968u);
    ReplaceMap map;
    EXPECT_EQ(map.BucketCount(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(map.Insert(std::string("F").append(std::to_string(i)), {1, 50, ""}));
    EXPECT_EQ(map.BucketCount(), 8u);
    EXPECT_TRUE(map.Insert("F8", {2, 51, ""}));
    // The ninth entry puts the load above one, so the 8 buckets become 64; Clear later takes the
    // table back to 8.
    EXPECT_EQ(map.BucketCount(), 64u);
    // Insertion never replaces.
    EXPECT_FALSE(map.Insert("F0", {3, 99, ""}));
    for (int i = 0; i < 9; ++i)
        ASSERT_NE(map.Find(std::string("F").append(std::to_string(i))), nullptr);
    // F0 keeps source 50 from its first insert, not the 99 of the rejected one.
    EXPECT_EQ(map.Find("F0")->sourceId, 50);
    EXPECT_EQ(map.Find("F8")->sectionKind, 2);
    EXPECT_EQ(map.Size(), 9u);
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.BucketCount(), 8u);
    EXPECT_EQ(map.Find("F0"), nullptr);
}

class ReplaceListTest : public ScratchFolderTest {};

TEST_F(ReplaceListTest, ReadsSectionsCommentsAndNames) {
    ReplaceMap map;
    // Lines may end in CRLF or LF and are trimmed of spaces and tabs. Blank lines and lines
    // starting with # are skipped, and section names match in any case.
    map.AddReplaceList(
        "early.kg\r\n"
        "  # comment\r\n"
        "\t!bmp \r\n"
        "\tbg01.kg  \r\n"
        "!FOO\r\n"
        "bg02.kg\r\n"
        "!Movie\n"
        "\n"
        "op.wmv",
        57);
    // A name before any section gets kReplaceNone. The unknown !FOO section is traced but leaves
    // bmp in force, so BG02.KG is still bmp.
    const std::tuple<const char*, int> expected[] = {{"EARLY.KG", kReplaceNone},
                                                     {"BG01.KG", kReplaceBmp},
                                                     {"BG02.KG", kReplaceBmp},
                                                     {"OP.WMV", kReplaceMovie}};
    for (auto [name, kind] : expected) {
        const ReplaceEntry* e = map.Find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->sectionKind, kind) << name;
        EXPECT_EQ(e->sourceId, 57);
        EXPECT_STREQ(e->name.GetString(), name);
    }
    EXPECT_EQ(map.Size(), 4u);
    EXPECT_TRUE(Traced("Unknown TBL Type: !FOO"));
}

TEST_F(ReplaceListTest, RedirectsListedFilesToTheFirstAddonThatListsThem) {
    WriteArchive("patch0.chs", {{"content.def", DlcDef(0)},
                                {"replace.txt", "!BMP\r\nBG01.KG\r\n"},
                                {"BG01.KG", "from item 0"}});
    WriteArchive("patch5.chs", {{"content.def", DlcDef(5)},
                                {"replace.txt", "!BMP\r\nbg01.kg\r\nbg02.kg\r\n"},
                                {"BG02.KG", "from item 5"}});
    WriteArchive("patchp.chs", {{"content.def", PatchDef("100")},
                                {"replace.txt", "!BMP\r\nbg01.kg\r\nbg02.kg\r\nse01.ogg\r\n"}});
    int found[kAddonItemCount];
    ScanPatchArchives(found);
    ReplaceMap map;
    EXPECT_TRUE(map.LoadAllReplaceLists());
    EXPECT_TRUE(Traced("Replace file: patch0.chs"));
    // Empty slots read a loose replace.txt, which is missing here.
    EXPECT_TRUE(Traced("Replace file: "));
    EXPECT_TRUE(Traced("パッチ情報ファイルの読み込みが失敗"_sj));

    SetActiveReplaceMap(&map);
    // bg01.kg is listed by both patch0 and patch5 and goes to patch0, the first to list it.
    // Lookups ignore case, and unlisted bg03.kg keeps cg.fpk.
    const std::pair<const char*, const char*> cases[] = {{"bg01.kg", "patch0.chs"},
                                                         {"Bg02.KG", "patch5.chs"},
                                                         {"SE01.OGG", "patchp.chs"},
                                                         {"bg03.kg", "cg.fpk"}};
    for (auto [name, archive] : cases) {
        CQnString path("cg.fpk");
        EXPECT_FALSE(ApplyReplaceMap(path, name));
        EXPECT_STREQ(path.GetString(), archive) << name;
    }
    // A loader that passes its name through the map reads the add-on's file.
    CQnString path("cg.fpk");
    ApplyReplaceMap(path, "bg02.kg");
    CQnString text;
    ASSERT_TRUE(text.LoadFromArchive("bg02.kg", path.GetString()));
    EXPECT_STREQ(text.GetString(), "from item 5");
    // With no active map, the path passes through unchanged.
    SetActiveReplaceMap(nullptr);
    CQnString unmapped("cg.fpk");
    ApplyReplaceMap(unmapped, "bg01.kg");
    EXPECT_STREQ(unmapped.GetString(), "cg.fpk");
}

TEST_F(ReplaceListTest, ALooseListRedirectsToLooseFiles) {
    // Without add-ons, the first empty slot reads replace.txt from the current folder and the
    // names it lists are read as loose files.
    WriteArchive("data.fpk", {{"hint.txt", "slExit=archived\r\n"}});
    // The temporary stream closes at the end of the statement, so the file is written out before
    // the scan reads it.
    std::ofstream("replace.txt") << "!DATA\r\nhint.txt\r\n";
    std::ofstream("hint.txt") << "slExit=loose\r\n";
    int found[kAddonItemCount];
    ScanPatchArchives(found);
    ReplaceMap map;
    map.LoadAllReplaceLists();
    ASSERT_NE(map.Find("HINT.TXT"), nullptr);
    // Entries from a loose list carry kAddonFirstSourceId as their source.
    EXPECT_EQ(map.Find("HINT.TXT")->sourceId, kAddonFirstSourceId);
    // Until the map is made active, the hint text still comes from data.fpk.
    EXPECT_STREQ(ReadHintText().GetString(), "slExit=archived\r\n");
    SetActiveReplaceMap(&map);
    EXPECT_STREQ(ReadHintText().GetString(), "slExit=loose\r\n");
    SetActiveReplaceMap(nullptr);
}
