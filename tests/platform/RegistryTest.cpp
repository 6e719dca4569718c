/*
 * Tests a Win32-style registry API that stores each key as a folder and its values in a values.ini
 * file under the XDG configuration folders. Each test points XDG_CONFIG_HOME at a fresh user
 * folder and puts a fresh system folder ahead of /etc/xdg in XDG_CONFIG_DIRS, so HKEY_CURRENT_USER
 * keys land under user/varentioEx/registry and HKEY_USERS keys are read from
 * system/varentioEx/registry. The tests write and read through the API, then check or edit the
 * files directly. They cover names matched without regard to case, escaped names on disk, damaged
 * files reading as empty, and folders made by hand being used under their own names.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Registry.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxregXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        fs::create_directories(m_dir / "user");
        fs::create_directories(m_dir / "system");
        // The last argument replaces any value already set, so the user root is this test's
        // folder.
        setenv("XDG_CONFIG_HOME", (m_dir / "user").c_str(), 1);
        // The test's system folder comes first in the search list, ahead of /etc/xdg, which is
        // where HKEY_USERS is resolved from in the last test.
        setenv("XDG_CONFIG_DIRS", (m_dir / "system").string().append(":/etc/xdg").c_str(), 1);
    }
    void TearDown() override {
        // Unset so no later test sees folders that are about to be deleted.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CONFIG_DIRS");
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

std::string ReadString(HKEY key, const char* name) {
    char buffer[64] = {};
    DWORD size = sizeof(buffer);
    DWORD type = REG_NONE;
    if (RegQueryValueExA(key, name, &type, reinterpret_cast<uint8_t*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return "<none>";
    }
    return std::string(buffer);
}

TEST_F(RegistryTest, ValuesOfEveryKindSurviveClosingAndReopening) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", KEY_ALL_ACCESS, &key,
                              &disposition),
              ERROR_SUCCESS);
    // The key did not exist before, so it is reported as newly made.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const char folder[] = "C:\\Game=\x83\x51\x81\x5B\x83\x80 %";  // odd bytes on purpose
    const uint8_t word[4] = {0x78, 0x56, 0x34, 0x12};
    const uint8_t blob[3] = {0x00, 0xFF, 0x10};
    // The size includes the terminating NUL, which ReadString relies on.
    ASSERT_EQ(RegSetValueExA(key, "Install folder", REG_SZ,
                             reinterpret_cast<const uint8_t*>(folder), sizeof(folder)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Count", REG_DWORD, word, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Blob", REG_BINARY, blob, 3), ERROR_SUCCESS);
    // Same name as Count but for case; the reopened key answers COUNT with these bytes.
    ASSERT_EQ(RegSetValueExA(key, "count", REG_DWORD, word, 4), ERROR_SUCCESS);
    RegCloseKey(key);

    // The path differs in case from the one created, yet it opens the same key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\maker\\GAME", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadString(key, "install FOLDER"), folder);
    DWORD type = 0, size = 0;
    // With no data buffer the call reports only the type and the size needed: 3 bytes.
    ASSERT_EQ(RegQueryValueExA(key, "Blob", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 3u);
    uint8_t small[2];
    size = sizeof(small);
    // A 2-byte buffer is too small for 3 bytes, so the call fails and sets size to the 3 needed.
    EXPECT_EQ(RegQueryValueExA(key, "Blob", &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    uint8_t read[4];
    size = sizeof(read);
    ASSERT_EQ(RegQueryValueExA(key, "COUNT", &type, read, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 4), std::vector<uint8_t>(word, word + 4));
    EXPECT_EQ(RegQueryValueExA(key, "Missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // Opened for reading only.
    EXPECT_EQ(RegSetValueExA(key, "Count", REG_DWORD, word, 4), ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    // A sibling key that was never created cannot be opened for reading.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Other", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // The key is stored as nested folders spelled as they were created (Maker, Game), not as they
    // were reopened.
    EXPECT_TRUE(fs::exists(m_dir / "user/varentioEx/registry/HKEY_CURRENT_USER/Software/Maker/"
                                   "Game/values.ini"));
}

TEST_F(RegistryTest, SubKeysEnumerateInOrderAndDeleteOnlyWhenEmpty) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tree", KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    // a\deep makes a with deep inside it, c/slash is one key whose name holds a slash, and .. is
    // an ordinary name, giving four direct children.
    for (const char* sub : {"b", "a\\deep", "c/slash", ".."}) {
        HKEY child = nullptr;
        ASSERT_EQ(RegCreateKeyExA(key, sub, KEY_ALL_ACCESS, &child, nullptr), ERROR_SUCCESS);
        RegCloseKey(child);
    }
    DWORD count = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 4u);
    std::vector<std::string> names;
    char name[16];
    DWORD size = sizeof(name);
    // The size is both input and output, so it is reset before each call.
    for (DWORD i = 0; RegEnumKeyExA(key, i, name, &size) == ERROR_SUCCESS; ++i) {
        names.push_back(name);
        size = sizeof(name);
    }
    // The names come back in byte order, with .. before the letters and a holding only its first
    // part.
    EXPECT_EQ(names, (std::vector<std::string>{"..", "a", "b", "c/slash"}));
    // 2 bytes cannot hold c/slash, the key at index 3.
    size = 2;
    EXPECT_EQ(RegEnumKeyExA(key, 3, name, &size), ERROR_MORE_DATA);

    // a still holds deep, so it cannot be deleted yet.
    EXPECT_EQ(RegDeleteKeyA(key, "a"), ERROR_KEY_HAS_CHILDREN);
    // Deleting also matches names without regard to case.
    EXPECT_EQ(RegDeleteKeyA(key, "A\\Deep"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(key, "a"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(key, "a"), ERROR_FILE_NOT_FOUND);
    // .. is deleted as a key name, not as the parent, leaving b and c/slash.
    EXPECT_EQ(RegDeleteKeyA(key, ".."), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyA(key, &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 2u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedValuesFileReadsAsEmpty) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Bad", KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    const uint8_t word[4] = {1, 0, 0, 0};
    ASSERT_EQ(RegSetValueExA(key, "Good", REG_DWORD, word, 4), ERROR_SUCCESS);
    const fs::path file =
        m_dir / "user/varentioEx/registry/HKEY_CURRENT_USER/Software/Bad/values.ini";
    // Each text replaces values.ini, and in each case even the well-formed Good line reads as
    // missing: a dword with too few digits, an escape cut short, raw bytes with a NUL (9 given so
    // it is kept), an odd count of hex digits, and an oversized file.
    for (const std::string& text :
         {std::string("[values]\nGood=dword:00000001\nBroken=dword:12\n"),
          std::string("[values]\nGood=sz:%4\n"), std::string("\xFF\x00garbage", 9),
          std::string("[values]\nGood=hex(3):abc\n"),
          // Far larger than a key's few values.
          "[values]\nGood=dword:00000001\n;" + std::string(1 << 20, 'x') + "\n"}) {
        // The temporary stream truncates the file and is flushed and closed before the query runs.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        DWORD type = 0, size = 0;
        EXPECT_EQ(RegQueryValueExA(key, "Good", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    }
    // Writing replaces the damaged file with a sound one.
    ASSERT_EQ(RegSetValueExA(key, "Good", REG_DWORD, word, 4), ERROR_SUCCESS);
    DWORD size = 0;
    // Type and data pointers may be null when only the size is wanted.
    EXPECT_EQ(RegQueryValueExA(key, "Good", nullptr, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Key folders made by hand, named as a person types them, are found, read and written under the
// names they have on disk; a key the program makes keeps its own spelling.
TEST_F(RegistryTest, KeyFoldersMadeByHandAreUsedUnderTheirOwnNames) {
    const fs::path software = m_dir / "user/varentioEx/registry/HKEY_CURRENT_USER/Software";
    const fs::path typed = software / "Maker Name" / "Game Name";
    fs::create_directories(typed);
    // The value name is stored with its space escaped as %20, and the string ends with an escaped
    // NUL.
    std::ofstream(typed / "values.ini") << "[values]\nInstall%20folder=sz:/opt/game%00\n";

    HKEY key = nullptr;
    // Opened under a different case of Maker Name, which still finds the hand-made folder.
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\maker name\\Game Name", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    EXPECT_EQ(ReadString(key, "Install folder"), "/opt/game");
    RegCloseKey(key);

    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Maker Name\\Game Name", KEY_ALL_ACCESS,
                              &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    const uint8_t word[4] = {7, 0, 0, 0};
    ASSERT_EQ(RegSetValueExA(key, "Count", REG_DWORD, word, 4), ERROR_SUCCESS);
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExA(key, "New Key", KEY_ALL_ACCESS, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(key);
    std::stringstream values;
    values << std::ifstream(typed / "values.ini").rdbuf();
    // The file is rewritten with the old value kept and its slashes escaped, and the new value
    // appended after it.
    EXPECT_EQ(values.str(),
              "[values]\nInstall%20folder=sz:%2Fopt%2Fgame%00\nCount=dword:00000007\n");
    // A key the program makes is spelled its own way on disk, with the space escaped.
    EXPECT_TRUE(fs::is_directory(typed / "New%20Key"));
    // No second folder is made for the existing key.
    EXPECT_FALSE(fs::exists(software / "Maker%20Name"));

    char name[32];
    DWORD size = sizeof(name);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegEnumKeyExA(key, 0, name, &size), ERROR_SUCCESS);
    // Enumeration gives the hand-made folder under its own name.
    EXPECT_STREQ(name, "Maker Name");
    EXPECT_EQ(RegDeleteKeyA(key, "Maker Name\\Game Name\\New Key"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(fs::exists(typed / "New%20Key"));
}

// Where several folders name one key (made by hand beside the program's), the one spelled as the
// program spells the name is the key, whichever comes first or last.
TEST_F(RegistryTest, WhereFoldersNameOneKeyTheProgramsOwnSpellingIsTaken) {
    const fs::path software = m_dir / "user/varentioEx/registry/HKEY_CURRENT_USER/Software";
    const struct {
        const char* folder;
        const char* mark;
    } folders[] = {{"MAKER NAME", "upper"}, {"Maker%20Name", "program"}, {"maker name", "lower"}};
    for (const auto& f : folders) {
        fs::create_directories(software / f.folder);
        std::ofstream(software / f.folder / "values.ini")
            << "[values]\nFrom=sz:" << f.mark << "%00\n";
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Maker Name", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // The folder with the escaped spelling is the one opened.
    EXPECT_EQ(ReadString(key, "From"), "program");
    RegCloseKey(key);
}

TEST_F(RegistryTest, MachineWideKeysComeFromTheSystemFolder) {
    const fs::path folder = m_dir / "system/varentioEx/registry/HKEY_USERS/.DEFAULT/Software/Game";
    fs::create_directories(folder);
    std::ofstream(folder / "values.ini") << "[values]\nInstall%20folder=sz:/opt/game%00\n";
    // The HKEY_USERS root is found under the first system folder listed.
    EXPECT_EQ(RegistryRootFolder(HKEY_USERS),
              (m_dir / "system/varentioEx/registry/HKEY_USERS").string());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, ".DEFAULT\\Software\\Game", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadString(key, "Install folder"), "/opt/game");
    RegCloseKey(key);
}

}  // namespace
