// One way owns the process's end. Last words never write beside a write of the main thread; a
// crash, once it has claimed the end, lets nothing else write: a termination request or the lost
// display while its box is up ends the process at once, box and all. Each case is the end of a
// process of its own, started afresh (a copy of this one would hold copies of its threads' locks).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Crash.h"
#include "platform/File.h"
#include "platform/ProcessEnd.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/StagedFile.h"
#include "platform/Termination.h"

using namespace platform;

namespace {

void Say(char word) {
    if (write(2, &word, 1) != 1) _exit(5);
}

// Longer than the time the main loop has to take a request.
constexpr auto kLongerThanTheWatch = std::chrono::seconds(4);

// Whether the thread `tid` of this process is stopped in pause(), where a thread that may not go
// on waits for the end; waited for with a limit.
bool WaitsForTheEnd(pid_t tid) {
    const std::string syscallFile = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(syscallFile);
        std::string number;
        if (in >> number && number == std::to_string(SYS_pause)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The thread of this process named `name`, waited for with a limit; 0 when none comes.
pid_t ThreadNamed(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream in(task.path() / "comm");
            std::string comm;
            if (std::getline(in, comm) && comm == name) return std::stoi(task.path().filename());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// The lines a bound says on standard error when it gives up a write.
constexpr const char kExitSaveGivenUp[] =
    "The save on the way out did not end in time and was given up: the system data is kept as it "
    "was\\.\n";
constexpr const char kWriteAndLastWordsGivenUp[] =
    "A save in progress did not end in time: it and the last save were given up, and the files "
    "they were to replace \\(the system data\\) are kept as they were\\.\n";
constexpr const char kReportGivenUp[] =
    "The crash report did not end in time and was given up\\.\n";

// The README's bound: whatever holds it, the program ends 11 seconds after a request to end. A
// process still there then ends by SIGALRM, which fails the case.
constexpr unsigned kEndBoundSeconds = 11;

// The process as the program sets it up, with last words that say 'L' (or do what `lastWords`
// does), then `body`. It dies with the test, however the test ends.
[[noreturn]] void RunAsTheProgram(
    void (*body)(), void (*lastWords)() = [] { Say('L'); }) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(kEndBoundSeconds);
    SetLastWords(lastWords);
    CatchTerminationSignals();
    StartEndWatch();
    body();
    _exit(3);
}

class ProcessEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Where the process started afresh for a case notes the box it started; that process
        // runs this too, and keeps the test's file.
        if (const char* box = getenv("VX_TEST_BOX_PID")) {
            m_folder = std::filesystem::path(box).parent_path();
            return;
        }
        char folder[] = "/tmp/vxendXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("VX_TEST_BOX_PID", (m_folder + "/box").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VX_TEST_BOX_PID");
        std::filesystem::remove_all(m_folder);
    }

    // Whether the box noted by the last case has ended, waited for with a limit: nothing but the
    // end of its parent ends it.
    bool BoxEnded() const {
        std::ifstream in(m_folder + "/box");
        pid_t box = 0;
        if (!(in >> box) || box <= 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream stat("/proc/" + std::to_string(box) + "/stat");
            std::string pid, name, state;
            if (!(stat >> pid >> name >> state) || state == "Z") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string m_folder;
};

std::atomic<bool> g_lastWordsCame{false};

TEST_F(ProcessEndTest, LastWordsWaitForAWriteOfTheMainThreadAndNoWriteBeginsAfterThem) {
    // The main thread is slower over its write than the watch's patience: the last words come
    // once it is done, and the write it would begin next never does: the main thread waits for
    // the end instead, which the last words wait to see.
    EXPECT_EXIT(RunAsTheProgram(
                    [] {
                        {
                            const MainThreadWrite writing;
                            raise(SIGTERM);
                            std::this_thread::sleep_for(kLongerThanTheWatch);
                            Say('M');
                        }
                        while (!g_lastWordsCame)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        const MainThreadWrite next;
                        Say('N');
                        _exit(7);
                    },
                    [] {
                        g_lastWordsCame = true;
                        if (WaitsForTheEnd(getpid())) Say('L');
                    }),
                ::testing::ExitedWithCode(0), "^ML$");
}

TEST_F(ProcessEndTest, AWriteOfTheMainThreadThatNeverEndsEndsTheProcessWithoutLastWords) {
    EXPECT_EXIT(RunAsTheProgram([] {
                    const MainThreadWrite writing;
                    raise(SIGTERM);
                    for (;;) pause();
                }),
                ::testing::ExitedWithCode(0), std::string("^") + kWriteAndLastWordsGivenUp + "$");
}

// The folder of the case, in the process started for it.
std::string CaseFolder() {
    return std::filesystem::path(getenv("VX_TEST_BOX_PID")).parent_path().string();
}

// A write cut short by its bound leaves the file it was to replace whole, and its temporary file
// as a dead writer's, which the next start's cleaning removes: the end touches no file.
TEST_F(ProcessEndTest, AWriteCutShortLeavesTheFileWholeAndItsTemporaryToTheNextStart) {
    std::ofstream(m_folder + "/photo.png") << "before";
    EXPECT_EXIT(RunAsTheProgram([] {
                    raise(SIGTERM);
                    if (!TakeTerminationRequest()) _exit(4);
                    const MainThreadWrite writing;
                    StagedFile photo;
                    if (!photo.Write(CaseFolder() + "/photo.png", "after", 5)) _exit(5);
                    // The disk holds the rename for good.
                    for (;;) pause();
                }),
                ::testing::ExitedWithCode(0), std::string("^") + kExitSaveGivenUp + "$");
    EXPECT_EQ(RemoveStaleStagedFiles(m_folder), 1);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"photo.png"});
    std::ifstream photo(m_folder + "/photo.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(photo), {}), "before");
}

// A crash on a thread of its own, whose handler does what the program's does: the report (here
// 'C'), then the box, a program that waits until it is ended.
std::atomic<bool> g_crashed{false};

void ReportAndShowTheBox(const CrashInfo&) {
    Say('C');
    g_crashed = true;
    if (!CrashReportWritten()) {
        Say('E');
        _exit(0);
    }
    char sleep[] = "sleep", forLong[] = "600";
    char* argv[] = {sleep, forLong, nullptr};
    char* envp[] = {nullptr};
    // Holding none of the test's pipes and outputs, which a box left behind would keep open.
    const int out = fcntl(1, F_DUPFD_CLOEXEC, 3);
    const int err = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    RunProgramAndWait("/bin/sleep", argv, envp);
    dup2(out, 1);
    dup2(err, 2);
    Say('B');
    _exit(9);
}

void FaultOnAnotherThread(CrashHandler handler) {
    InstallCrashHandler(handler);
    std::thread([] {
        const ThreadCrashStack stack;
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    }).detach();
}

// A fault on the watch's own thread, whose report never ends (a disk that holds its file).
void FaultTheWatch() {
    InstallCrashHandler([](const CrashInfo&) {
        Say('C');
        g_crashed = true;
        for (;;) pause();
    });
    const pid_t watch = ThreadNamed("vx-end-watch");
    if (watch == 0) _exit(6);
    syscall(SYS_tgkill, getpid(), watch, SIGSEGV);
    while (!g_crashed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Waits until the crashed process shows its box, and notes the box's process for the test.
void WaitForTheBox() {
    for (;;) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream in(task.path() / "children");
            pid_t child = 0;
            if (in >> child) {
                std::ofstream(getenv("VX_TEST_BOX_PID")) << child;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_F(ProcessEndTest, ATerminationRequestWhileACrashBoxIsUpEndsTheProcessAndTheBoxAtOnce) {
    EXPECT_EXIT(RunAsTheProgram([] {
                    FaultOnAnotherThread(ReportAndShowTheBox);
                    WaitForTheBox();
                    kill(getpid(), SIGTERM);
                    for (;;) pause();
                }),
                ::testing::ExitedWithCode(0), "^C$");
    EXPECT_TRUE(BoxEnded());
}

TEST_F(ProcessEndTest, TheDisplayLostWhileACrashBoxIsUpEndsTheProcessAndTheBoxAtOnce) {
    EXPECT_EXIT(RunAsTheProgram([] {
                    FaultOnAnotherThread(ReportAndShowTheBox);
                    WaitForTheBox();
                    // As the display's broken connection does on the thread that reads it.
                    SayLastWordsAndEnd();
                }),
                ::testing::ExitedWithCode(0), "^C$");
    EXPECT_TRUE(BoxEnded());
}

TEST_F(ProcessEndTest, ARequestWhileTheReportIsWrittenEndsItWithoutTheBox) {
    EXPECT_EXIT(RunAsTheProgram([] {
                    FaultOnAnotherThread([](const CrashInfo& info) {
                        raise(SIGTERM);
                        ReportAndShowTheBox(info);
                    });
                    for (;;) pause();
                }),
                ::testing::ExitedWithCode(0), "^CE$");
}

TEST_F(ProcessEndTest, AfterACrashNoWriteOfTheMainThreadBegins) {
    EXPECT_EXIT(RunAsTheProgram([] {
                    FaultOnAnotherThread([](const CrashInfo&) {
                        Say('C');
                        g_crashed = true;
                        // The main thread waits for the end in place of its write.
                        if (!WaitsForTheEnd(getpid())) Say('w');
                        _exit(0);
                    });
                    while (!g_crashed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    const MainThreadWrite writing;
                    Say('W');
                    _exit(7);
                }),
                ::testing::ExitedWithCode(0), "^C$");
}

// After a crash nothing but its report changes a file: whatever change the main thread would make
// next (a folder, the instance lock, a registry key or value), it waits for the end instead.
// What it would have made is named `made`, in the case's folder.
void (*g_prepare)() = nullptr;
void (*g_change)() = nullptr;
HKEY g_key = nullptr;

TEST_F(ProcessEndTest, AfterACrashTheMainThreadChangesNoFile) {
    struct Case {
        const char* what;
        void (*prepare)();
        void (*change)();
        const char* made;
    };
    const Case cases[] = {
        {"a folder made", [] {}, [] { CreateDirectory(CaseFolder() + "/made"); }, "made"},
        {"a lock file made", [] {},
         [] {
             bool exists = false;
             InstanceLock::CreateAt(CaseFolder() + "/made", &exists);
         },
         "made"},
        {"a registry key made", [] { setenv("XDG_CONFIG_HOME", CaseFolder().c_str(), 1); },
         [] { RegCreateKeyExA(HKEY_CURRENT_USER, "made", KEY_ALL_ACCESS, &g_key, nullptr); },
         "made"},
        {"a registry value set",
         [] {
             setenv("XDG_CONFIG_HOME", CaseFolder().c_str(), 1);
             if (RegCreateKeyExA(HKEY_CURRENT_USER, "key", KEY_ALL_ACCESS, &g_key, nullptr) !=
                 ERROR_SUCCESS)
                 _exit(6);
         },
         [] {
             const uint8_t value[4] = {1, 0, 0, 0};
             RegSetValueExA(g_key, "made", REG_DWORD, value, sizeof value);
         },
         "values.ini"},
    };
    for (const Case& c : cases) {
        g_prepare = c.prepare;
        g_change = c.change;
        EXPECT_EXIT(RunAsTheProgram([] {
                        g_prepare();
                        FaultOnAnotherThread([](const CrashInfo&) {
                            Say('C');
                            g_crashed = true;
                            if (!WaitsForTheEnd(getpid())) Say('w');
                            _exit(0);
                        });
                        while (!g_crashed)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        g_change();
                        Say('W');
                        _exit(7);
                    }),
                    ::testing::ExitedWithCode(0), "^C$")
            << c.what;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder))
            EXPECT_NE(entry.path().filename(), c.made) << c.what;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            std::filesystem::remove_all(entry.path());
    }
}

// Once an end is requested nobody is there to answer a box: a crash then writes its report and
// ends the process at once, whether the request came before the fault while the main loop had
// not taken it, while the exit's write went on, or while the last words were said.
TEST_F(ProcessEndTest, ACrashAfterARequestToEndEndsWithItsReportAndNoBox) {
    struct Case {
        const char* when;
        void (*body)();
        void (*lastWords)();
    };
    const Case cases[] = {
        {"before the main loop took the request",
         [] {
             raise(SIGTERM);
             FaultOnAnotherThread(ReportAndShowTheBox);
             for (;;) pause();
         },
         [] { Say('L'); }},
        {"during the exit's write",
         [] {
             raise(SIGTERM);
             if (!TakeTerminationRequest()) _exit(4);
             const MainThreadWrite writing;
             FaultOnAnotherThread(ReportAndShowTheBox);
             for (;;) pause();
         },
         [] { Say('L'); }},
        {"while the last words are said",
         [] {
             raise(SIGTERM);
             for (;;) pause();
         },
         [] {
             FaultOnAnotherThread(ReportAndShowTheBox);
             for (;;) pause();
         }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(RunAsTheProgram(c.body, c.lastWords), ::testing::ExitedWithCode(0), "^CE$")
            << c.when;
}

// A crash while the last words write stops them after the write in progress: from the fault on,
// nothing but the report is written.
std::atomic<pid_t> g_lastWordsThread{0};

TEST_F(ProcessEndTest, ACrashWhileTheLastWordsWriteStopsThemAfterTheWriteInProgress) {
    EXPECT_EXIT(RunAsTheProgram(
                    [] {
                        raise(SIGTERM);
                        for (;;) pause();
                    },
                    [] {
                        if (!WriteWholeFileAtomic(CaseFolder() + "/first", "1", 1)) _exit(5);
                        Say('1');
                        g_lastWordsThread = static_cast<pid_t>(syscall(SYS_gettid));
                        FaultOnAnotherThread([](const CrashInfo&) {
                            Say('C');
                            g_crashed = true;
                            // The last words wait for the end in place of their next write.
                            if (!WaitsForTheEnd(g_lastWordsThread)) Say('w');
                            if (!CrashReportWritten()) Say('E');
                            _exit(0);
                        });
                        while (!g_crashed)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        WriteWholeFileAtomic(CaseFolder() + "/second", "2", 1);
                        Say('2');
                        _exit(8);
                    }),
                ::testing::ExitedWithCode(0), "^1CE$");
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/first"));
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/second"));
}

// A report whose write does not end (a disk that holds its file) is held to the bound once an
// end is requested.
TEST_F(ProcessEndTest, AReportThatNeverGetsWrittenEndsWithinTheBoundOnceAnEndIsRequested) {
    EXPECT_EXIT(RunAsTheProgram([] {
                    FaultOnAnotherThread([](const CrashInfo&) {
                        Say('C');
                        g_crashed = true;
                        for (;;) pause();
                    });
                    while (!g_crashed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    kill(getpid(), SIGTERM);
                    for (;;) pause();
                }),
                ::testing::ExitedWithCode(0), std::string("^C") + kReportGivenUp + "$");
}

// The watch's own thread faults, and its report's write never ends: nothing the program runs
// counts the bound any more, and the kernel's timer ends the process at it all the same, the
// request before the fault or after it. The case's own limit is a second later.
TEST_F(ProcessEndTest, AFaultOnTheWatchsOwnThreadStillEndsTheProcessAtTheLastBound) {
    const struct {
        const char* order;
        void (*body)();
    } cases[] = {
        {"the fault, then a request",
         [] {
             alarm(kEndBoundSeconds + 1);
             FaultTheWatch();
             kill(getpid(), SIGTERM);
             for (;;) pause();
         }},
        {"a request, then the fault",
         [] {
             alarm(kEndBoundSeconds + 1);
             kill(getpid(), SIGTERM);
             FaultTheWatch();
             for (;;) pause();
         }},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(RunAsTheProgram(c.body), ::testing::ExitedWithCode(0),
                    std::string("^C") + kReportGivenUp + "$")
            << c.order;
}

}  // namespace
