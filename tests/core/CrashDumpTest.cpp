#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "CoreFixture.h"
#include "SpecialFiles.h"
#include "core/CrashDump.h"
#include "engine/Cp932Literal.h"
#include "platform/AddressSanitizer.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace {

// The display name the identity file gives in these tests.
constexpr auto& kDisplayName = "テスト"_sj;

class CrashDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vxcrashXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_root = name;
        // A home whose name CP932 cannot spell (é, an emoji, a backslash): every folder the
        // report may go to is below it.
        m_home = m_root + "/jos\xC3\xA9 \xF0\x9F\x8E\xAE\\x";
        std::filesystem::create_directories(m_home + "/config");
        std::filesystem::create_directories(m_home + "/work");
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // Runs `crash` in a child with the temporary home, its standard error `errFd` (by default
    // the file stderr.txt); returns its exit status, 128 + the signal that ended it, or -1 when
    // it had to be stopped.
    // The game's display name is set as the identity file gives it, unless `displayName` is null
    // (a crash before the file is read).
    int RunChild(void (*crash)(), int errFd = -1, const char* displayName = kDisplayName) {
        pid_t pid = proc::Fork();
        if (pid == 0) {
            setenv("HOME", m_home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (m_home + "/config").c_str(), 1);
            if (chdir((m_home + "/work").c_str()) != 0) _exit(3);
            // Without a program of its own to show the box, a test's child gives its text to
            // standard error.
            if (errFd < 0) errFd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errFd, STDERR_FILENO);
            InstallCrashReport();
            if (displayName) SetCrashReportDisplayName(displayName);
            crash();
            _exit(2);
        }
        // A child that hangs is ended after a minute, however busy the machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // What the last child's box said.
    std::string Box() { return Read(m_home + "/work/stderr.txt"); }
    static std::string Caption() { return "[" + platform::Cp932ToUtf8("例外処理"_sj) + "] "; }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }

    std::string m_root;
    std::string m_home;
};

void WriteToReadOnlyPage() {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

// An exception escaping a thread's function ends the program through std::terminate.
void ThrowUncaught() {
    std::thread t([] { throw std::runtime_error("escaped"); });
    t.join();
}

// Unbounded recursion: the thread's stack runs out, and only an alternate stack of that
// thread's own lets the handler run.
volatile int g_stopDepth = -1;  // never reached

int Recurse(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth == g_stopDepth) return 0;
    return Recurse(depth + 1) + frame[0];
}

void OverflowWorkerStack() {
    platform::Thread worker;
    worker.Start([] { Recurse(0); });
    worker.Wait(platform::INFINITE);
}

// The loader holds its lock while a library's constructor runs.
void FaultInsideALibraryLoad() {
    setenv("VX_LIBRARY_LOAD", "fault", 1);
    dlopen(VX_LOADING_LIBRARY, RTLD_NOW);
}

void FaultWhileAnotherThreadIsInsideALibraryLoad() {
    setenv("VX_LIBRARY_LOAD", "stall", 1);
    std::thread([] { dlopen(VX_LOADING_LIBRARY, RTLD_NOW); }).detach();
    while (access("loading", F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WriteToReadOnlyPage();
}

// Two threads fault at the same moment.
void TwoThreadsFaultAtOnce() {
    std::atomic<int> ready{0};
    auto fault = [&ready] {
        ++ready;
        while (ready < 2) {
        }
        WriteToReadOnlyPage();
    };
    std::thread(fault).detach();
    fault();
}

// Every descriptor the process may have is in use when it faults.
void FaultWithEveryDescriptorInUse() {
    const rlimit few{64, 64};
    setrlimit(RLIMIT_NOFILE, &few);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
    WriteToReadOnlyPage();
}

}  // namespace

TEST_F(CrashDumpTest, AStackOverflowOnAWorkerThreadIsReported) {
    std::filesystem::create_directories(m_home + "/Documents");
    ASSERT_EQ(RunChild(OverflowWorkerStack), 0);
    EXPECT_NE(Read(m_home + "/Documents/VARENTIOEXdump.txt").find("Stack Dump\r\n"),
              std::string::npos);
    EXPECT_EQ(Box().rfind(Caption(), 0), 0u) << Box();
}

TEST_F(CrashDumpTest, FaultsAppendReportsInTheDocumentsFolder) {
    std::filesystem::create_directories(m_home + "/Documents");
    ASSERT_EQ(RunChild(WriteToReadOnlyPage), 0);
    ASSERT_EQ(RunChild(ThrowUncaught), 0);
    std::string report = Read(m_home + "/Documents/VARENTIOEXdump.txt");
    // Header lines: "=" × 29, time stamp, 14-character maker tag, application line.
    std::vector<std::string> headers;
    for (size_t p = report.find("====="); p != std::string::npos; p = report.find("=====", p + 1)) {
        if (p != 0 && report[p - 1] != '\n') continue;
        headers.push_back(report.substr(p, report.find("\r\n", p) - p));
        p = report.find("\r\n", p);
    }
    ASSERT_EQ(headers.size(), 2u);
    const std::string shape = "============================= 99/99/99 99:99:99.999 ";
    for (const std::string& h : headers) {
        ASSERT_GT(h.size(), shape.size() + 15);
        for (size_t i = 0; i < shape.size(); ++i) {
            if (shape[i] == '9') {
                EXPECT_TRUE(isdigit(static_cast<unsigned char>(h[i]))) << h;
            } else {
                EXPECT_EQ(h[i], shape[i]) << h;
            }
        }
        EXPECT_EQ(h.substr(shape.size() + 14), " テスト ver 1.0.0.0"_sj);
    }
    EXPECT_EQ(report.find("============================= "), 0u);
    EXPECT_EQ(Count(report, "Stack Dump\r\n"), 2u);
    EXPECT_EQ(Count(report, "FramePtr ReturnAd Param#01"), 2u);
#if defined(__x86_64__)
    EXPECT_EQ(Count(report, "rax="), 2u);
#endif
    EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
    EXPECT_EQ(Box(), Caption() +
                         platform::Cp932ToUtf8(
                             "異常エラーが発生しましたので「テスト」は終了します\n\n異常"
                             "終了の情報はマイドキュメント内「VARENTIOEXdump.txt」に出力さ"
                             "れていますので、サポートに問い合わせる場合は、メールに添付し"
                             "てください"_sj) +
                         "\n");
}

// The report opens as every file of the program does: a FIFO under its name (held open here with
// a byte in it, so that nothing waits either way) takes no report, and the program still tells
// the player and ends.
TEST_F(CrashDumpTest, AReportNeverGoesIntoAnythingButARegularFile) {
    std::filesystem::create_directories(m_home + "/Documents");
    HeldFifo fifo(m_home + "/Documents/VARENTIOEXdump.txt", "x");
    ASSERT_TRUE(fifo.IsOpen());
    ASSERT_EQ(RunChild(WriteToReadOnlyPage), 0);
    EXPECT_EQ(fifo.Pending(), 1);
    EXPECT_EQ(Box().rfind(Caption(), 0), 0u) << Box();
}

// A library load holds the loader's lock, on the faulting thread or on another one that never
// leaves it: the report is written all the same, and the box shown.
TEST_F(CrashDumpTest, AFaultDuringALibraryLoadIsReported) {
    std::filesystem::create_directories(m_home + "/Documents");
    const struct {
        const char* name;
        void (*crash)();
    } cases[] = {
        {"inside the load", FaultInsideALibraryLoad},
        {"while another thread is inside a load", FaultWhileAnotherThreadIsInsideALibraryLoad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_home + "/Documents/VARENTIOEXdump.txt");
        ASSERT_EQ(RunChild(c.crash), 0) << Box();
        const std::string report = Read(m_home + "/Documents/VARENTIOEXdump.txt");
        EXPECT_NE(report.find("Backtrace\r\n"), std::string::npos) << report;
        EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
        EXPECT_EQ(Box().rfind(Caption(), 0), 0u) << Box();
    }
}

// Only one fault is reported, and it is reported whole: a fault on another thread at the same
// moment waits for that report, and the process ends as the report ends it.
TEST_F(CrashDumpTest, TwoThreadsFaultingAtOnceLeaveOneWholeReport) {
    std::filesystem::create_directories(m_home + "/Documents");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(m_home + "/Documents/VARENTIOEXdump.txt");
        EXPECT_EQ(RunChild(TwoThreadsFaultAtOnce), 0);
        const std::string report = Read(m_home + "/Documents/VARENTIOEXdump.txt");
        EXPECT_EQ(Count(report, "============================= "), 1u) << report;
        ASSERT_GE(report.size(), 4u);
        EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
        EXPECT_EQ(Count(Box(), Caption()), 1u) << Box();
    }
}

// The box never names a report that is not there: one written by a process that has used up its
// descriptors is written all the same.
TEST_F(CrashDumpTest, AProcessWithEveryDescriptorInUseStillWritesItsReport) {
#ifdef VX_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer's runtime opens files of its own when a fault comes";
#endif
    std::filesystem::create_directories(m_home + "/Documents");
    ASSERT_EQ(RunChild(FaultWithEveryDescriptorInUse), 0) << Box();
    const std::string report = Read(m_home + "/Documents/VARENTIOEXdump.txt");
    EXPECT_NE(report.find("Stack Dump\r\n"), std::string::npos) << report;
    // The backtrace could read the mappings to name the modules.
    EXPECT_NE(report.find("(+0x"), std::string::npos) << report;
    EXPECT_EQ(Box().rfind(Caption(), 0), 0u) << Box();
}

// The Documents folder the box names is made where it is missing; only where it cannot be made
// (a file has its name) does the report go to the desktop, and without one to the current folder.
TEST_F(CrashDumpTest, TheDocumentsFolderIsMadeElseTheDesktopThenTheCurrentFolder) {
    struct Case {
        const char* name;
        bool documentsTaken;  // a file under the Documents folder's name
        bool desktop;
        const char* reportFolder;
    };
    const Case cases[] = {
        {"no Documents folder", false, false, "/Documents"},
        {"no Documents folder, a desktop", false, true, "/Documents"},
        {"Documents cannot be made, a desktop", true, true, "/Desktop"},
        {"Documents cannot be made, no desktop", true, false, "/work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_home + "/Documents");
        std::filesystem::remove_all(m_home + "/Desktop");
        std::filesystem::remove(m_home + "/work/VARENTIOEXdump.txt");
        if (c.documentsTaken) std::ofstream(m_home + "/Documents") << "not a folder";
        if (c.desktop) std::filesystem::create_directories(m_home + "/Desktop");
        ASSERT_EQ(RunChild(WriteToReadOnlyPage), 0);
        EXPECT_TRUE(
            std::filesystem::is_regular_file(m_home + c.reportFolder + "/VARENTIOEXdump.txt"));
    }
}

// A crash before the identity file is read (while a start-up box is up) names the program itself,
// as its box for a second start does, in the box and in the report's header.
TEST_F(CrashDumpTest, BeforeTheGamesNameIsKnownTheReportAndTheBoxNameTheProgram) {
    std::filesystem::create_directories(m_home + "/Documents");
    ASSERT_EQ(RunChild(WriteToReadOnlyPage, -1, nullptr), 0);
    const std::string report = Read(m_home + "/Documents/VARENTIOEXdump.txt");
    const size_t header = report.find("\r\n");
    ASSERT_NE(header, std::string::npos) << report;
    EXPECT_EQ(report.substr(0, header).substr(header - 23), " VARENTIOEX ver 1.0.0.0") << report;
    EXPECT_EQ(Box(), Caption() +
                         platform::Cp932ToUtf8(
                             "異常エラーが発生しましたので「VARENTIOEX」は終了します\n\n異常"
                             "終了の情報はマイドキュメント内「VARENTIOEXdump.txt」に出力さ"
                             "れていますので、サポートに問い合わせる場合は、メールに添付し"
                             "てください"_sj) +
                         "\n");
}

// A first report is written under a temporary name beside the report file and takes its name only
// once whole; a report file another process made meanwhile is never replaced, but gets the
// report appended. Either way nothing else is left in the folder.
void ReportWhileAnotherProcessMakesTheFile() {
    WriteCrashDumpHeader("first");
    // The header went to a file of its own: the report file is not there yet.
    if (access("../Documents/VARENTIOEXdump.txt", F_OK) == 0) _exit(4);
    const int other = open("../Documents/VARENTIOEXdump.txt", O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (other < 0 || write(other, "other\r\n", 7) != 7) _exit(5);
    close(other);
    platform::CrashInfo info;
    WriteCrashDumpContext(info);
    CloseCrashDump();
    _exit(0);
}

void ReportAlone() {
    WriteCrashDumpHeader("first");
    if (access("../Documents/VARENTIOEXdump.txt", F_OK) == 0) _exit(4);
    platform::CrashInfo info;
    WriteCrashDumpContext(info);
    CloseCrashDump();
    _exit(0);
}

TEST_F(CrashDumpTest, AFirstReportTakesTheFilesNameOnlyOnceWholeAndNeverReplacesAnother) {
    const struct {
        const char* name;
        void (*crash)();
        const char* before;  // what the report file holds before the report
    } cases[] = {
        {"alone", ReportAlone, ""},
        {"another process makes the file meanwhile", ReportWhileAnotherProcessMakesTheFile,
         "other\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_home + "/Documents");
        std::filesystem::create_directories(m_home + "/Documents");
        ASSERT_EQ(RunChild(c.crash), 0);
        const std::string report = Read(m_home + "/Documents/VARENTIOEXdump.txt");
        EXPECT_EQ(report.rfind(std::string(c.before) + "============================= ", 0), 0u)
            << report;
        EXPECT_EQ(Count(report, "============================= "), 1u) << report;
        EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_home + "/Documents"))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"VARENTIOEXdump.txt"});
    }
}
