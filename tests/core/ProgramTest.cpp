// The real program as a child process: it starts on a data folder beside it, ticks, and ends
// through the exit stage on a close request; each start-up failure shows its box and ends
// start-up with status -1 (255) without the exit step. The boxes of a run without a display go
// to standard error as "[caption] text".
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GameRunFixture.h"
#include "engine/Cp932Literal.h"
#include "platform/SingleInstance.h"
#include "platform/Time.h"

#ifdef VX_PROGRAM_PATH

namespace {

class ProgramTest : public GameRunTest {
protected:
    static constexpr uint32_t kTimeoutMs = 20000;

    // The program beside the data: a hard link where the folders share a file system.
    void InstallProgram() {
        const std::string target = m_gameDir + "/varentioEx";
        std::error_code error;
        std::filesystem::create_hard_link(VX_PROGRAM_PATH, target, error);
        if (error) std::filesystem::copy_file(VX_PROGRAM_PATH, target);
    }

    pid_t Start() {
        InstallProgram();
        const std::string err = m_root + "/stderr.txt";
        std::vector<std::string> env = {"HOME=" + m_root + "/home",
                                        "XDG_CONFIG_HOME=" + m_root + "/config",
                                        "XDG_DATA_HOME=" + m_root + "/data",
                                        "XDG_RUNTIME_DIR=" + m_root + "/run",
                                        "SDL_VIDEODRIVER=dummy",
                                        "SDL_AUDIODRIVER=dummy",
                                        "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = m_gameDir + "/varentioEx";
        pid_t pid = fork();
        if (pid == 0) {
            // Started from the data folder, as the desktop starts a game.
            if (chdir(m_gameDir.c_str()) != 0) _exit(127);
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) _exit(127);
            dup2(fd, 2);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        return pid;
    }

    // The exit status, or -1 when the program had to be killed after the time-out.
    int Wait(pid_t pid) {
        const uint32_t start = platform::timeGetTime();
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (platform::timeGetTime() - start > kTimeoutMs) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            platform::Sleep(20);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Stderr() const { return ReadText(m_root + "/stderr.txt"); }
    // A box as the program prints it without a display (UTF-8).
    static std::string Box(const char* caption, const char* text) {
        return "[" + platform::Cp932ToUtf8(caption) + "] " + platform::Cp932ToUtf8(text) + "\n";
    }
};

TEST_F(ProgramTest, StartsTicksAndEndsThroughTheExitStageOnAClose) {
    WriteData({.iniText = "[general]\r\n"});
    pid_t pid = Start();
    ASSERT_GT(pid, 0);
    // The system data is written at start-up before the window opens; then let it tick.
    const uint32_t start = platform::timeGetTime();
    while (!std::filesystem::exists(SaveFolder() + "/system.dat") &&
           platform::timeGetTime() - start < kTimeoutMs)
        platform::Sleep(20);
    platform::Sleep(500);
    ASSERT_EQ(kill(pid, SIGTERM), 0);  // SDL turns it into a close request
    EXPECT_EQ(Wait(pid), 0) << Stderr();

    const std::string err = Stderr();
    // The dummy display of 1024 x 768 cannot hold a 1280 x 720 window: the scaled window.
    EXPECT_EQ(err.find(Box("警告"_sj,
                           "画面解像度が足りないためにスケールモードに変更します。ウィンドウモード"
                           "に変更すると動作がおかしくなる可能性があります"_sj)),
              0u)
        << err;
    // The exit stage's farewell voice was asked for (this data folder has no voices).
    EXPECT_NE(err.find(platform::Cp932ToUtf8("音声が開けません"_sj)), std::string::npos) << err;
    // The exit step wrote the window setting back.
    EXPECT_NE(IniText().find("window=true"), std::string::npos) << IniText();
}

TEST_F(ProgramTest, EachStartUpFailureShowsItsBoxAndEndsWithoutTheExitStep) {
    struct Case {
        const char* name;
        tools::StartupDataOptions data;
        bool secondInstance;
        bool beforeSystemData;           // fails before the system data is first written
        std::vector<std::string> boxes;  // the last boxes printed, in order
    };
    const std::string noIdentity =
        Box("システムエラー"_sj, "データ定義ファイルの読み込みが失敗しました"_sj);
    const std::vector<Case> cases = {
        {"no data.fpk", {.dataArchive = false}, false, true, {noIdentity}},
        {"no id.ddf", {.identity = false}, false, true, {noIdentity}},
        {"no tables",
         {.tables = false},
         false,
         false,
         {Box("システムエラー"_sj, "ファイルテーブルが読み込めませんでした"_sj)}},
        {"no message window picture",
         {.messageChip = false},
         false,
         false,
         {Box("システムエラー"_sj, "メッセージウィンドウが初期化できません"_sj),
          Box("システムエラー"_sj, "グラフィックの初期化が失敗しました"_sj)}},
        {"second instance",
         {},
         true,
         true,
         {Box("多重起動エラー"_sj,
              "VARENTIOEX\nは既に実行されています\n複数起動することはできません"_sj)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_gameDir);
        std::filesystem::create_directories(m_gameDir);
        // What an earlier case's run wrote goes too.
        std::filesystem::remove(m_root + "/config/varentioEx/Tessera.ini");
        tools::StartupDataOptions data = c.data;
        data.iniText = "[general]\r\n";
        WriteData(data);
        std::unique_ptr<platform::InstanceLock> first;
        if (c.secondInstance) {
            bool exists = true;
            first = platform::InstanceLock::Create("VARENTIOEX", &exists);
            ASSERT_NE(first, nullptr);
            ASSERT_FALSE(exists);
        }
        pid_t pid = Start();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid), 255);
        const std::string err = Stderr();
        std::string expected;
        for (const std::string& box : c.boxes) expected += box;
        ASSERT_GE(err.size(), expected.size()) << err;
        EXPECT_EQ(err.substr(err.size() - expected.size()), expected);
        // Status -1 is start-up's; the exit step, which writes the window setting back, never
        // ran (a failure after the first system-data write has written it there).
        if (c.beforeSystemData) {
            EXPECT_EQ(IniText().find("window"), std::string::npos);
        }
    }
}

}  // namespace

#endif  // VX_PROGRAM_PATH
