/*
 * Tests how add-on description text is read into a ContentDef and how ScanPatchArchives sorts the
 * .chs archives in the scratch folder into DLC slots and one newest patch. It also checks the
 * globals and lookups the scan fills. A second and third scan in the same test show that each scan
 * rebuilds what it reports rather than adding to the last one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/AddonArchives.h"
#include "core/AddonTestUtil.h"
#include "core/GameGlobals.h"

TEST(ContentDef, ReadsKeysAndValuesByItsLineRules) {
    // Values come out upper-cased and end at the first blank or tab, so "first item" gives "FIRST"
    // and "110\tx" gives "110". A blank before '=' spoils the key, and a value starting with a
    // blank is empty. A line without '=' or with an empty key is passed over.
    const struct {
        const char* text;
        const char* gameTitle;
        const char* type;
        const char* dlcName;
        const char* patchVer;
    } cases[] = {
        {"GAMETITLE=VarentioEx\r\nTYPE=dlc\r\nDLCNAME=first item\r\n", "VARENTIOEX", "DLC", "FIRST",
         ""},
        // Blanks around '=' belong to the key and start the value.
        {"GAMETITLE = VARENTIOEX\nTYPE =PATCH\nPATCHVER= 12", "", "", "", ""},
        {"TYPE==PATCH\nPATCHVER=110\tx\n", "", "PATCH", "", "110"},
        {"=PATCH\nTYPE\ntype=dlc\nTYPE=PATCH\n", "", "PATCH", "", ""},
        {"PATCHVER=1a", "", "", "", "1A"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        ContentDef def = ParseContentDef(c.text);
        EXPECT_EQ(def.gameTitle, c.gameTitle) << c.text;
        EXPECT_EQ(def.type, c.type) << c.text;
        EXPECT_EQ(def.dlcName, c.dlcName) << c.text;
        EXPECT_EQ(def.patchVer, c.patchVer) << c.text;
    }
}

// Anything but plain digits gives -1: empty text, blanks, signs, letters. So does a value past
// 2147483647; leading zeros are allowed.
TEST(ContentDef, ParseDecimalTakesOnlyDigits) {
    const std::pair<const char*, int> cases[] = {
        {"", -1},           {"0", 0},   {"012", 12}, {"1a", -1},
        {" 12", -1},        {"-1", -1}, {"+1", -1},  {"2147483647", 2147483647},
        {"2147483648", -1},
    };
    for (auto [text, value] : cases) EXPECT_EQ(ParseDecimal(text), value) << text;
}

class ScanPatchArchivesTest : public ScratchFolderTest {};

TEST_F(ScanPatchArchivesTest, ClassifiesItemsAndKeepsTheNewestPatch) {
    // Of these, only patchA (DLC 0) and patch_h (DLC 4) fill slots. Another game's title, no
    // content.def, version "1a", DLC id 12, an .fpk and a folder named like an archive all leave
    // no mark.
    WriteArchive("patchA.chs", {{"content.def", DlcDef(0, "Summer")}});
    WriteArchive("PATCH_b.CHS", {{"content.def", PatchDef("102")}});
    WriteArchive("patch_c.chs", {{"content.def", PatchDef("110")}});
    WriteArchive("patch_d.chs", {{"content.def", DlcDef(12)}});
    WriteArchive("patch_e.chs", {{"content.def", PatchDef("1a")}});
    WriteArchive("patch_f.chs", {{"content.def", "GAMETITLE=OTHERGAME\nTYPE=DLC\nDLCID=3\n"}});
    WriteArchive("patch_g.chs", {{"readme.txt", "no description"}});
    WriteArchive("patch_h.chs", {{"content.def", DlcDef(4, std::string(70, 'N'))}});
    WriteArchive("other.fpk", {{"content.def", DlcDef(5)}});
    std::filesystem::create_directory("patch_z.chs");

    int found[kAddonItemCount];
    // Seven in every slot shows that the scan writes each slot, not just the ones it finds.
    std::fill(std::begin(found), std::end(found), 7);
    EXPECT_EQ(ScanPatchArchives(found), 0);
    const int expected[kAddonItemCount] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    for (int n = 0; n < kAddonItemCount; ++n) EXPECT_EQ(found[n], expected[n]) << n;
    EXPECT_STREQ(g_addonArchivePaths[0], "patchA.chs");
    EXPECT_STREQ(g_dlcNames[0], "SUMMER");
    // A slot with no archive holds an empty path.
    EXPECT_STREQ(g_addonArchivePaths[3], "");
    // A 70-byte name is cut to fit its slot.
    EXPECT_EQ(std::string(g_dlcNames[4]), std::string(kDlcNameSize - 1, 'N'));
    EXPECT_EQ(g_patchVersion, 110);
    EXPECT_STREQ(g_patchArchivePath, "patch_c.chs");
    EXPECT_STREQ(GetPatchArchivePath(0), "patchA.chs");
    EXPECT_EQ(GetPatchArchivePath(-1), nullptr);
    EXPECT_EQ(GetPatchArchivePath(10), nullptr);
    // GetAddonSourcePath gives "" where nothing is found, while GetPatchArchivePath gives null for
    // an index outside 0 to 9.
    EXPECT_STREQ(GetAddonSourcePath(54), "patch_h.chs");
    EXPECT_STREQ(GetAddonSourcePath(99), "patch_c.chs");
    EXPECT_STREQ(GetAddonSourcePath(0), "");

    // An equal version found later wins; a second scan forgets what is gone.
    WriteArchive("patch_i.chs", {{"content.def", PatchDef("110")}});
    std::filesystem::remove("patchA.chs");
    ScanPatchArchives(found);
    EXPECT_EQ(found[0], 0);
    EXPECT_STREQ(g_addonArchivePaths[0], "");
    EXPECT_STREQ(g_patchArchivePath, "patch_i.chs");

    // Only patch_e remains, and its version "1a" does not count, so version and path fall back to
    // 0 and "".
    std::filesystem::remove("patch_c.chs");
    std::filesystem::remove("patch_i.chs");
    std::filesystem::remove("PATCH_b.CHS");
    ScanPatchArchives(found);
    EXPECT_EQ(g_patchVersion, 0);
    EXPECT_STREQ(g_patchArchivePath, "");
}
