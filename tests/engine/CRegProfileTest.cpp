/*
 * Tests CRegProfile, a registry-style key and value store that keeps keys as folders under the XDG
 * config directories, with values held in values.ini files. The fixture points XDG_CONFIG_HOME and
 * XDG_CONFIG_DIRS at a user and a system folder inside one temporary directory. Writes land in the
 * user tree, while the system tree supplies read-only keys that are missing there. A key must be
 * opened or created before values move, SetRoot works only while closed, and one sub key at a time
 * can be opened on top of the main key.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/CRegProfile.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class CRegProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX with a unique name, so every test gets its own empty store.
        char tmpl[] = "/tmp/vxprofXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        setenv("XDG_CONFIG_HOME", (m_dir / "user").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (m_dir / "system").c_str(), 1);
        fs::create_directories(m_dir / "user");
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CONFIG_DIRS");
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

TEST_F(CRegProfileTest, ValuesRoundTripWithTheirTypes) {
    {
        CRegProfile profile;
        ASSERT_TRUE(profile.Create("Maker\\VARENTIOEX"));
        EXPECT_TRUE(profile.SetString("Install folder", "/opt/game"));
        EXPECT_TRUE(profile.SetDWORD("Count", 0xDEADBEEF));
        const uint8_t blob[5] = {1, 2, 3, 4, 5};
        EXPECT_TRUE(profile.SetBinary("Blob", blob, sizeof(blob)));
        // Empty strings, zero-length blobs and null blob pointers are refused, so "Empty" is never
        // stored.
        EXPECT_FALSE(profile.SetString("Empty", ""));
        EXPECT_FALSE(profile.SetBinary("Empty", blob, 0));
        EXPECT_FALSE(profile.SetBinary("Empty", nullptr, 5));
        profile.Close();
    }
    CRegProfile profile;
    ASSERT_TRUE(profile.Open("Maker\\VARENTIOEX"));
    char text[16];
    ASSERT_TRUE(profile.GetString("Install folder", text, sizeof(text)));
    EXPECT_STREQ(text, "/opt/game");
    // "/opt/game" is 9 bytes, and a 9-byte buffer leaves no room for the terminator.
    EXPECT_FALSE(profile.GetString("Install folder", text, 9)) << "no room for the terminator";
    // Typed reads fail when the stored value has a different type.
    EXPECT_FALSE(profile.GetString("Count", text, sizeof(text))) << "not a string";
    EXPECT_FALSE(profile.GetString("Empty", text, sizeof(text)));
    uint32_t count = 0;
    ASSERT_TRUE(profile.GetDWORD("Count", &count));
    EXPECT_EQ(count, 0xDEADBEEFu);
    EXPECT_FALSE(profile.GetDWORD("Install folder", &count));

    uint32_t size = 99;
    // A null buffer only asks for the size. A buffer that is too small fails but still reports the
    // 5 bytes needed, and a type mismatch reports 0.
    ASSERT_TRUE(profile.GetBinary("Blob", nullptr, &size));
    EXPECT_EQ(size, 5u);
    uint8_t small[3];
    size = sizeof(small);
    EXPECT_FALSE(profile.GetBinary("Blob", small, &size));
    EXPECT_EQ(size, 5u);
    uint8_t blob[8] = {};
    size = sizeof(blob);
    ASSERT_TRUE(profile.GetBinary("Blob", blob, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(blob[4], 5);
    size = sizeof(blob);
    EXPECT_FALSE(profile.GetBinary("Count", blob, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(profile.Open("Maker\\Nothing"));
    // The failed Open also closed the key that was open before, so writes fail afterwards.
    EXPECT_FALSE(profile.SetDWORD("Count", 1)) << "the failed open closed the key";
}

TEST_F(CRegProfileTest, ReadOnlyKeysRefuseEveryWrite) {
    CRegProfile writer;
    ASSERT_TRUE(writer.Create("Game"));
    ASSERT_TRUE(writer.SetDWORD("Value", 1));
    writer.Close();

    CRegProfile reader;
    ASSERT_TRUE(reader.OpenReadOnly("Game"));
    EXPECT_FALSE(reader.SetString("Name", "x"));
    EXPECT_FALSE(reader.SetDWORD("Value", 2));
    const uint8_t b = 0;
    EXPECT_FALSE(reader.SetBinary("Blob", &b, 1));
    uint32_t value = 0;
    ASSERT_TRUE(reader.GetDWORD("Value", &value));
    EXPECT_EQ(value, 1u);
    char text[8];
    EXPECT_FALSE(reader.GetString("Name", text, sizeof(text))) << "nothing was written";
}

TEST_F(CRegProfileTest, RootChangesOnlyWhileClosedAndReachesTheFallbackStore) {
    const fs::path fallback =
        m_dir / "system/varentioEx/registry/HKEY_USERS/.DEFAULT/Software/VARENTIOEX";
    fs::create_directories(fallback);
    // Names and values in the file are percent-encoded and tagged with a type prefix;
    // "Install%20folder" is read back as "Install folder".
    std::ofstream(fallback / "values.ini") << "[values]\nInstall%20folder=sz:/srv/game%00\n";

    CRegProfile profile;
    ASSERT_TRUE(profile.Create("Other"));
    // SetRoot fails while a key is open and leaves the old root in place.
    EXPECT_FALSE(profile.SetRoot(HKEY_USERS, ".DEFAULT\\Software"));
    EXPECT_FALSE(profile.OpenReadOnly("VARENTIOEX")) << "still below the old root";
    profile.Close();
    EXPECT_FALSE(profile.SetRoot(nullptr, "x"));
    EXPECT_FALSE(profile.SetRoot(HKEY_USERS, nullptr));
    ASSERT_TRUE(profile.SetRoot(HKEY_USERS, ".DEFAULT\\Software"));
    // This key exists only in the system tree named by XDG_CONFIG_DIRS, so it is reached through
    // the fallback.
    ASSERT_TRUE(profile.OpenReadOnly("VARENTIOEX"));
    char text[32];
    ASSERT_TRUE(profile.GetString("Install folder", text, sizeof(text)));
    EXPECT_STREQ(text, "/srv/game");
}

TEST_F(CRegProfileTest, SubKeysTakeValuesAndDeleteWithEverythingBelow) {
    CRegProfile profile;
    ASSERT_TRUE(profile.Create("Tree"));
    // CloseSubKey fails when no sub key is open.
    EXPECT_FALSE(profile.CloseSubKey());
    ASSERT_TRUE(profile.CreateSubKey("Child"));
    EXPECT_FALSE(profile.CreateSubKey("Second")) << "one sub key at a time";
    ASSERT_TRUE(profile.SetDWORD("InChild", 7));
    // A second sub key cannot be created while one is open, whatever its name.
    ASSERT_TRUE(profile.CreateSubKey("Grand") == false);
    ASSERT_TRUE(profile.CloseSubKey());
    uint32_t value = 0;
    EXPECT_FALSE(profile.GetDWORD("InChild", &value)) << "values go to the opened key again";
    profile.Close();

    // A deeper tree under Child.
    CRegProfile deep;
    ASSERT_TRUE(deep.Create("Tree\\Child\\A\\B"));
    ASSERT_TRUE(deep.SetDWORD("Leaf", 1));
    deep.Close();
    ASSERT_TRUE(deep.Create("Tree\\Other"));
    deep.Close();

    ASSERT_TRUE(profile.Open("Tree"));
    // Tree now holds Child and Other; A and B sit deeper and are not counted.
    EXPECT_EQ(profile.GetSubKeyCount(), 2u);
    char name[16];
    ASSERT_TRUE(profile.EnumSubKey(0, name, sizeof(name)));
    EXPECT_STREQ(name, "Child");
    // An index equal to the sub key count fails.
    EXPECT_FALSE(profile.EnumSubKey(2, name, sizeof(name)));
    // DeleteKey matches names regardless of case and removes everything below the key, which the
    // check that the folder no longer exists confirms.
    ASSERT_TRUE(profile.DeleteKey("child"));
    EXPECT_EQ(profile.GetSubKeyCount(), 1u);
    EXPECT_FALSE(profile.DeleteKey("Child"));
    EXPECT_FALSE(
        fs::exists(m_dir / "user/varentioEx/registry/HKEY_CURRENT_USER/Software/Tree/Child"));
}

}  // namespace
