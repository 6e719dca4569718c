#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "platform/Crash.h"

using namespace platform;

namespace {

int g_reportFd = -1;

// Writes what the handler saw and ends the child with a status of its own.
void ReportAndExit(const CrashInfo& info) {
    SignalSafeText t;
    t.Text("sig=").Dec(static_cast<uint64_t>(info.signal), 1);
    t.Text(" regs=").Dec(info.registers.valid ? 1 : 0, 1);
    WriteAll(g_reportFd, t.Data(), t.Size());
    _exit(42);
}

// What the handler of a child that runs `crash` wrote, " (bad exit)" added when the child did
// not end through it.
std::string RunCrashingChild(void (*crash)()) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = proc::Fork();
    if (pid == 0) {
        close(fds[0]);
        g_reportFd = fds[1];
        InstallCrashHandler(ReportAndExit);
        crash();
        _exit(1);
    }
    close(fds[1]);
    proc::Child child;
    child.Adopt(pid);
    std::string out;
    if (!proc::ReadToEnd(fds[0], out, proc::kChildLimit)) out += " (no end of the report)";
    close(fds[0]);
    child.WaitForEnd(proc::kChildLimit);
    const std::optional<int> status = child.WaitStatus();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 42) out += " (bad exit)";
    return out;
}

void WriteToReadOnlyPage() {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

void Abort() {
    abort();
}

// The wait status of a child that installs `handler` and then runs `crash`; -1 when it had to
// be stopped.
int CrashChildStatus(CrashHandler handler, void (*crash)(), int reportFd = -1) {
    const pid_t pid = proc::Fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        g_reportFd = reportFd;
        InstallCrashHandler(handler);
        crash();
        _exit(1);
    }
    proc::Child child;
    child.Adopt(pid);
    child.WaitForEnd(proc::kChildLimit);
    return child.WaitStatus().value_or(-1);
}

std::atomic<bool> g_firstFaultHandled{false};
std::atomic<pid_t> g_secondThread{0};

// Whether `thread` of this process runs a handler of SIGSEGV, which blocks the signal.
bool InSegvHandler(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
        return (blocked >> (SIGSEGV - 1) & 1) != 0;
    }
    return false;
}

void RestoreDefaultSignals() {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, SIG_DFL);
}

}  // namespace

TEST(Crash, HandlerSeesTheFaultWithRegisters) {
    bool regs = false;
#if defined(__x86_64__)
    regs = true;
#endif
    std::string expectRegs = regs ? " regs=1" : " regs=0";
    EXPECT_EQ(RunCrashingChild(WriteToReadOnlyPage), "sig=" + std::to_string(SIGSEGV) + expectRegs);
    EXPECT_EQ(RunCrashingChild(Abort), "sig=" + std::to_string(SIGABRT) + expectRegs);
}

TEST(Crash, SafeReadRefusesUnreadableMemory) {
    ASSERT_TRUE(InstallCrashHandler(nullptr));
    uint64_t value = 0x1122334455667788u, copy = 0;
    EXPECT_TRUE(SafeReadMemory(&value, &copy, sizeof copy));
    EXPECT_EQ(copy, value);
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_FALSE(SafeReadMemory(page, &copy, sizeof copy));
    EXPECT_FALSE(SafeReadMemory(nullptr, &copy, 1));
    // A read that starts readable and runs into the hole fails as a whole.
    EXPECT_FALSE(SafeReadMemory(static_cast<char*>(page) - 4, &copy, 8));
    munmap(page, 4096);
    RestoreDefaultSignals();
}

TEST(Crash, TextAndTimeFormatting) {
    SignalSafeText t;
    t.Text("x=").Hex(0xBEEF, 8).Text(" ").Dec(7, 3).Text(" ").Hex(0, 2).Dec(1234, 2);
    EXPECT_EQ(std::string(t.Data(), t.Size()), "x=0000BEEF 007 001234");

    InstallCrashHandler(nullptr);
    CrashTime ct;
    GetCrashTime(ct);
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    EXPECT_EQ(ct.year, local.tm_year + 1900);
    EXPECT_EQ(ct.month, local.tm_mon + 1);
    EXPECT_EQ(ct.day, local.tm_mday);
    EXPECT_EQ(ct.hour, local.tm_hour);
    RestoreDefaultSignals();
}

// The report of a fault is the only one: a fault on another thread meanwhile waits for it (here
// the second thread faults once the first report is under way, and the report goes on until the
// second fault is held), and the first report ends the process.
TEST(Crash, AFaultOnAnotherThreadWhileOneIsReportedWaitsForThatReport) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int status = CrashChildStatus(
        [](const CrashInfo&) {
            g_firstFaultHandled = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (g_secondThread == 0 || !InSegvHandler(g_secondThread)) {
                if (std::chrono::steady_clock::now() > deadline) {
                    WriteAll(g_reportFd, "the second fault never came", 27);
                    _exit(43);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            WriteAll(g_reportFd, "first report", 12);
            _exit(42);
        },
        [] {
            std::thread([] {
                while (!g_firstFaultHandled) std::this_thread::yield();
                g_secondThread = static_cast<pid_t>(syscall(SYS_gettid));
                WriteToReadOnlyPage();
            }).detach();
            WriteToReadOnlyPage();
        },
        fds[1]);
    close(fds[1]);
    std::string report;
    EXPECT_TRUE(proc::ReadToEnd(fds[0], report, proc::kChildLimit));
    EXPECT_EQ(report, "first report");
    close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 42);
}

// A fault inside the report itself ends the process at once, as that signal does without a
// handler: nothing there can be trusted to write a second report.
TEST(Crash, AFaultInsideTheHandlerEndsTheProcessByItsSignal) {
    const struct {
        const char* name;
        CrashHandler handler;
        int signal;
    } cases[] = {
        {"a fault", [](const CrashInfo&) { WriteToReadOnlyPage(); }, SIGSEGV},
        {"an abort", [](const CrashInfo&) { abort(); }, SIGABRT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = CrashChildStatus(c.handler, WriteToReadOnlyPage);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);
    }
}

// Each line names the module an address lies in and the address's offset from the module's
// start, as the loader sees them, then the address.
TEST(Crash, TheBacktraceGivesEachAddresssModuleAndOffset) {
    void* const frames[] = {reinterpret_cast<void*>(&RunCrashingChild),
                            dlsym(RTLD_DEFAULT, "write")};
    ASSERT_NE(frames[1], nullptr);
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    WriteBacktrace(frames, 2, fileno(out));
    rewind(out);
    std::string text;
    for (int c; (c = fgetc(out)) != EOF;) text += static_cast<char>(c);
    fclose(out);

    std::istringstream lines(text);
    for (void* frame : frames) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << text;
        Dl_info info;
        ASSERT_NE(dladdr(frame, &info), 0);
        const bool program = frame == frames[0];
        const std::filesystem::path module =
            std::filesystem::canonical(program ? "/proc/self/exe" : info.dli_fname);
        char expected[64];
        snprintf(expected, sizeof expected, "(+0x%llX)[0x%llX]\r",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frame) -
                                                 reinterpret_cast<uintptr_t>(info.dli_fbase)),
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frame)));
        const size_t paren = line.rfind("(+0x");
        ASSERT_NE(paren, std::string::npos) << line;
        EXPECT_EQ(line.substr(paren), expected);
        EXPECT_EQ(std::filesystem::canonical(line.substr(0, paren)), module) << line;
    }
}
