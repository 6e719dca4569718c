// The real program as a child process: it starts on a data folder beside it, ticks, and ends
// through the exit stage when asked to from outside; each start-up failure shows its box and
// ends start-up with status -1 (255) without the exit step, and without a crash on the way out.
// The boxes of a run without a display go to standard error as "[caption] text".
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>

#include "BackupOrder.h"
#include "ChildProcess.h"
#include "GameRunFixture.h"
#include "HostNames.h"
#include "SpecialFiles.h"
#include "Strings.h"
#include "core/SystemData.h"
#include "engine/Cp932Literal.h"
#include "platform/AddressSanitizer.h"
#include "platform/SingleInstance.h"
#include "platform/StagedFile.h"
#include "platform/Time.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/KgEncoder.h"

#ifdef VX_PROGRAM_PATH

namespace {

class ProgramTest : public GameRunTest {
protected:
    static constexpr uint32_t kTimeoutMs = 20000;

    // The program beside the data: a hard link where the folders share a file system.
    void InstallProgram() {
        const std::string target = m_gameDir + "/varentioEx";
        if (std::filesystem::exists(target)) return;  // a second program on the same folder
        std::error_code error;
        std::filesystem::create_hard_link(VX_PROGRAM_PATH, target, error);
        if (error) std::filesystem::copy_file(VX_PROGRAM_PATH, target);
    }

    // `extraEnv` entries replace the standard ones of the same name; standard error goes to the
    // file `errName` of the scratch folder. glibc fills freed memory, so that an object used
    // after static destruction let it go shows as a crash.
    pid_t Start(const std::vector<std::string>& extraEnv = {},
                const std::string& errName = "stderr.txt") {
        // Started from the data folder, as the desktop starts a game.
        return StartIn(m_gameDir, m_gameDir + "/varentioEx", extraEnv, errName);
    }
    // The program (the one beside the data, or a link to it) started in the folder `cwd`.
    pid_t StartIn(const std::string& cwd, const std::string& program,
                  const std::vector<std::string>& extraEnv = {},
                  const std::string& errName = "stderr.txt") {
        InstallProgram();
        const std::string err = m_root + "/" + errName;
        std::vector<std::string> env;
        for (const std::string& entry :
             {"HOME=" + m_root + "/home", "XDG_CONFIG_HOME=" + m_root + "/config",
              "XDG_DATA_HOME=" + m_root + "/data", "XDG_RUNTIME_DIR=" + m_root + "/run",
              std::string("SDL_VIDEODRIVER=dummy"), std::string("SDL_AUDIODRIVER=dummy"),
              std::string("PATH=/usr/bin:/bin"), std::string("MALLOC_PERTURB_=85")}) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& extra : extraEnv) replaced |= extra.rfind(name, 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = proc::Fork();
        if (pid == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(127);
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) _exit(127);
            dup2(fd, 2);
            constexpr uid_t kNobody = 65534;
            if (m_asAnotherUser && geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(127);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        return pid;
    }

    // Set: the programs started run as a user other than the owner of the scratch folders where
    // the test runs as root (no mode of a folder keeps root out); else as the test's own user.
    bool m_asAnotherUser = false;

    // Waits until start-up has written the system data (into the standard save folder unless
    // another is given).
    bool WaitForSystemData() const { return WaitForSystemData(SaveFolder()); }
    bool WaitForSystemData(const std::string& folder) const {
        const uint32_t start = platform::timeGetTime();
        while (!std::filesystem::exists(folder + "/system.dat")) {
            if (platform::timeGetTime() - start > kTimeoutMs) return false;
            platform::Sleep(20);
        }
        return true;
    }

    // The exit status, or -1 when the program had to be killed after the time-out or ended by
    // a signal.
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

    // Waits until the program has kept the same threads for a while: start-up is over and the
    // game waits at the title.
    static void WaitUntilSettled(pid_t pid) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        const uint32_t start = platform::timeGetTime();
        size_t threads = 0;
        uint32_t since = start;
        while (platform::timeGetTime() - start < kTimeoutMs) {
            std::error_code error;
            const auto count = static_cast<size_t>(
                std::distance(std::filesystem::directory_iterator(tasks, error), {}));
            if (count != threads) {
                threads = count;
                since = platform::timeGetTime();
            } else if (platform::timeGetTime() - since > 500) {
                return;
            }
            platform::Sleep(20);
        }
    }

    std::string Stderr(const std::string& errName = "stderr.txt") const {
        return ReadText(m_root + "/" + errName);
    }
    // A fresh data folder whose identity file names the save folder; the game waits at the
    // title.
    void WriteDataWithSaveDir(const std::string& saveDir) {
        std::filesystem::remove_all(m_gameDir);
        std::filesystem::create_directories(m_gameDir);
        WriteData({.iniText = "[general]\r\n", .logoConf = true, .saveDir = saveDir});
    }
    // A fresh data folder, and no save folder yet; the game waits at the title.
    void WriteFreshTitleData() {
        std::filesystem::remove_all(m_root + "/data");
        std::filesystem::remove_all(m_gameDir);
        std::filesystem::create_directories(m_gameDir);
        WriteData({.iniText = "[general]\r\n", .logoConf = true});
    }
    // The save folder's file `name` is a whole system data file.
    void ExpectWholeSystemData(const std::string& name) const {
        SCOPED_TRACE(name);
        const std::string text = ReadText(SaveFolder() + "/" + name);
        SystemDataImage image;
        EXPECT_EQ(DecodeSystemData(std::vector<uint8_t>(text.begin(), text.end()), "VARENTIOEX",
                                   "RETAIN", image),
                  SystemDataStatus::Ok);
    }
    // Nothing of a write cut short is left in the save folder or beside the program.
    void ExpectNoTemporaryFiles() const {
        for (const std::string& folder : {SaveFolder(), m_gameDir})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_FALSE(platform::IsStagedFileName(entry.path().filename().string()))
                    << entry.path();
    }
    // The next start comes to the title with nothing of a cut write left, and ends as asked
    // leaving none either.
    void ExpectTheNextStartAtTheTitleWithNoTemporaryFile() {
        const pid_t pid = Start();
        ASSERT_GT(pid, 0);
        WaitUntilSettled(pid);
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the game did not wait at the title";
        ExpectNoTemporaryFiles();
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(Wait(pid), 0) << Stderr();
        ExpectNoTemporaryFiles();
    }
    // A box as the program prints it without a display (UTF-8).
    static std::string Box(const char* caption, const char* text) {
        return "[" + platform::Cp932ToUtf8(caption) + "] " + platform::Cp932ToUtf8(text) + "\n";
    }
    // The same with a host path (UTF-8) between two parts of the text.
    static std::string Box(const char* caption, const char* before, const std::string& hostPath,
                           const char* after) {
        return "[" + platform::Cp932ToUtf8(caption) + "] " + platform::Cp932ToUtf8(before) +
               hostPath + platform::Cp932ToUtf8(after) + "\n";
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
    ASSERT_EQ(kill(pid, SIGTERM), 0);  // a request to end from outside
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

TEST_F(ProgramTest, TerminationSignalsEndThroughTheExitStageWithoutTheQuestion) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        // With a logo.conf that shows nothing: the game goes to the title and waits there.
        WriteFreshTitleData();
        pid_t pid = Start();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForSystemData());
        // Written again only by the exit step.
        std::filesystem::remove(SaveFolder() + "/system.dat");
        platform::Sleep(500);
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the game did not wait at the title";
        ASSERT_EQ(kill(pid, sig), 0);
        EXPECT_EQ(Wait(pid), 0) << Stderr();

        const std::string err = Stderr();
        // The exit question (this data folder has no query pictures: the plain box) never came.
        EXPECT_EQ(err.find(Box("確認"_sj, "よろしいですか？"_sj)), std::string::npos) << err;
        // The farewell voice was asked for and the system data saved.
        EXPECT_NE(err.find(platform::Cp932ToUtf8("音声が開けません"_sj)), std::string::npos) << err;
        EXPECT_TRUE(std::filesystem::exists(SaveFolder() + "/system.dat"));
    }
}

// Started by its path from elsewhere (a terminal in the home folder, a link in ~/bin), the game
// starts as from its own folder; a folder that holds a data.fpk of its own is still the one read.
TEST_F(ProgramTest, StartedByItsPathFromAFolderWithoutDataItStartsFromItsOwn) {
    WriteData({.iniText = "[general]\r\n", .logoConf = true});
    InstallProgram();
    std::filesystem::create_directories(m_root + "/home/bin");
    std::filesystem::create_symlink(m_gameDir + "/varentioEx", m_root + "/home/bin/varentioEx");
    for (const std::string& program :
         {m_gameDir + "/varentioEx", m_root + "/home/bin/varentioEx"}) {
        SCOPED_TRACE(program);
        std::filesystem::remove_all(m_root + "/data");
        const pid_t pid = StartIn(m_root + "/home", program);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(WaitForSystemData()) << Stderr();
        kill(pid, SIGTERM);
        EXPECT_EQ(Wait(pid), 0) << Stderr();
    }

    // Data of another form in the folder it is started from: those are read, and refused.
    const std::string other = m_root + "/other";
    std::filesystem::create_directories(other);
    ASSERT_TRUE(tools::WriteStartupData(other, {.identity = false}));
    const pid_t pid = StartIn(other, m_gameDir + "/varentioEx");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 255);
    const std::string noIdentity =
        Box("システムエラー"_sj, "データ定義ファイルの読み込みが失敗しました"_sj);
    EXPECT_NE(Stderr().find(noIdentity), std::string::npos) << Stderr();
}

// Folder names a player's machine brings, as the game's folder, the home folder, the data and
// configuration folders and the runtime folder: the game plays, its files land in the very
// folders the host names, a crash report lands in the Documents folder, a box spells a path as
// the host does, and nothing is ever made under a name the host did not give.
TEST_F(ProgramTest, AnyFolderTheHostAllowsWorks) {
    const std::string dataFolder = m_gameDir;
    for (const HostName& host : HostNames()) {
        SCOPED_TRACE(host.label);
        const std::string folder = m_root + "/" + host.name;
        const std::string home = folder + "/home";
        m_gameDir = folder + "/jeu";
        for (const std::string& made : {m_gameDir, home + "/Documents", folder + "/run"})
            std::filesystem::create_directories(made);
        WriteData({.iniText = "[general]\r\n", .logoConf = true});

        // Started by its path from the home folder, with the home's own data and configuration
        // folders; a crash ends it.
        const std::string run = "XDG_RUNTIME_DIR=" + folder + "/run";
        pid_t pid = StartIn(home, m_gameDir + "/varentioEx",
                            {"HOME=" + home, "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", run});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForSystemData(home + "/.local/share/" + tools::kStartupSaveDir))
            << Stderr();
        EXPECT_TRUE(std::filesystem::exists(home + "/.config/varentioEx/Tessera.ini"));
        // The fault on the main thread once start-up is over: one that lands inside a library
        // load is not this test's matter.
        WaitUntilSettled(pid);
        ASSERT_EQ(syscall(SYS_tgkill, pid, pid, SIGSEGV), 0);
        EXPECT_EQ(Wait(pid), 0) << Stderr();
        EXPECT_TRUE(std::filesystem::is_regular_file(home + "/Documents/VARENTIOEXdump.txt"));

        // Started from within its folder, with data and configuration folders of that name.
        pid = Start({"HOME=" + home, "XDG_DATA_HOME=" + folder + "/data",
                     "XDG_CONFIG_HOME=" + folder + "/config", run});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForSystemData(folder + "/data/" + tools::kStartupSaveDir)) << Stderr();
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(Wait(pid), 0) << Stderr();
        EXPECT_NE(ReadText(folder + "/config/varentioEx/Tessera.ini").find("window="),
                  std::string::npos);

        // A lock in the runtime folder that no one can open is named as the host spells it.
        std::filesystem::remove(folder + "/run/VARENTIOEX.lock");
        ASSERT_TRUE(BoundSocket(folder + "/run/VARENTIOEX.lock").IsBound());
        pid = Start({"HOME=" + home, run});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid), 255);
        const std::string lock = m_root + "/" + host.Shown() + "/run/VARENTIOEX.lock";
        EXPECT_EQ(Stderr(),
                  "[" + platform::Cp932ToUtf8("システムエラー"_sj) + "] " +
                      platform::Cp932ToUtf8("多重起動の確認用ファイルが開けません"_sj) + "\n" +
                      lock + "\n" +
                      platform::Cp932ToUtf8("このファイルを削除してから起動してください"_sj) +
                      "\n");
    }
    m_gameDir = dataFolder;
    // Nothing was made under a name the host did not give ('?' for a letter CP932 lacks).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root))
        EXPECT_EQ(entry.path().filename().string().find('?'), std::string::npos) << entry.path();
}

// A fault while the faulting thread holds the allocator's lock, as one inside a damaged heap
// does: the game ends at once all the same, its report in the Documents folder and the box
// shown, and the next start comes to the title.
TEST_F(ProgramTest, AFaultWithTheAllocatorLockedEndsTheGameAndTheNextStartPlays) {
#ifdef VX_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer's allocator lives in the program itself: a preloaded one "
                    "is never called";
#else
    WriteData({.iniText = "[general]\r\n", .logoConf = true});
    pid_t pid = Start({std::string("LD_PRELOAD=") + VX_LOCKING_ALLOCATOR});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForSystemData()) << Stderr();
    WaitUntilSettled(pid);
    // The next allocation faults with the lock held.
    ASSERT_EQ(kill(pid, SIGUSR1), 0);
    EXPECT_EQ(Wait(pid), 0) << Stderr();
    const std::string report = ReadText(m_root + "/home/Documents/VARENTIOEXdump.txt");
    EXPECT_NE(report.find("Stack Dump\r\n"), std::string::npos) << report;
    EXPECT_NE(Stderr().find(Box("例外処理"_sj,
                                "異常エラーが発生しましたので「varentioEx」は終了します\n\n異常"
                                "終了の情報はマイドキュメント内「VARENTIOEXdump.txt」に出力されて"
                                "いますので、サポートに問い合わせる場合は、メールに添付してくださ"
                                "い"_sj)),
              std::string::npos)
        << Stderr();

    std::filesystem::remove(SaveFolder() + "/system.dat");
    pid = Start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForSystemData()) << Stderr();
    WaitUntilSettled(pid);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the game did not wait at the title";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(Wait(pid), 0) << Stderr();
#endif
}

// A termination request while the main thread is held inside its save of the system data (a
// disk slow to answer) longer than the main loop's patience: the last words wait for that save to
// end and then write, by the save folder's full path, never beside it.
TEST_F(ProgramTest, LastWordsWaitForASaveOfTheMainThreadAndWriteInTheSaveFolder) {
    WriteData({.iniText = "[general]\r\n", .logoConf = true});
    const std::string mark = m_root + "/renaming";
    // Start-up's save of the system data takes seconds longer than the watch waits.
    const pid_t pid =
        Start({std::string("LD_PRELOAD=") + VX_SLOW_FILE_CALLS, "VX_SLOW_CALL=rename",
               "VX_SLOW_TARGET=system.dat", "VX_SLOW_MS=6000", "VX_SLOW_MARK=" + mark});
    ASSERT_GT(pid, 0);
    const uint32_t start = platform::timeGetTime();
    while (!std::filesystem::exists(mark) && platform::timeGetTime() - start < kTimeoutMs)
        platform::Sleep(20);
    ASSERT_TRUE(std::filesystem::exists(mark)) << "the save never reached system.dat\n" << Stderr();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(Wait(pid), 0) << Stderr();

    EXPECT_EQ(Stderr().find(platform::Cp932ToUtf8("SystemDataの書き出しに失敗しました"_sj)),
              std::string::npos)
        << Stderr();
    EXPECT_FALSE(std::filesystem::exists(m_gameDir + "/system.dat"));
    // Both saves whole, one after the other: start-up's is now the first backup.
    ExpectWholeSystemData("system.dat");
    ExpectWholeSystemData("system.da0");
    ExpectNoTemporaryFiles();
}

// The README's bound: whatever holds it, the game ends 11 seconds after a request to end. The
// checks below give it two more, for a machine that is busy.
constexpr auto kEndBound = std::chrono::seconds(11 + 2);

// A disk that holds every write of the system data for good: a termination signal still ends
// the game within the bound, whether the write held is start-up's save (the last words wait for
// it, then give up) or the exit's own. system.dat stays whole, and the next start removes what
// the cut write left.
TEST_F(ProgramTest, ADiskThatHoldsTheSystemDataEndsTheGameWithinTheBound) {
    struct Case {
        const char* held;
        const char* after;  // the writes of system.dat that go through first
    };
    for (const Case c : {Case{"start-up's save", "0"}, Case{"the exit's save", "1"}}) {
        SCOPED_TRACE(c.held);
        WriteFreshTitleData();
        // A first run leaves the player's system data.
        pid_t pid = Start();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForSystemData()) << Stderr();
        WaitUntilSettled(pid);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        ASSERT_EQ(Wait(pid), 0) << Stderr();

        const std::string mark = m_root + "/writing";
        std::filesystem::remove(mark);
        pid = Start({std::string("LD_PRELOAD=") + VX_SLOW_FILE_CALLS, "VX_SLOW_CALL=write",
                     "VX_SLOW_TARGET=system.dat", "VX_SLOW_MS=forever", "VX_SLOW_EVERY=1",
                     std::string("VX_SLOW_AFTER=") + c.after, "VX_SLOW_MARK=" + mark});
        ASSERT_GT(pid, 0);
        // Start-up's save held, or gone through and the game waiting at the title.
        if (std::string(c.after) == "0") {
            const uint32_t start = platform::timeGetTime();
            while (!std::filesystem::exists(mark) && platform::timeGetTime() - start < kTimeoutMs)
                platform::Sleep(20);
            ASSERT_TRUE(std::filesystem::exists(mark)) << "no write of system.dat\n" << Stderr();
        } else {
            WaitUntilSettled(pid);
        }
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(Wait(pid), 0) << Stderr();
        EXPECT_LE(std::chrono::steady_clock::now() - asked, kEndBound);

        ExpectWholeSystemData("system.dat");

        ASSERT_NO_FATAL_FAILURE(ExpectTheNextStartAtTheTitleWithNoTemporaryFile());
    }
}

// A disk that answers no more: every write, flush, rename, link and removal of system.dat and of
// its temporary file never returns, from the moment the game waits at its title. A termination
// signal ends the game within the bound all the same (the end removes nothing on that disk), it
// says on standard error what it gave up, system.dat is whole, and the next start removes the
// temporary file the cut save left.
TEST_F(ProgramTest, ADiskThatAnswersNoMoreEndsTheGameWithinTheBoundAndSaysWhatItGaveUp) {
    WriteFreshTitleData();
    pid_t pid = Start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForSystemData()) << Stderr();
    WaitUntilSettled(pid);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(Wait(pid), 0) << Stderr();

    const std::string arm = m_root + "/dead";
    const std::string mark = m_root + "/held";
    pid = Start({std::string("LD_PRELOAD=") + VX_SLOW_FILE_CALLS,
                 "VX_SLOW_CALL=write,fsync,rename,link,unlink", "VX_SLOW_TARGET=*system.dat*",
                 "VX_SLOW_MS=forever", "VX_SLOW_EVERY=1", "VX_SLOW_ARM=" + arm,
                 "VX_SLOW_MARK=" + mark});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForSystemData()) << Stderr();
    WaitUntilSettled(pid);
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the game did not wait at the title";
    std::ofstream{arm};
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(Wait(pid), 0) << Stderr();
    EXPECT_LE(std::chrono::steady_clock::now() - asked, kEndBound);
    EXPECT_TRUE(std::filesystem::exists(mark)) << "the save never reached the dead disk";
    EXPECT_NE(Stderr().find("The save on the way out did not end in time and was given up: " +
                            SaveFolder() + "/system.dat is kept as it was.\n"),
              std::string::npos)
        << Stderr();
    ExpectWholeSystemData("system.dat");

    ASSERT_NO_FATAL_FAILURE(ExpectTheNextStartAtTheTitleWithNoTemporaryFile());
}

// The thread of the process `pid` named `name`, waited for with a limit; 0 when none comes.
pid_t ThreadOf(pid_t pid, const std::string& name) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const uint32_t start = platform::timeGetTime();
    while (platform::timeGetTime() - start < 20000) {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream in(task.path() / "comm");
            std::string comm;
            if (std::getline(in, comm) && comm == name) return std::stoi(task.path().filename());
        }
        platform::Sleep(20);
    }
    return 0;
}

// The watch that holds the way out to its bounds crashes itself, and its report's open never
// returns (a disk that holds the file): nothing of the program counts the bounds any more, and
// the game still ends within the last one, whether the crash came before the request or after it
// (the game then held on its way out). The report given up is told, and leaves no file.
TEST_F(ProgramTest, ACrashOfTheWatchItselfStillEndsTheGameWithinTheBound) {
    const std::string report = m_root + "/home/Documents/VARENTIOEXdump.txt";
    const std::string arm = m_root + "/dead";
    const std::string mark = m_root + "/held";
    const struct {
        const char* order;
        const char* target;  // the files whose opens never return once armed
        bool requestFirst;
    } cases[] = {
        {"the crash, then a request", "VX_SLOW_TARGET=*VARENTIOEXdump.txt*", false},
        // Every name with a dot: the mark's has none.
        {"a request, then the crash", "VX_SLOW_TARGET=*.*", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        WriteFreshTitleData();
        std::filesystem::remove(arm);
        std::filesystem::remove(mark);
        std::filesystem::remove(report);
        const pid_t pid = Start({std::string("LD_PRELOAD=") + VX_SLOW_FILE_CALLS,
                                 "VX_SLOW_CALL=open", c.target, "VX_SLOW_MS=forever",
                                 "VX_SLOW_EVERY=1", "VX_SLOW_ARM=" + arm, "VX_SLOW_MARK=" + mark});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForSystemData()) << Stderr();
        WaitUntilSettled(pid);
        const pid_t watch = ThreadOf(pid, "vx-end-watch");
        ASSERT_NE(watch, 0) << "no thread of the watch";
        std::ofstream{arm};
        const auto asked = std::chrono::steady_clock::now();
        if (c.requestFirst) {
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        }
        ASSERT_EQ(syscall(SYS_tgkill, pid, watch, SIGSEGV), 0);
        const uint32_t start = platform::timeGetTime();
        while (!std::filesystem::exists(mark) && platform::timeGetTime() - start < kTimeoutMs)
            platform::Sleep(20);
        ASSERT_TRUE(std::filesystem::exists(mark)) << "nothing was held\n" << Stderr();
        if (!c.requestFirst) {
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        }
        EXPECT_EQ(Wait(pid), 0) << Stderr();
        EXPECT_LE(std::chrono::steady_clock::now() - asked, kEndBound);
        EXPECT_NE(Stderr().find("The crash report did not end in time and was given up: " + report +
                                " is kept as it was.\n"),
                  std::string::npos)
            << Stderr();
        EXPECT_FALSE(std::filesystem::exists(report));
    }
}

// A crash report the disk holds, the open of its file or its writes, once the game is asked to
// end (after the crash or before it): the game ends within the bound all the same, says that it
// gave the report up, and leaves no report file, empty or cut.
TEST_F(ProgramTest, ACrashReportTheDiskHoldsIsGivenUpWithinTheBoundOnceAskedToEnd) {
    const std::string report = m_root + "/home/Documents/VARENTIOEXdump.txt";
    const std::string mark = m_root + "/reporting";
    const struct {
        const char* held;
        bool requestFirst;
        const char* told;  // after the report's name
    } cases[] = {
        {"open", false, " is kept as it was.\n"},
        {"write", true, " is not made.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        WriteData({.iniText = "[general]\r\n", .logoConf = true});
        std::filesystem::remove(mark);
        const pid_t pid =
            Start({std::string("LD_PRELOAD=") + VX_SLOW_FILE_CALLS,
                   std::string("VX_SLOW_CALL=") + c.held, "VX_SLOW_TARGET=*VARENTIOEXdump.txt*",
                   "VX_SLOW_MS=forever", "VX_SLOW_EVERY=1", "VX_SLOW_MARK=" + mark});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForSystemData()) << Stderr();
        WaitUntilSettled(pid);
        auto asked = std::chrono::steady_clock::now();
        if (c.requestFirst) {
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        }
        ASSERT_EQ(syscall(SYS_tgkill, pid, pid, SIGSEGV), 0);
        const uint32_t start = platform::timeGetTime();
        while (!std::filesystem::exists(mark) && platform::timeGetTime() - start < kTimeoutMs)
            platform::Sleep(20);
        ASSERT_TRUE(std::filesystem::exists(mark)) << "the report was never held\n" << Stderr();
        if (!c.requestFirst) {
            asked = std::chrono::steady_clock::now();
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        }
        EXPECT_EQ(Wait(pid), 0) << Stderr();
        EXPECT_LE(std::chrono::steady_clock::now() - asked, kEndBound);
        EXPECT_NE(Stderr().find("The crash report did not end in time and was given up: " + report +
                                c.told),
                  std::string::npos)
            << Stderr();
        EXPECT_FALSE(std::filesystem::exists(report));
    }
}

// Ten backups, and every rename of system.da* slow (1 s, or 0.5 s), so that a termination request
// gives up the exit's save at its bound in the middle of the backups' rotation: system.dat stays
// as it was, no backup is missing between two others, each is where it was or one name on, in
// their order, only the oldest may be gone, and the next start removes what the cut left.
TEST_F(ProgramTest, ASaveCutAtItsBoundCostsNoBackup) {
    for (const char* ms : {"1000", "500"}) {
        SCOPED_TRACE(std::string(ms) + " ms a rename");
        WriteFreshTitleData();
        pid_t pid = Start();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForSystemData()) << Stderr();
        WaitUntilSettled(pid);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        ASSERT_EQ(Wait(pid), 0) << Stderr();
        // Ten backups of the player's, each of its own.
        const std::string text = ReadText(SaveFolder() + "/system.dat");
        SystemDataImage image;
        ASSERT_EQ(DecodeSystemData(std::vector<uint8_t>(text.begin(), text.end()), "VARENTIOEX",
                                   "RETAIN", image),
                  SystemDataStatus::Ok);
        for (int n = 0; n < 10; ++n) {
            image.header.saveLoadPage = n;
            const std::vector<uint8_t> backup = EncodeSystemData(image, 1000 + n);
            std::ofstream(SaveFolder() + "/system.da" + std::to_string(n), std::ios::binary)
                .write(reinterpret_cast<const char*>(backup.data()),
                       static_cast<std::streamsize>(backup.size()));
        }

        // Start-up's renames of system.da* go through at once; the exit's are slowed.
        const std::string arm = m_root + "/arm";
        const std::string mark = m_root + "/renaming";
        std::filesystem::remove(arm);
        std::filesystem::remove(mark);
        pid = Start({std::string("LD_PRELOAD=") + VX_SLOW_FILE_CALLS, "VX_SLOW_CALL=rename",
                     "VX_SLOW_TARGET=system.da*", std::string("VX_SLOW_MS=") + ms,
                     "VX_SLOW_EVERY=1", "VX_SLOW_ARM=" + arm, "VX_SLOW_MARK=" + mark});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForSystemData()) << Stderr();
        WaitUntilSettled(pid);
        ASSERT_FALSE(std::filesystem::exists(mark)) << "start-up's save was held";
        auto files = [&] {
            std::vector<std::vector<uint8_t>> backups;
            for (int n = 0; n < 10; ++n) {
                const std::string backup =
                    ReadText(SaveFolder() + "/system.da" + std::to_string(n));
                backups.emplace_back(backup.begin(), backup.end());
            }
            return backups;
        };
        const std::vector<std::vector<uint8_t>> before = files();
        const std::string current = ReadText(SaveFolder() + "/system.dat");

        std::ofstream{arm};
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(Wait(pid), 0) << Stderr();
        EXPECT_LE(std::chrono::steady_clock::now() - asked, kEndBound);
        EXPECT_TRUE(std::filesystem::exists(mark)) << "the exit's save renamed no backup";
        EXPECT_EQ(ReadText(SaveFolder() + "/system.dat"), current) << "the save was not cut";
        const std::vector<std::vector<uint8_t>> after = files();
        EXPECT_NE(after, before) << "the rotation was cut before it began";
        ExpectBackupsMovedOnInOrder(std::vector<uint8_t>(current.begin(), current.end()), before,
                                    after, false);

        ASSERT_NO_FATAL_FAILURE(ExpectTheNextStartAtTheTitleWithNoTemporaryFile());
    }
}

// A kill while the copy of Tessera.ini in the configuration folder is written (its write held
// for good): the next start removes what the kill left there, and nothing of the player's in
// the Documents folder or on the desktop, where it looks too, however close their names come.
TEST_F(ProgramTest, AKillDuringTheIniCopysWriteLeavesNothingForTheNextStart) {
    WriteFreshTitleData();
    const std::string config = m_root + "/config/varentioEx";
    const std::vector<std::string> players = {m_root + "/home/Documents/notes.txt",
                                              m_root + "/home/Documents/.notes.txt.vxtmp-ABC12",
                                              m_root + "/home/Documents/photo.png.vxtmp-ABC123",
                                              m_root + "/home/Desktop/.photo.png.vxtmp-ABC123.bak"};
    for (const std::string& path : players) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "the player's";
    }
    auto staged = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(config))
            count += platform::IsStagedFileName(entry.path().filename().string());
        return count;
    };

    const std::string mark = m_root + "/writing";
    pid_t pid = Start({std::string("LD_PRELOAD=") + VX_SLOW_FILE_CALLS, "VX_SLOW_CALL=write",
                       "VX_SLOW_TARGET=Tessera.ini", "VX_SLOW_MS=forever", "VX_SLOW_MARK=" + mark});
    ASSERT_GT(pid, 0);
    const uint32_t start = platform::timeGetTime();
    while (!std::filesystem::exists(mark) && platform::timeGetTime() - start < kTimeoutMs)
        platform::Sleep(20);
    ASSERT_TRUE(std::filesystem::exists(mark)) << "no write of Tessera.ini\n" << Stderr();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(Wait(pid), -1);
    ASSERT_EQ(staged(), 1);

    pid = Start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForSystemData()) << Stderr();
    WaitUntilSettled(pid);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(Wait(pid), 0) << Stderr();
    EXPECT_EQ(staged(), 0);
    EXPECT_NE(IniText().find("window="), std::string::npos) << IniText();
    for (const std::string& path : players) EXPECT_EQ(ReadText(path), "the player's") << path;
}

// A SAVEDIR that leaves the user's data folder ends start-up as a bad identity file does,
// before any folder is made: nothing appears outside, and nothing inside either.
TEST_F(ProgramTest, ASaveDirOutsideTheDataFolderEndsStartUpBeforeAnyFolderIsMade) {
    constexpr auto& kRefused = "DDF Error: SAVEDIRが不正です "_sj;
    const std::string user = m_root + "/data/user";  // two levels below the scratch folder
    for (const std::string& saveDir :
         {std::string("..\\..\\escaped"), std::string("../../escaped"),
          std::string("Game\\..\\..\\..\\escaped"), std::string("\\..\\..\\escaped")}) {
        SCOPED_TRACE(saveDir);
        WriteDataWithSaveDir(saveDir);
        pid_t pid = Start({"XDG_DATA_HOME=" + user});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid), 255) << Stderr();
        const std::string expected =
            Box("システムエラー"_sj, (std::string(kRefused) + saveDir).c_str()) +
            Box("システムエラー"_sj, "データ定義ファイルの読み込みが失敗しました"_sj);
        EXPECT_EQ(Stderr(), expected);
        EXPECT_FALSE(std::filesystem::exists(m_root + "/escaped"));
        EXPECT_TRUE(std::filesystem::is_empty(m_root + "/data"));
    }
}

// A SAVEDIR that starts with a separator, or looks like a path from the root, names a folder
// below the user's data folder: the game starts and keeps its system data there.
TEST_F(ProgramTest, ASaveDirWithALeadingSeparatorStartsTheGameInsideTheDataFolder) {
    const std::string user = m_root + "/data/user";
    std::string fromRoot = m_root + "/escaped";
    std::replace(fromRoot.begin(), fromRoot.end(), '/', '\\');
    const struct {
        std::string saveDir;
        std::string folder;  // below the user's data folder
    } cases[] = {
        {"\\Maker\\Game", "Maker/Game"},
        {"/Maker/Game", "Maker/Game"},
        {fromRoot, m_root.substr(1) + "/escaped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saveDir);
        std::filesystem::remove_all(m_root + "/data");
        WriteDataWithSaveDir(c.saveDir);
        pid_t pid = Start({"XDG_DATA_HOME=" + user});
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(WaitForSystemData(user + "/" + c.folder));
        kill(pid, SIGTERM);
        EXPECT_EQ(Wait(pid), 0) << Stderr();
        EXPECT_FALSE(std::filesystem::exists(m_root + "/escaped"));
    }
}

// One program per save folder: a second one on the same data folder is refused as a second
// instance is, whatever runtime folder it has; another data folder is another player's.
TEST_F(ProgramTest, OneProgramPerSaveFolderWhateverItsRuntimeFolder) {
    const std::string secondInstance = Box(
        "多重起動エラー"_sj, "VARENTIOEX\nは既に実行されています\n複数起動することはできません"_sj);
    struct Case {
        const char* name;
        const char* dataFolder;  // of the second program
        int secondStatus;        // -1: it runs (until it is asked to end)
    };
    const Case cases[] = {
        {"same data folder", "/data", 255},
        {"another data folder", "/data2", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_gameDir);
        std::filesystem::create_directories(m_gameDir);
        // With a logo.conf that shows nothing: the game goes to the title and waits there.
        WriteData({.iniText = "[general]\r\n", .logoConf = true});
        std::filesystem::create_directories(m_root + "/run2");
        const pid_t first = Start();
        ASSERT_GT(first, 0);
        ASSERT_TRUE(WaitForSystemData());
        const pid_t second =
            Start({"XDG_RUNTIME_DIR=" + m_root + "/run2", "XDG_DATA_HOME=" + m_root + c.dataFolder},
                  "stderr2.txt");
        ASSERT_GT(second, 0);
        if (c.secondStatus < 0) {
            const std::string other = m_root + c.dataFolder + "/" + tools::kStartupSaveDir;
            const uint32_t start = platform::timeGetTime();
            while (!std::filesystem::exists(other + "/system.dat") &&
                   platform::timeGetTime() - start < kTimeoutMs)
                platform::Sleep(20);
            EXPECT_TRUE(std::filesystem::exists(other + "/system.dat"));
            EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << Stderr("stderr2.txt");
            ASSERT_EQ(kill(second, SIGTERM), 0);
            EXPECT_EQ(Wait(second), 0) << Stderr("stderr2.txt");
            EXPECT_EQ(Stderr("stderr2.txt").find(secondInstance), std::string::npos);
        } else {
            EXPECT_EQ(Wait(second), c.secondStatus) << Stderr("stderr2.txt");
            const std::string err = Stderr("stderr2.txt");
            ASSERT_GE(err.size(), secondInstance.size()) << err;
            EXPECT_EQ(err.substr(err.size() - secondInstance.size()), secondInstance);
        }
        // The first plays on, untouched.
        EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << Stderr();
        ASSERT_EQ(kill(first, SIGTERM), 0);
        EXPECT_EQ(Wait(first), 0) << Stderr();
        EXPECT_EQ(Stderr().find(secondInstance), std::string::npos);
    }
}

// A lock file left in the runtime folder that the player may not write (left by a run as another
// user, or read-only), or a folder in its place, still locks: the game starts, and a second one
// is refused as ever.
TEST_F(ProgramTest, ALockFileThePlayerCannotWriteStillLetsOneProgramIn) {
    const std::string secondInstance = Box(
        "多重起動エラー"_sj, "VARENTIOEX\nは既に実行されています\n複数起動することはできません"_sj);
    const std::string lock = m_root + "/run/VARENTIOEX.lock";
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a lock file of mode 0400");
        std::filesystem::remove_all(m_gameDir);
        std::filesystem::remove_all(m_root + "/data");
        std::filesystem::remove_all(lock);
        std::filesystem::create_directories(m_gameDir);
        WriteData({.iniText = "[general]\r\n", .logoConf = true});
        if (folder) {
            std::filesystem::create_directory(lock);
        } else {
            std::ofstream{lock};
            std::filesystem::permissions(lock, std::filesystem::perms::owner_read);
        }
        const pid_t first = Start();
        ASSERT_GT(first, 0);
        ASSERT_TRUE(WaitForSystemData()) << Stderr();
        // Another save folder: only the lock in the runtime folder can keep it out.
        const pid_t second = Start({"XDG_DATA_HOME=" + m_root + "/data2"}, "stderr2.txt");
        ASSERT_GT(second, 0);
        EXPECT_EQ(Wait(second), 255) << Stderr("stderr2.txt");
        EXPECT_EQ(Stderr("stderr2.txt"), secondInstance);
        ASSERT_EQ(kill(first, SIGTERM), 0);
        EXPECT_EQ(Wait(first), 0) << Stderr();
    }
}

// A runtime folder that is there but that the player may not enter (another user's, kept by su):
// nothing in it can be seen, so the box says that the lock file cannot be made, and asks for no
// removal, even where its owner has left a lock file in it.
TEST_F(ProgramTest, ARuntimeFolderThePlayerMayNotEnterIsNoFileToRemove) {
    WriteData({.iniText = "[general]\r\n"});
    const std::string runtime = m_root + "/run-closed";
    std::filesystem::create_directories(runtime);
    std::ofstream{runtime + "/VARENTIOEX.lock"};
    // Mode 0600 keeps out its owner as it keeps out everyone else but root.
    std::filesystem::permissions(
        runtime, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::permissions(m_root, std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    m_asAnotherUser = true;
    const pid_t pid = Start({"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_GT(pid, 0);
    const int status = Wait(pid);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    EXPECT_EQ(status, 255) << Stderr();
    EXPECT_EQ(Stderr(), Box("システムエラー"_sj, "多重起動の確認用ファイルが作成できません\n"_sj,
                            runtime + "/VARENTIOEX.lock", ""));
}

// A save folder where the lock cannot be made (as in a read-only one) does not keep the game
// from starting.
TEST_F(ProgramTest, ASaveFolderWithoutRoomForTheLockStillPlays) {
    WriteData({.iniText = "[general]\r\n", .logoConf = true});
    // A socket in the lock file's place: no one, root included, can open it as the lock.
    std::filesystem::create_directories(SaveFolder());
    ASSERT_TRUE(BoundSocket(SaveFolder() + "/VARENTIOEX.lock").IsBound());
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForSystemData());
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << Stderr();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(Wait(pid), 0) << Stderr();
}

TEST_F(ProgramTest, EachStartUpFailureShowsItsBoxAndEndsWithoutTheExitStep) {
    // A runtime folder whose name CP932 cannot spell: "run-é".
    const std::string runE = m_root + "/run-\xC3\xA9";
    const std::string lockInRunE = runE + "/VARENTIOEX.lock";
    struct Case {
        const char* name;
        bool tools::StartupDataOptions::*missing;  // the part of the data left out, if any
        bool secondInstance;
        bool beforeSystemData;           // fails before the system data is first written
        std::vector<std::string> boxes;  // the last boxes printed, in order
        std::vector<std::string> env = {};
        // Spoils the data folder after it was written.
        std::function<void(const std::string& folder)> damage = {};
    };
    const std::string noIdentity =
        Box("システムエラー"_sj, "データ定義ファイルの読み込みが失敗しました"_sj);
    const std::vector<std::string> noMessageWindow =
        Strings(Box("システムエラー"_sj, "メッセージウィンドウが初期化できません"_sj),
                Box("システムエラー"_sj, "グラフィックの初期化が失敗しました"_sj));
    // The archive of the message-window picture, its bytes changed by `spoil`.
    auto spoilChip = [](std::function<void(std::vector<char>&)> spoil) {
        return [spoil](const std::string& folder) {
            const std::string path = folder + "/chip.fpk";
            std::ifstream in(path, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
            in.close();
            spoil(bytes);
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        };
    };
    const std::vector<Case> cases = {
        {"no data.fpk", &tools::StartupDataOptions::dataArchive, false, true, {noIdentity}},
        {"no id.ddf", &tools::StartupDataOptions::identity, false, true, {noIdentity}},
        {"no tables",
         &tools::StartupDataOptions::tables,
         false,
         false,
         {Box("システムエラー"_sj, "ファイルテーブルが読み込めませんでした"_sj)}},
        {"no message window picture", &tools::StartupDataOptions::messageChip, false, false,
         noMessageWindow},
        {"zeroed chip.fpk",
         nullptr,
         false,
         false,
         noMessageWindow,
         {},
         spoilChip([](std::vector<char>& bytes) { std::fill(bytes.begin(), bytes.end(), 0); })},
        {"halved chip.fpk",
         nullptr,
         false,
         false,
         noMessageWindow,
         {},
         spoilChip([](std::vector<char>& bytes) { bytes.resize(bytes.size() / 2); })},
        {"garbage chip.fpk",
         nullptr,
         false,
         false,
         noMessageWindow,
         {},
         spoilChip([](std::vector<char>& bytes) {
             uint32_t seed = 12345;
             for (char& b : bytes) b = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
         })},
        {"damaged MesChip.kg",
         nullptr,
         false,
         false,
         noMessageWindow,
         {},
         [](const std::string& folder) {
             // A picture that claims its size and breaks off after the first bytes.
             std::vector<uint8_t> rgba(64 * 64 * 4, 0x80);
             std::vector<uint8_t> picture = tools::EncodeKg(64, 64, rgba);
             picture.resize(picture.size() / 4);
             tools::FpkWriter chip;
             chip.Add("MesChip.kg", std::span<const uint8_t>(picture));
             chip.WriteTo(folder + "/chip.fpk");
         }},
        {"no sound device",
         nullptr,
         false,
         false,
         {Box("システムエラー"_sj, "サウンドの初期化が失敗しました"_sj)},
         {"SDL_AUDIODRIVER=bogus"}},
        // No desktop and no driver named: not a game running unseen on SDL's stand-in screen.
        {"no display",
         nullptr,
         false,
         false,
         {Box("システムエラー"_sj, "メインウィンドウが作成できませんでした"_sj)},
         {"SDL_VIDEODRIVER="}},
        {"second instance",
         nullptr,
         true,
         true,
         {Box("多重起動エラー"_sj,
              "VARENTIOEX\nは既に実行されています\n複数起動することはできません"_sj)}},
        // A lock in the runtime folder that no one can open (left by another program, say), in a
        // folder whose name CP932 cannot spell: the box names it as the host does.
        {"a lock that cannot be opened",
         nullptr,
         false,
         true,
         {Box("システムエラー"_sj, "多重起動の確認用ファイルが開けません\n"_sj, lockInRunE,
              "\nこのファイルを削除してから起動してください"_sj)},
         {"XDG_RUNTIME_DIR=" + runE},
         [&](const std::string&) {
             std::filesystem::create_directories(runE);
             std::filesystem::remove(lockInRunE);
             ASSERT_TRUE(BoundSocket(lockInRunE).IsBound());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_gameDir);
        std::filesystem::create_directories(m_gameDir);
        // What an earlier case's run wrote goes too.
        std::filesystem::remove(m_root + "/config/varentioEx/Tessera.ini");
        tools::StartupDataOptions data;
        if (c.missing) data.*c.missing = false;
        data.iniText = "[general]\r\n";
        WriteData(data);
        if (c.damage) c.damage(m_gameDir);
        std::unique_ptr<platform::InstanceLock> first;
        if (c.secondInstance) {
            bool exists = true;
            first =
                platform::InstanceLock::CreateAt(platform::InstanceLockPath("VARENTIOEX"), &exists);
            ASSERT_NE(first, nullptr);
            ASSERT_FALSE(exists);
        }
        pid_t pid = Start(c.env);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid), 255) << Stderr();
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
