#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "HostNames.h"
#include "ScopedEnv.h"
#include "SpecialFiles.h"
#include "platform/Folders.h"
#include "platform/Text.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxhomeXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_home = tmpl;
    }
    void TearDown() override { fs::remove_all(m_home); }
    fs::path m_home;
};

}  // namespace

TEST_F(FoldersTest, AppDataPrefersXdgDataHome) {
    ScopedEnv home("HOME", m_home.c_str());
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdgdata/");
        EXPECT_EQ(GetAppDataFolder(), "/tmp/xdgdata");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        EXPECT_EQ(GetAppDataFolder(), m_home.string() + "/.local/share");
    }
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(GetAppDataFolder(), m_home.string() + "/.local/share");
    EXPECT_EQ(GetHomeFolder(), m_home.string());
}

TEST_F(FoldersTest, ProgramConfigFolderBelowXdgConfigHome) {
    ScopedEnv home("HOME", m_home.c_str());
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdgconfig/");
        EXPECT_EQ(GetProgramConfigFolder(), "/tmp/xdgconfig/varentioEx");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ(GetProgramConfigFolder(), m_home.string() + "/.config/varentioEx");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(GetProgramConfigFolder(), m_home.string() + "/.config/varentioEx");
}

TEST_F(FoldersTest, UserFoldersFromUserDirsOrDefaults) {
    ScopedEnv home("HOME", m_home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (m_home / "config").c_str());
    // Without a user-dirs.dirs every folder has its default below the home folder.
    EXPECT_EQ(GetUserFolder(UserFolder::Documents), m_home.string() + "/Documents");
    EXPECT_EQ(GetUserFolder(UserFolder::Desktop), m_home.string() + "/Desktop");
    EXPECT_EQ(GetUserFolder(UserFolder::Pictures), m_home.string() + "/Pictures");

    // A configured folder with a Japanese name comes back as CP932 ("文書": 95 B6 8F 91).
    fs::create_directories(m_home / "config");
    std::ofstream(m_home / "config" / "user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/\xE6\x96\x87\xE6\x9B\xB8\"\n"
        << "XDG_PICTURES_DIR=\"$HOME\"\n";
    EXPECT_EQ(GetUserFolder(UserFolder::Documents), m_home.string() + "/\x95\xB6\x8F\x91");
    // A folder set to the home folder itself is not configured.
    EXPECT_EQ(GetUserFolder(UserFolder::Pictures), m_home.string() + "/Pictures");

    // Absolute folders, comments, blanks, escapes; forms the desktop does not write are passed
    // over, and the environment names a folder the file does not.
    std::ofstream(m_home / "config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\n"
        << "  XDG_DESKTOP_DIR=\"/srv/a \\\"b\\\" desk\"  \r\n"
        << "XDG_DOCUMENTS_DIR=\"relative\"\n"
        << "XDG_DOCUMENTS_DIR=\"\"\n"
        << "#XDG_PICTURES_DIR=\"/commented\"\n";
    EXPECT_EQ(GetUserFolder(UserFolder::Desktop), "/srv/a \"b\" desk");
    EXPECT_EQ(GetUserFolder(UserFolder::Documents), m_home.string() + "/Documents");
    ScopedEnv pictures("XDG_PICTURES_DIR", "/mnt/pictures/");
    EXPECT_EQ(GetUserFolder(UserFolder::Pictures), "/mnt/pictures");
}

// A user-dirs.dirs that is a FIFO could keep the start waiting for ever. Here the FIFO holds a
// line; a reader that takes it is let reach the end, so the test sees it read rather than wait.
TEST_F(FoldersTest, AUserDirsFileThatIsNoRegularFileIsNotRead) {
    ScopedEnv home("HOME", m_home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (m_home / "config").c_str());
    fs::create_directories(m_home / "config");
    HeldFifo fifo(m_home / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/fifo\"\n");
    ASSERT_TRUE(fifo.IsOpen());
    std::string documents;
    fifo.ReadAside([&] { documents = GetUserFolder(UserFolder::Documents); });
    EXPECT_EQ(documents, m_home.string() + "/Documents");
}

// Whatever a folder's name holds, the game's path names that very folder, and a person reads it
// as the host spells it.
TEST_F(FoldersTest, EveryFolderComesBackAsTheHostNamesIt) {
    for (const HostName& host : HostNames()) {
        SCOPED_TRACE(host.label);
        const std::string home = m_home.string() + "/" + host.name;
        ScopedEnv homeEnv("HOME", home + "/");
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
        EXPECT_EQ(GamePathToHost(GetHomeFolder()), home);
        EXPECT_EQ(GamePathToHost(GetAppDataFolder()), home + "/.local/share");
        EXPECT_EQ(GamePathToHost(GetProgramConfigFolder()), home + "/.config/varentioEx");
        EXPECT_EQ(GamePathToHost(GetUserFolder(UserFolder::Desktop)), home + "/Desktop");
        std::u32string utf32;
        if (Utf8ToUtf32(home, utf32)) {
            EXPECT_EQ(Cp932ToUtf8(GetHomeFolder()), home);
        }

        // The same name in the XDG variables and in user-dirs.dirs (a backslash escaped there as
        // the desktop writes it).
        const std::string other = m_home.string() + "/x/" + host.name;
        ScopedEnv dataHome("XDG_DATA_HOME", other + "/data");
        ScopedEnv configHome("XDG_CONFIG_HOME", other + "/config");
        EXPECT_EQ(GamePathToHost(GetAppDataFolder()), other + "/data");
        EXPECT_EQ(GamePathToHost(GetProgramConfigFolder()), other + "/config/varentioEx");
        fs::create_directories(other + "/config");
        std::string quoted;
        for (char c : host.name) {
            if (c == '\\') quoted += '\\';
            quoted += c;
        }
        std::ofstream(other + "/config/user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"$HOME/" << quoted << "/Docs\"\n";
        EXPECT_EQ(GamePathToHost(GetUserFolder(UserFolder::Documents)),
                  home + "/" + host.name + "/Docs");
    }
}

TEST(FoldersNames, UserAndComputerName) {
    const passwd* pw = getpwuid(getuid());
    EXPECT_EQ(GetUserName(), pw ? pw->pw_name : "");
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(GetComputerName(), host);
}
