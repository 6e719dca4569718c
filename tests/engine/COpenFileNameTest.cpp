#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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
        std::filesystem::create_directories(m_dir + "/bin");
        std::filesystem::create_directories(m_dir + "/home");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // A stand-in dialog program that records its arguments, prints `answer` and exits with
    // `status`.
    void FakeDialog(const std::string& program, const std::string& answer, int status) {
        std::string path = m_dir + "/bin/" + program;
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " << m_dir
                            << "/args; done\nprintf '%s\\n' '" << answer << "'\nexit " << status
                            << "\n";
        chmod(path.c_str(), 0755);
    }
    std::string Args() const {
        std::ifstream in(m_dir + "/args");
        std::stringstream s;
        s << in.rdbuf();
        return platform::Utf8ToCp932(s.str());
    }

    std::string m_dir;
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
    ScopedEnv path("PATH", m_dir + "/bin");
    FakeDialog("zenity", m_dir + "/chosen", 0);
    const std::string folder = platform::GetCurrentDirectory();
    COpenFileName dialog;
    dialog.SetDefExt();
    dialog.SetFilter();
    OPENFILENAMEA* ofn = dialog.GetOFN();
    std::strcpy(ofn->lpstrFile, "photo.png");
    ofn->lpstrInitialDir = m_dir.c_str();
    ASSERT_EQ(dialog.Show(), 1);
    EXPECT_EQ(std::string(ofn->lpstrFile), m_dir + "/chosen.png");  // the default extension
    EXPECT_EQ(platform::GetCurrentDirectory(), folder);
    const std::string args = Args();
    for (const char* arg :
         {"--save\n", "--confirm-overwrite\n", "--title=名前を付けて保存\n"_sj,
          "--file-filter=画像ファイル | *.png\n"_sj, "--file-filter=全てのファイル | *\n"_sj})
        EXPECT_NE(args.find(arg), std::string::npos) << arg;
    EXPECT_NE(args.find("--filename=" + m_dir + "/photo.png\n"), std::string::npos);

    // Cancelled: nothing chosen.
    FakeDialog("zenity", "", 1);
    std::strcpy(ofn->lpstrFile, "photo.png");
    EXPECT_EQ(dialog.Show(), 0);
    EXPECT_STREQ(ofn->lpstrFile, "photo.png");
}

// The folder proposed and the file chosen are the host's own, whatever their names hold.
TEST_F(COpenFileNameTest, TheChosenFileIsTheOneTheHostNamed) {
    ScopedEnv path("PATH", m_dir + "/bin");
    for (const HostName& host : HostNames()) {
        SCOPED_TRACE(host.label);
        const std::string folder = m_dir + "/" + host.name;
        std::filesystem::create_directories(folder);
        std::filesystem::remove(m_dir + "/args");
        FakeDialog("zenity", folder + "/chosen", 0);
        COpenFileName dialog;
        dialog.SetDefExt();
        OPENFILENAMEA* ofn = dialog.GetOFN();
        std::strcpy(ofn->lpstrFile, "photo.png");
        const std::string initial = platform::HostPathToGame(folder);
        ofn->lpstrInitialDir = initial.c_str();
        ASSERT_EQ(dialog.Show(), 1);
        EXPECT_EQ(platform::GamePathToHost(ofn->lpstrFile), folder + "/chosen.png");
        std::ifstream in(m_dir + "/args", std::ios::binary);
        const std::string args((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(args.find("--filename=" + folder + "/photo.png\n"), std::string::npos) << args;
    }
}

TEST_F(COpenFileNameTest, WithoutADialogProgramTakesTheNameInThePicturesFolder) {
    ScopedEnv path("PATH", m_dir + "/bin");
    ScopedEnv home("HOME", m_dir + "/home");
    COpenFileName dialog;
    OPENFILENAMEA* ofn = dialog.GetOFN();
    std::strcpy(ofn->lpstrFile, "photo.png");
    ASSERT_EQ(dialog.Show(), 1);
    EXPECT_EQ(std::string(ofn->lpstrFile), m_dir + "/home/Pictures/photo.png");
    ofn->lpstrFile[0] = 0;
    EXPECT_EQ(dialog.Show(), 0);
}
