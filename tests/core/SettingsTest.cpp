#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "HostNames.h"
#include "Strings.h"
#include "core/Settings.h"
#include "engine/CRegProfile.h"
#include "engine/Cp932Literal.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "tools/lib/FpkWriter.h"

using SettingsTest = CoreTest;

TEST_F(SettingsTest, DataDefinitionFromTheArchive) {
    tools::FpkWriter fpk;
    // Lower-case keys pass; an empty line is a syntax error that is only reported.
    fpk.Add("id.ddf",
            "title=varentioex\r\nMODE=Retain\r\n\r\nVER=1.02\r\nREGISTRY=Maker\\Game\r\n"
            "SAVEDIR=Game=Save\r\nDISPLAY=ヴァレンティオ\r\nOTHER=x\r\n"_sj);
    ASSERT_TRUE(fpk.WriteTo(InstallPath("data.fpk")));
    std::filesystem::current_path(m_root + "/install");
    ASSERT_TRUE(m_game->LoadDataDefinition());
    const Settings& s = m_game->m_settings;
    EXPECT_STREQ(s.ddfTitle.GetString(), "varentioex");
    EXPECT_STREQ(s.ddfVersion.GetString(), "1.02");
    EXPECT_STREQ(s.ddfRegistry.GetString(), "Maker\\Game");
    EXPECT_STREQ(s.ddfSaveDir.GetString(), "Game=Save");  // split at the first '='
    EXPECT_STREQ(s.ddfDisplay.GetString(), "ヴァレンティオ"_sj);
    EXPECT_EQ(m_boxes, Strings("システムエラー|DDF Error: 文法エラー "_sj));

    std::filesystem::remove(InstallPath("data.fpk"));
    EXPECT_FALSE(m_game->LoadDataDefinition());
    EXPECT_TRUE(m_game->m_settings.ddfTitle.IsEmpty());
}

TEST_F(SettingsTest, DataDefinitionMustNameThisGameAndMode) {
    struct Case {
        const char* text;
        bool ok;
        const char* box;
    } cases[] = {
        {"TITLE=VARENTIOEX\nMODE=RETAIN", true, nullptr},
        {"TITLE=OTHER\nMODE=RETAIN", false,
         "システムエラー|異なるゲームのデータを使用することはできません"_sj},
        {"TITLE=VARENTIOEX\nMODE=TRIAL", false,
         "システムエラー|異なるゲームモードのデータを使用することはできません"_sj},
        {"MODE=RETAIN", false, "システムエラー|異なるゲームのデータを使用することはできません"_sj},
    };
    for (const Case& c : cases) {
        m_boxes.clear();
        EXPECT_EQ(m_game->ApplyDataDefinition(c.text), c.ok) << c.text;
        EXPECT_EQ(m_boxes.size(), c.box ? 1u : 0u) << c.text;
        if (c.box && !m_boxes.empty()) {
            EXPECT_EQ(m_boxes[0], c.box);
        }
    }
}

// The save folder is made below the user's data folder, SAVEDIR joined to it with one
// separator: only a name whose ".." parts climb above it is refused, with a box that names it,
// as a bad identity file is. A leading separator or a drive is no way out.
TEST_F(SettingsTest, DataDefinitionRefusesOnlyASaveDirThatLeavesTheUsersDataFolder) {
    struct Case {
        std::string saveDir;
        const char* folder;  // below the data folder; null: refused
    };
    constexpr auto& kSoDots = "ソ.."_sj;  // the second byte of ソ is 0x5C, no separator
    constexpr auto& kSoParent = "ソ\\.."_sj;
    constexpr auto& kSoClimb = "ソ\\..\\.."_sj;
    constexpr auto& kRefused = "システムエラー|DDF Error: SAVEDIRが不正です "_sj;
    const Case cases[] = {
        {"", ""},
        {"varentioEx", "varentioEx"},
        {"Company\\Game", "Company\\Game"},
        {"Company/Game", "Company\\Game"},
        {"..Game\\Game..\\a.b\\...", "..Game\\Game..\\a.b\\..."},
        {"Game\\", "Game"},
        {kSoDots, kSoDots},
        {".", ""},
        {"Game/./save", "Game\\save"},
        {"Game\\.", "Game"},
        {"Game/..", ""},
        {"Game\\..\\Other", "Other"},
        {kSoParent, ""},
        {"\\Maker\\Game", "Maker\\Game"},
        {"/Maker/Game", "Maker\\Game"},
        {"/tmp/escaped", "tmp\\escaped"},
        {"\\\\server\\share", "server\\share"},
        {"C:\\escaped", "C:\\escaped"},
        {"c:escaped", "c:escaped"},
        {"..", nullptr},
        {"..\\..\\escaped", nullptr},
        {"../escaped", nullptr},
        {"\\..\\escaped", nullptr},
        {"Game\\..\\..\\escaped", nullptr},
        {"Game/./../..", nullptr},
        {"C:\\..\\..", nullptr},
        {kSoClimb, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saveDir);
        m_boxes.clear();
        const std::optional<std::string> folder = SaveFolderBelowDataFolder(c.saveDir.c_str());
        EXPECT_EQ(folder.has_value(), c.folder != nullptr);
        if (folder && c.folder) {
            EXPECT_EQ(*folder, c.folder);
        }
        const std::string text = "TITLE=VARENTIOEX\nMODE=RETAIN\nSAVEDIR=" + c.saveDir;
        EXPECT_EQ(m_game->ApplyDataDefinition(text.c_str()), c.folder != nullptr);
        if (c.folder)
            EXPECT_TRUE(m_boxes.empty());
        else
            EXPECT_EQ(m_boxes, Strings(std::string(kRefused) + c.saveDir));
    }
}

TEST_F(SettingsTest, SystemIniGeneralSection) {
    std::ofstream(InstallPath("tessera.INI"), std::ios::binary)
        << "[General]\r\nwindow=1\r\nddemu=TRUE\r\nhicolor=True\r\npool=no\r\ncopymethod=1\r\n"
           "adapter=2\r\nddguid=01234567-89ab-CDEF-0123-456789abcdef\r\n";
    ASSERT_TRUE(m_game->LoadSystemIni());
    const Settings& s = m_game->m_settings;
    EXPECT_EQ(s.window, 0);  // only "true" is true
    EXPECT_EQ(s.ddemu, 1);
    EXPECT_EQ(s.hicolor, 1);
    EXPECT_EQ(s.pool, 0);
    EXPECT_EQ(s.dsemu, 1);  // missing: the default
    EXPECT_EQ(s.copymethod, 1);
    EXPECT_EQ(s.adapter, 2);
    EXPECT_EQ(s.screenWidth, 1280);
    ASSERT_EQ(s.guidGiven, 1);
    EXPECT_EQ(s.ddGuid.Data1, 0x01234567u);
    EXPECT_EQ(s.ddGuid.Data2, 0x89ab);
    EXPECT_EQ(s.ddGuid.Data3, 0xcdef);
    const uint8_t data4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    EXPECT_EQ(memcmp(s.ddGuid.Data4, data4, 8), 0);

    std::filesystem::remove(InstallPath("tessera.INI"));
    ASSERT_TRUE(m_game->LoadSystemIni());
    EXPECT_EQ(s.window, 1);
    EXPECT_EQ(s.adapter, -1);
    EXPECT_EQ(s.guidGiven, 0);
}

TEST_F(SettingsTest, TheUsersCopyOfTheIniWinsKeyByKey) {
    std::ofstream(InstallPath("Tessera.ini"), std::ios::binary)
        << "[general]\r\nwindow=false\r\npool=false\r\nadapter=2\r\n"
           "[keyboard]\r\nok=57\r\nskip=42\r\n";
    std::filesystem::create_directories(UserConfigPath(""));
    std::ofstream(UserConfigPath("Tessera.ini"), std::ios::binary)
        << "[General]\nWINDOW=true\nadapter=\n[keyboard]\nskip=0\nauto=15\n";
    ASSERT_TRUE(m_game->LoadSystemIni());
    const Settings& s = m_game->m_settings;
    EXPECT_EQ(s.window, 1);   // the user's copy
    EXPECT_EQ(s.pool, 0);     // only in the install folder's
    EXPECT_EQ(s.adapter, 0);  // present though empty in the user's copy
    EXPECT_EQ(s.dsemu, 1);    // in neither: the default
    m_game->LoadKeyBindings();
    EXPECT_EQ(m_game->m_keyBindings[0], 57);   // "ok"
    EXPECT_EQ(m_game->m_keyBindings[11], 0);   // "skip" unbound by the user
    EXPECT_EQ(m_game->m_keyBindings[12], 15);  // "auto"
    EXPECT_EQ(m_game->m_keyBindings[1], 1);    // "cancel": the default

    // A system-data write changes the user's copy only, keeping its other lines.
    const std::vector<uint8_t> installed = ReadBytes(InstallPath("Tessera.ini"));
    m_game->m_settings.window = 0;
    m_game->InitSystemData();
    ASSERT_TRUE(m_game->SaveSystemData());
    EXPECT_EQ(ReadBytes(InstallPath("Tessera.ini")), installed);
    const std::vector<uint8_t> user = ReadBytes(UserConfigPath("Tessera.ini"));
    EXPECT_EQ(std::string(user.begin(), user.end()),
              "[General]\nWINDOW=false\nadapter=\n[keyboard]\nskip=0\nauto=15\n");
    ASSERT_TRUE(m_game->LoadSystemIni());
    EXPECT_EQ(s.window, 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SettingsTest, TheFirstWriteMakesTheUsersCopyAndItsFolder) {
    std::ofstream(InstallPath("Tessera.ini"), std::ios::binary) << "[general]\r\nwindow=true\r\n";
    const std::vector<uint8_t> installed = ReadBytes(InstallPath("Tessera.ini"));
    m_game->m_settings.window = 0;
    m_game->InitSystemData();
    ASSERT_TRUE(m_game->SaveSystemData());
    EXPECT_EQ(ReadBytes(InstallPath("Tessera.ini")), installed);
    const std::vector<uint8_t> user = ReadBytes(UserConfigPath("Tessera.ini"));
    EXPECT_EQ(std::string(user.begin(), user.end()), "[general]\r\nwindow=false\r\n");

    // Without a way to write it the write is silent, and the system data is still saved.
    std::filesystem::remove_all(m_root + "/config");
    std::ofstream(m_root + "/config") << "a file where the folder would be";
    m_game->m_settings.window = 1;
    ASSERT_TRUE(m_game->SaveSystemData());
    EXPECT_EQ(ReadBytes(InstallPath("Tessera.ini")), installed);
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_TRUE(m_game->LoadSystemIni());
    EXPECT_EQ(m_game->m_settings.window, 1);
}

TEST(SettingsParse, GuidAndHexNumbers) {
    EXPECT_EQ(ParseHexNumber(""), 0);
    EXPECT_EQ(ParseHexNumber("fF10"), 0xFF10);
    EXPECT_EQ(ParseHexNumber("12g"), -1);
    EXPECT_EQ(ParseHexNumber("-1"), -1);
    GUID g = {};
    const char* bad[] = {"{01234567-89ab-cdef-0123-456789abcdef}", "01234567-89ab-cdef-0123",
                         "01234567-89ab-cdef-0123-4567-89abcdef",
                         "0123456x-89ab-cdef-0123-456789abcdef", "!"};
    for (const char* text : bad) EXPECT_EQ(ParseGuid(&g, text), 0) << text;
    EXPECT_NE(ParseGuid(&g, "1-2-3-4-5"), 0);
    EXPECT_EQ(g.Data1, 1u);
    EXPECT_EQ(g.Data4[0], 4);
    EXPECT_EQ(g.Data4[2], 5);
}

TEST_F(SettingsTest, SaveFolderBelowTheDataFolderWithJapaneseName) {
    ScopedEnv data("XDG_DATA_HOME", m_root + "/data");
    m_game->m_settings.ddfSaveDir = "セーブ"_sj;
    CQnString folder;
    ASSERT_TRUE(m_game->GetSaveFolder(folder));
    std::string root = m_root;
    std::replace(root.begin(), root.end(), '/', '\\');
    EXPECT_EQ(std::string(folder.GetString()), root + "\\data\\セーブ"_sj);
    // Created on disk, with its parents, under the UTF-8 name.
    EXPECT_TRUE(
        std::filesystem::is_directory(m_root + "/data/\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96"));
    EXPECT_TRUE(platform::DirectoryExists(folder.GetString()));
}

// A SAVEDIR that starts with a separator or a drive names a folder below the data folder, one
// separator between them, and that folder is made.
TEST_F(SettingsTest, SaveFolderOfASaveDirWithALeadingSeparatorOrADrive) {
    ScopedEnv data("XDG_DATA_HOME", m_root + "/data");
    std::string root = m_root;
    std::replace(root.begin(), root.end(), '/', '\\');
    const struct {
        const char* saveDir;
        const char* folder;  // below the data folder
    } cases[] = {
        {"\\Maker\\Game", "Maker/Game"},       {"/Maker/Game2", "Maker/Game2"},
        {"\\\\server\\share", "server/share"}, {"C:\\Game", "C:/Game"},
        {"Game3/./save/", "Game3/save"},       {"Game4\\..\\Game5", "Game5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saveDir);
        m_game->m_settings.ddfSaveDir = c.saveDir;
        CQnString folder;
        ASSERT_TRUE(m_game->GetSaveFolder(folder));
        std::string expected = root + "\\data\\" + c.folder;
        std::replace(expected.begin(), expected.end(), '/', '\\');
        EXPECT_EQ(std::string(folder.GetString()), expected);
        EXPECT_TRUE(std::filesystem::is_directory(m_root + "/data/" + c.folder));
    }
    // Nothing else was made: each name's folders, and no folder "." or ".." climbed through.
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root + "/data"))
        made.push_back(entry.path().string().substr(m_root.size() + 6));
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made,
              (std::vector<std::string>{"C:", "C:/Game", "Game3", "Game3/save", "Game5", "Maker",
                                        "Maker/Game", "Maker/Game2", "server", "server/share"}));
}

TEST_F(SettingsTest, InstallFolderFromTheRegistryElseTheProgramFolder) {
    ScopedEnv config("XDG_CONFIG_HOME", m_root + "/config");
    ScopedEnv dirs("XDG_CONFIG_DIRS", m_root + "/sysconfig");
    ScopedEnv data("XDG_DATA_HOME", m_root + "/data");
    m_game->m_settings.ddfRegistry = "Maker\\Game";
    m_game->m_settings.ddfSaveDir = "GameSave";
    std::filesystem::create_directories(m_root + "/config");
    std::string install = m_root + "/install";

    // Nothing in the registry: the program's own folder.
    ASSERT_TRUE(m_game->InitAppPaths());
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(),
                                            platform::GetProgramDirectory()));
    EXPECT_TRUE(std::filesystem::is_directory(m_root + "/data/GameSave"));

    // The machine-wide store is read (and never written). The program cannot write there, so
    // the key is made in the user's store and moved.
    {
        CRegProfile shared;
        ASSERT_TRUE(shared.SetRoot(platform::HKEY_CURRENT_USER, ".DEFAULT\\Software"));
        ASSERT_TRUE(shared.Create("Maker\\Game"));
        ASSERT_TRUE(shared.SetString("Install folder", (m_root + "/elsewhere").c_str()));
        shared.Close();
        std::string users = platform::RegistryRootFolder(platform::HKEY_USERS);
        std::filesystem::create_directories(users);
        std::string user = platform::RegistryRootFolder(platform::HKEY_CURRENT_USER);
        for (const auto& entry : std::filesystem::directory_iterator(user))
            std::filesystem::rename(entry.path(), users + "/" + entry.path().filename().string());
    }
    std::filesystem::create_directories(m_root + "/elsewhere");
    ASSERT_TRUE(m_game->InitAppPaths());
    EXPECT_STREQ(m_game->m_settings.installFolder.GetString(), (m_root + "/elsewhere").c_str());

    // The user's own key wins.
    {
        CRegProfile user;
        ASSERT_TRUE(user.Create("Maker\\Game"));
        ASSERT_TRUE(user.SetString("Install folder", install.c_str()));
        user.Close();
    }
    ASSERT_TRUE(m_game->InitAppPaths());
    EXPECT_STREQ(m_game->m_settings.installFolder.GetString(), install.c_str());
    EXPECT_TRUE(CwdIsInstallFolder());
    std::string save = m_root + "/data/GameSave";
    std::replace(save.begin(), save.end(), '/', '\\');
    EXPECT_STREQ(m_game->m_settings.saveFolder.GetString(), save.c_str());
}

// An install folder in the registry and a data folder whose names CP932 cannot spell: the game
// enters the very folder, reads its Tessera.ini and makes its save folder where the host names
// it. The registry keeps the value as the game carries it, so it reads the same at every start.
TEST_F(SettingsTest, InstallAndSaveFoldersAreTheOnesTheHostNames) {
    ScopedEnv config("XDG_CONFIG_HOME", m_root + "/config");
    ScopedEnv dirs("XDG_CONFIG_DIRS", m_root + "/sysconfig");
    m_game->m_settings.ddfRegistry = "Maker\\Game";
    m_game->m_settings.ddfSaveDir = "GameSave";
    std::filesystem::create_directories(m_root + "/config");
    for (const HostName& host : HostNames()) {
        SCOPED_TRACE(host.label);
        const std::string folder = m_root + "/" + host.name;
        std::filesystem::create_directories(folder + "/install");
        std::ofstream(folder + "/install/Tessera.ini") << "[general]\r\nwindow=false\r\n";
        ScopedEnv data("XDG_DATA_HOME", folder + "/data");
        {
            CRegProfile user;
            ASSERT_TRUE(user.Create("Maker\\Game"));
            ASSERT_TRUE(user.SetString("Install folder",
                                       platform::HostPathToGame(folder + "/install").c_str()));
            user.Close();
        }
        ASSERT_TRUE(m_game->InitAppPaths());
        EXPECT_EQ(std::filesystem::current_path(), folder + "/install");
        EXPECT_TRUE(std::filesystem::is_directory(folder + "/data/GameSave"));
        EXPECT_EQ(platform::ResolvePath(m_game->m_settings.saveFolder.GetString()),
                  folder + "/data/GameSave");
        m_game->m_settings.window = 1;
        ASSERT_TRUE(m_game->LoadSystemIni());
        EXPECT_EQ(m_game->m_settings.window, 0);
    }
}
