#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ScopedEnv.h"
#include "platform/DialogProgram.h"

using namespace platform;

namespace {

// The locales of a machine that has ja_JP.UTF-8 besides the ones every machine has: C.UTF-8's
// data installed under that name, in a folder of the test's own that LOCPATH names.
class DialogProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vxlocaleXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
        std::error_code error;
        std::filesystem::copy("/usr/lib/locale/C.utf8", m_dir + "/ja_JP.UTF-8",
                              std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << "C.UTF-8 is not installed in /usr/lib/locale: " << error.message();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string m_dir;
};

TEST_F(DialogProgramTest, ADialogProgramRunsUnderAUtf8Locale) {
    ScopedEnv locales("LOCPATH", m_dir);
    struct Case {
        const char* all;
        const char* ctype;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        // The player's locale is UTF-8: the program keeps it.
        {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, "ja_JP.UTF-8", ""},
        {nullptr, "C.UTF-8", "C", ""},
        // Another character set, or a locale that is not installed: the player's language in
        // UTF-8 where it is installed, else C.UTF-8.
        {nullptr, nullptr, "C", "C.UTF-8"},
        {nullptr, nullptr, "POSIX", "C.UTF-8"},
        {nullptr, nullptr, nullptr, "C.UTF-8"},
        {nullptr, nullptr, "ja_JP.EUC-JP", "ja_JP.UTF-8"},
        {nullptr, "ja_JP.eucJP", "C.UTF-8", "ja_JP.UTF-8"},
        {"ja_JP.SJIS", "C.UTF-8", "C.UTF-8", "ja_JP.UTF-8"},
        {nullptr, nullptr, "zh_CN.GB18030", "C.UTF-8"},
        {nullptr, nullptr, "de_DE.UTF-8@euro", "C.UTF-8"},
        {"C", nullptr, "C.UTF-8", "C.UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL ") + (c.all ? c.all : "unset") + ", LC_CTYPE " +
                     (c.ctype ? c.ctype : "unset") + ", LANG " + (c.lang ? c.lang : "unset"));
        ScopedEnv all("LC_ALL", c.all);
        ScopedEnv ctype("LC_CTYPE", c.ctype);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(DialogProgramLocale(), c.expected);
        // The program alone is given the locale; the game keeps the player's.
        const ProgramResult result = RunDialogProgram({"/bin/sh", "-c", "printf %s \"$LC_ALL\""});
        ASSERT_EQ(result.ending, ProgramResult::Ending::Exited);
        ASSERT_EQ(result.status, 0);
        EXPECT_EQ(result.output, *c.expected ? c.expected : (c.all ? c.all : ""));
        EXPECT_STREQ(getenv("LC_ALL"), c.all);
    }
}

}  // namespace
