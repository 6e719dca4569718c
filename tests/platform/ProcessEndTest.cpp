// One way owns the process's end. Last words never write beside a write of the main thread; a
// crash, once it has claimed the end, lets nothing else write: a termination request or the lost
// display while its box is up ends the process at once, box and all. Each case is the end of a
// process of its own, started afresh (a copy of this one would hold copies of its threads' locks).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Crash.h"
#include "platform/ProcessEnd.h"
#include "platform/Termination.h"

using namespace platform;

namespace {

void Say(char word) {
    if (write(2, &word, 1) != 1) _exit(5);
}

// Longer than the time the main loop has to take a request.
constexpr auto kLongerThanTheWatch = std::chrono::seconds(4);

// The process as the program sets it up, with last words that say 'L', then `body`.
[[noreturn]] void RunAsTheProgram(void (*body)()) {
    // Only a guard against a process that would never end.
    alarm(60);
    SetLastWords([] { Say('L'); });
    CatchTerminationSignals();
    StartTerminationWatch();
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

TEST_F(ProcessEndTest, LastWordsWaitForAWriteOfTheMainThreadAndNoWriteBeginsAfterThem) {
    // The main thread is slower over its write than the watch's patience: the last words come
    // once it is done, and the write it would begin next never does.
    EXPECT_EXIT(RunAsTheProgram([] {
                    {
                        const MainThreadWrite writing;
                        raise(SIGTERM);
                        std::this_thread::sleep_for(kLongerThanTheWatch);
                        Say('M');
                    }
                    while (!SayingLastWords())
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    const MainThreadWrite next;
                    Say('N');
                    _exit(7);
                }),
                ::testing::ExitedWithCode(0), "^ML$");
}

TEST_F(ProcessEndTest, AWriteOfTheMainThreadThatNeverEndsEndsTheProcessWithoutLastWords) {
    EXPECT_EXIT(RunAsTheProgram([] {
                    const MainThreadWrite writing;
                    raise(SIGTERM);
                    for (;;) pause();
                }),
                ::testing::ExitedWithCode(0), "^$");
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
    // Holding none of the test's pipes, which a box left behind would keep open.
    const int err = fcntl(2, F_DUPFD_CLOEXEC, 3);
    dup2(open("/dev/null", O_WRONLY | O_CLOEXEC), 2);
    for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    RunProgramAndWait("/bin/sleep", argv, envp);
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
                        // As long as the main thread may take to begin its write.
                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                        _exit(0);
                    });
                    while (!g_crashed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    const MainThreadWrite writing;
                    Say('W');
                    _exit(7);
                }),
                ::testing::ExitedWithCode(0), "^C$");
}

}  // namespace
