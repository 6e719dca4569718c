#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/IniFile.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxiniXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_path = (m_dir / "Tessera.ini").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void Write(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }
    std::string Read() {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path m_dir;
    std::string m_path;
};

}  // namespace

TEST_F(IniFileTest, ReadsValuesWithoutCaseAndFallsBackToDefaults) {
    Write(
        "; comment\r\n"
        "[General]\r\n"
        "  Window = false  \r\n"
        "ddguid=\"{x}\"\r\n"
        "adapter=-2\r\n"
        "copymethod=12abc\r\n"
        "empty=\r\n"
        "[keyboard]\r\n"
        "up=200\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expect;
    } cases[] = {
        {"general", "WINDOW", "true", "false"},
        {"GENERAL", "ddguid", "!", "{x}"},
        {"general", "up", "none", "none"},  // another section's key
        {"general", "missing", "dflt  ", "dflt"},
        {"nosection", "window", "true", "true"},
        {"general", "empty", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, m_path), c.expect) << c.key;
    EXPECT_EQ(GetPrivateProfileString("general", "window", "", m_path, 3), "fa");

    EXPECT_EQ(GetPrivateProfileInt("general", "adapter", -1, m_path), -2);
    EXPECT_EQ(GetPrivateProfileInt("general", "copymethod", 0, m_path), 12);
    EXPECT_EQ(GetPrivateProfileInt("general", "window", 7, m_path), 0);
    EXPECT_EQ(GetPrivateProfileInt("general", "none", 7, m_path), 7);
    EXPECT_EQ(GetPrivateProfileInt("KEYBOARD", "UP", 0, m_path), 200);
    EXPECT_EQ(GetPrivateProfileString("general", "window", "true", (m_dir / "none.ini").string()),
              "true");

    // Whether a key is there at all, whatever its value.
    EXPECT_TRUE(HasPrivateProfileKey("GENERAL", "window", m_path));
    EXPECT_TRUE(HasPrivateProfileKey("general", "empty", m_path));
    EXPECT_FALSE(HasPrivateProfileKey("general", "up", m_path));
    EXPECT_FALSE(HasPrivateProfileKey("general", "comment", m_path));
    EXPECT_FALSE(HasPrivateProfileKey("nosection", "window", m_path));
    EXPECT_FALSE(HasPrivateProfileKey("general", "window", (m_dir / "none.ini").string()));
}

TEST_F(IniFileTest, WriteKeepsTheOtherLines) {
    Write("; keep me\r\n[general]\r\nWindow=true\r\nddemu=false\r\n\r\n[keyboard]\r\nup=200\r\n");
    ASSERT_TRUE(WritePrivateProfileString("general", "window", "false", m_path));
    EXPECT_EQ(
        Read(),
        "; keep me\r\n[general]\r\nWindow=false\r\nddemu=false\r\n\r\n[keyboard]\r\nup=200\r\n");
    // A new key goes to the end of its section, before the blank line.
    ASSERT_TRUE(WritePrivateProfileString("GENERAL", "pool", "true", m_path));
    EXPECT_EQ(Read(),
              "; keep me\r\n[general]\r\nWindow=false\r\nddemu=false\r\npool=true\r\n\r\n"
              "[keyboard]\r\nup=200\r\n");
    // A new section goes to the end of the file.
    ASSERT_TRUE(WritePrivateProfileString("other", "k", "v", m_path));
    EXPECT_EQ(GetPrivateProfileString("other", "k", "", m_path), "v");
    EXPECT_EQ(GetPrivateProfileString("keyboard", "up", "", m_path), "200");
}

TEST_F(IniFileTest, WriteCreatesTheFileAndFollowsItsLineBreaks) {
    ASSERT_TRUE(WritePrivateProfileString("general", "window", "true", m_path));
    EXPECT_EQ(Read(), "[general]\r\nwindow=true\r\n");

    Write("[a]\nx=1");  // LF only, no final line break
    ASSERT_TRUE(WritePrivateProfileString("a", "y", "2", m_path));
    EXPECT_EQ(Read(), "[a]\nx=1\ny=2\n");
}

TEST_F(IniFileTest, FileInAFolderWithAJapaneseName) {
    // "設定" (90 DD 92 E8) on disk as UTF-8.
    fs::create_directories(m_dir / "\xE8\xA8\xAD\xE5\xAE\x9A");
    std::string path = m_dir.string() + "\\\x90\xDD\x92\xE8\\Tessera.ini";
    ASSERT_TRUE(WritePrivateProfileString("general", "window", "false", path));
    EXPECT_TRUE(fs::exists(m_dir / "\xE8\xA8\xAD\xE5\xAE\x9A" / "Tessera.ini"));
    EXPECT_EQ(GetPrivateProfileString("general", "window", "true", path), "false");
}

TEST_F(IniFileTest, DoubleByteNamesMatchOnlyExactly) {
    // "表" (95 5C) and a made-up pair whose trail byte is an ASCII letter: 0x83 0x41 vs 0x83 0x61.
    Write("[\x95\x5C]\r\n\x83\x41=upper\r\n");
    EXPECT_EQ(GetPrivateProfileString("\x95\x5C", "\x83\x41", "", m_path), "upper");
    EXPECT_EQ(GetPrivateProfileString("\x95\x5C", "\x83\x61", "none", m_path), "none");
}

// A file far larger than an ini file of the game is not read for every key: it counts as
// missing, and a write, which would lose its other lines, leaves it as it is.
TEST_F(IniFileTest, AFileFarLargerThanAnIniFileCountsAsMissing) {
    Write("[general]\r\nwindow=false\r\nadapter=3\r\n");
    const uintmax_t size = uintmax_t{64} << 20;
    fs::resize_file(m_path, size);
    EXPECT_EQ(GetPrivateProfileString("general", "window", "true", m_path), "true");
    EXPECT_EQ(GetPrivateProfileInt("general", "adapter", -1, m_path), -1);
    EXPECT_FALSE(HasPrivateProfileKey("general", "window", m_path));
    EXPECT_FALSE(WritePrivateProfileString("general", "window", "true", m_path));
    EXPECT_EQ(fs::file_size(m_path), size);
    EXPECT_EQ(Read().substr(0, 23), "[general]\r\nwindow=false");
}
