#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "DialogStandIn.h"
#include "HostNames.h"
#include "core/CoreFixture.h"
#include "engine/COpenFileName.h"
#include "engine/Cp932Literal.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace {

class COpenFileNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vxdialogXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
        std::filesystem::create_directories(m_dir + "/home");
        m_dialogs.emplace(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The recorded arguments are UTF-8. Converting them allows comparison with the _sj literals.
    std::string Args() const { return platform::Utf8ToCp932(m_dialogs->TakeArgs()); }

    std::string m_dir;
    std::optional<DialogStandIn> m_dialogs;
};

}  // namespace

TEST_F(COpenFileNameTest, SetsUpTheSaveDialog) {
    COpenFileName dialog;
    OPENFILENAMEA* ofn = dialog.GetOFN();
    EXPECT_TRUE(dialog.IsSaveDialog());
    EXPECT_EQ(ofn->lStructSize, 76u);
    EXPECT_EQ(ofn->Flags, 0x280006u);
    EXPECT_STREQ(ofn->lpstrTitle, "名前を付けて保存"_sj);
    EXPECT_EQ(ofn->nMaxFile, 260u);
    dialog.SetDefExt();
    dialog.SetFilter();
    EXPECT_STREQ(ofn->lpstrDefExt, ".png");
    EXPECT_EQ(ofn->nFilterIndex, 1u);
    EXPECT_STREQ(ofn->lpstrFilter, "画像ファイル"_sj);
}

TEST_F(COpenFileNameTest, AsksTheDialogProgramAndKeepsTheCurrentFolder) {
    ScopedEnv path("PATH", m_dialogs->Bin());
    m_dialogs->Install("zenity");
    m_dialogs->Answer(1, m_dir + "/chosen");
    const std::string folder = platform::GetCurrentDirectory();
    COpenFileName dialog;
    dialog.SetDefExt();
    dialog.SetFilter();
    OPENFILENAMEA* ofn = dialog.GetOFN();
    std::strcpy(ofn->lpstrFile, "photo.png");
    ofn->lpstrInitialDir = m_dir.c_str();
    ASSERT_EQ(dialog.Show(), 1);
    // The answer had no extension, so ".png" from SetDefExt is added.
    EXPECT_EQ(std::string(ofn->lpstrFile), m_dir + "/chosen.png");  // the default extension
    EXPECT_EQ(platform::GetCurrentDirectory(), folder);
    const std::string args = Args();
    for (const char* arg :
         {"--save\n", "--confirm-overwrite\n", "--title=名前を付けて保存\n"_sj,
          "--file-filter=画像ファイル | *.png\n"_sj, "--file-filter=全てのファイル | *\n"_sj})
        EXPECT_NE(args.find(arg), std::string::npos) << arg;
    // The proposed name is lpstrInitialDir joined with lpstrFile.
    EXPECT_NE(args.find("--filename=" + m_dir + "/photo.png\n"), std::string::npos);

    // Cancelled: nothing chosen.
    m_dialogs->Answer(1, "", 1);
    std::strcpy(ofn->lpstrFile, "photo.png");
    EXPECT_EQ(dialog.Show(), 0);
    EXPECT_STREQ(ofn->lpstrFile, "photo.png");
}

// The folder proposed and the file chosen are the host's own, whatever their names hold and
// whatever filename encoding the player gives GTK.
TEST_F(COpenFileNameTest, TheChosenFileIsTheOneTheHostNamed) {
    ScopedEnv path("PATH", m_dialogs->Bin());
    m_dialogs->Install("zenity");
    // nullptr leaves G_FILENAME_ENCODING unset.
    for (const char* encoding : {static_cast<const char*>(nullptr), "ISO-8859-1"}) {
        ScopedEnv filenames("G_FILENAME_ENCODING", encoding);
        for (const HostName& host : HostNames()) {
            SCOPED_TRACE(std::string(host.label) + ", encoding " + (encoding ? encoding : "unset"));
            const std::string folder = m_dir + "/" + host.name;
            std::filesystem::create_directories(folder);
            m_dialogs->Answer(1, folder + "/chosen");
            COpenFileName dialog;
            dialog.SetDefExt();
            OPENFILENAMEA* ofn = dialog.GetOFN();
            std::strcpy(ofn->lpstrFile, "photo.png");
            // The initial folder goes in as a game path and the result comes back through
            // GamePathToHost. The host bytes must survive both conversions.
            const std::string initial = platform::HostPathToGame(folder);
            ofn->lpstrInitialDir = initial.c_str();
            ASSERT_EQ(dialog.Show(), 1);
            EXPECT_EQ(platform::GamePathToHost(ofn->lpstrFile), folder + "/chosen.png");
            // These arguments are compared unconverted, as the host's own bytes.
            const std::string args = m_dialogs->TakeArgs();
            EXPECT_NE(args.find("--filename=" + folder + "/photo.png\n"), std::string::npos)
                << args;
        }
    }
}

// Under a locale whose character set is not UTF-8 (or one that is not installed) a dialog
// program still takes the Japanese title and filter.
TEST_F(COpenFileNameTest, EachDialogProgramTakesItsArgumentsUnderAnyLocale) {
    // With LC_ALL and LC_CTYPE unset, LANG alone picks the locale.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv ctype("LC_CTYPE", nullptr);
    for (const char* program : {"zenity", "kdialog"}) {
        const DialogStandIn dialogs(m_dir + "/" + program);
        dialogs.Install(program);
        ScopedEnv path("PATH", dialogs.Bin());
        for (const char* locale : {"C", "POSIX", "ja_JP.EUC-JP", "zh_CN.GB18030", "C.UTF-8"}) {
            SCOPED_TRACE(std::string(program) + " under " + locale);
            ScopedEnv lang("LANG", locale);
            dialogs.Answer(1, m_dir + "/chosen.png");
            COpenFileName dialog;
            dialog.SetFilter();
            OPENFILENAMEA* ofn = dialog.GetOFN();
            std::strcpy(ofn->lpstrFile, "photo.png");
            ofn->lpstrInitialDir = m_dir.c_str();
            ASSERT_EQ(dialog.Show(), 1);
            EXPECT_EQ(std::string(ofn->lpstrFile), m_dir + "/chosen.png");
            const std::string args = platform::Utf8ToCp932(dialogs.TakeArgs());
            EXPECT_NE(args.find("名前を付けて保存"_sj), std::string::npos) << args;
            EXPECT_NE(args.find("画像ファイル"_sj), std::string::npos) << args;
        }
    }
}

// Only the answer's last line feed ends it; an answer that is not an absolute path names no
// file; a dialog ended by a signal gives no answer; a dialog program that shows no dialog counts
// as none: the proposed name is taken.
TEST_F(COpenFileNameTest, TheAnswerNamesTheFileOrNone) {
    ScopedEnv lang("LANG", "C");
    const std::string proposed = m_dir + "/photo.png";
    struct Case {
        const char* label;
        std::string answer;
        int status;          // -1: ended by a signal
        std::string chosen;  // empty: nothing chosen
    };
    const Case cases[] = {
        {"a folder whose name holds a line feed", m_dir + "/mix\n-h a/chosen.png", 0,
         m_dir + "/mix\n-h a/chosen.png"},
        {"a name GTK cannot spell", "(null)", 0, ""},
        {"an empty answer", "", 0, ""},
        {"a relative name", "chosen.png", 0, ""},
        {"cancelled", m_dir + "/chosen.png", 1, ""},
        {"arguments refused", "", 255, proposed},
        {"another failure", m_dir + "/chosen.png", 5, proposed},
        {"ended by a signal", m_dir + "/chosen.png", -1, ""},
        {"cannot be started", "", 0, proposed},
    };
    for (const char* program : {"zenity", "kdialog"}) {
        const DialogStandIn dialogs(m_dir + "/" + program);
        ScopedEnv path("PATH", dialogs.Bin());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + ": " + c.label);
            // This case installs a program that cannot be started, so Show takes the proposed
            // name.
            if (c.label == std::string("cannot be started"))
                dialogs.InstallBroken(program);
            else
                dialogs.Install(program);
            dialogs.Answer(1, c.answer, c.status);
            COpenFileName dialog;
            dialog.SetDefExt();
            OPENFILENAMEA* ofn = dialog.GetOFN();
            std::strcpy(ofn->lpstrFile, "photo.png");
            ofn->lpstrInitialDir = m_dir.c_str();
            // Show returns 1 and writes the name only when a file is chosen. Otherwise it returns
            // 0 and lpstrFile stays "photo.png".
            EXPECT_EQ(dialog.Show(), c.chosen.empty() ? 0 : 1);
            EXPECT_EQ(std::string(ofn->lpstrFile), c.chosen.empty() ? "photo.png" : c.chosen);
            dialogs.TakeArgs();
        }
    }
}

TEST_F(COpenFileNameTest, WithoutADialogProgramTakesTheNameInThePicturesFolder) {
    ScopedEnv path("PATH", m_dialogs->Bin());
    ScopedEnv home("HOME", m_dir + "/home");
    COpenFileName dialog;
    OPENFILENAMEA* ofn = dialog.GetOFN();
    std::strcpy(ofn->lpstrFile, "photo.png");
    ASSERT_EQ(dialog.Show(), 1);
    // The proposed name lands in the Pictures folder under HOME.
    EXPECT_EQ(std::string(ofn->lpstrFile), m_dir + "/home/Pictures/photo.png");
    // With an empty name there is nothing to propose, and Show returns 0.
    ofn->lpstrFile[0] = 0;
    EXPECT_EQ(dialog.Show(), 0);
}
