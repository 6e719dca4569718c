#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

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

std::string RunCrashingChild(void (*crash)()) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        g_reportFd = fds[1];
        InstallCrashHandler(ReportAndExit);
        crash();
        _exit(1);
    }
    close(fds[1]);
    std::string out;
    char buf[128];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 42) out += " (bad exit)";
    return out;
}

void WriteToReadOnlyPage() {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

void Abort() {
    abort();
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
