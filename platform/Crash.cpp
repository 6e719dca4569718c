#include "platform/Crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/ProcessEnd.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

CrashHandler g_handler = nullptr;
int g_probe[2] = {-1, -1};  // pipe through which SafeReadMemory copies
// Held from installation on, so that a process out of descriptors still opens its report and
// reads its mappings.
int g_reserved[2] = {-1, -1};
long g_utcOffset = 0;       // seconds east of UTC at installation

void FillRegisters(const ucontext_t* uc, CrashRegisters& out) {
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    out.rax = static_cast<uint64_t>(g[REG_RAX]);
    out.rbx = static_cast<uint64_t>(g[REG_RBX]);
    out.rcx = static_cast<uint64_t>(g[REG_RCX]);
    out.rdx = static_cast<uint64_t>(g[REG_RDX]);
    out.rsi = static_cast<uint64_t>(g[REG_RSI]);
    out.rdi = static_cast<uint64_t>(g[REG_RDI]);
    out.rbp = static_cast<uint64_t>(g[REG_RBP]);
    out.rsp = static_cast<uint64_t>(g[REG_RSP]);
    out.rip = static_cast<uint64_t>(g[REG_RIP]);
    out.r8 = static_cast<uint64_t>(g[REG_R8]);
    out.r9 = static_cast<uint64_t>(g[REG_R9]);
    out.r10 = static_cast<uint64_t>(g[REG_R10]);
    out.r11 = static_cast<uint64_t>(g[REG_R11]);
    out.r12 = static_cast<uint64_t>(g[REG_R12]);
    out.r13 = static_cast<uint64_t>(g[REG_R13]);
    out.r14 = static_cast<uint64_t>(g[REG_R14]);
    out.r15 = static_cast<uint64_t>(g[REG_R15]);
    out.valid = true;
#else
    (void)uc;
    out.valid = false;
#endif
}

void OnSignal(int sig, siginfo_t* info, void* context) {
    ClaimEndForCrash(sig);
    CrashInfo crash;
    crash.signal = sig;
    crash.faultAddress = info ? info->si_addr : nullptr;
    if (context) FillRegisters(static_cast<const ucontext_t*>(context), crash.registers);
    if (g_handler) g_handler(crash);
    // The handler normally ends the process; if it returns, end it the default way.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long days, int& year, int& month, int& day) {
    days += 719468;
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long doe = days - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

bool InstallCrashHandler(CrashHandler handler) {
    g_handler = handler;

    if (g_probe[0] < 0 && pipe2(g_probe, O_CLOEXEC | O_NONBLOCK) != 0) g_probe[0] = g_probe[1] = -1;
    for (int& fd : g_reserved)
        if (fd < 0) fd = open("/dev/null", O_RDONLY | O_CLOEXEC);

    time_t now = time(nullptr);
    tm local;
    if (localtime_r(&now, &local)) g_utcOffset = local.tm_gmtoff;

    // The first backtrace loads the unwinder, which allocates; do it now, not in the signal.
    void* warm[4];
    backtrace(warm, 4);

    static ThreadCrashStack installingThreadStack;
    if (!installingThreadStack.Installed()) return false;

    struct sigaction sa = {};
    sa.sa_sigaction = OnSignal;
    // Not reset once handled: a fault on another thread meanwhile must wait for the report, not
    // end the process before it is written.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
    bool ok = true;
    for (int sig : kSignals) ok = sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}

ThreadCrashStack::ThreadCrashStack() {
    void* stack =
        mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return;
    stack_t ss = {};
    ss.ss_sp = stack;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(stack, kAltStackSize);
        return;
    }
    m_stack = stack;
}

ThreadCrashStack::~ThreadCrashStack() {
    if (!m_stack) return;
    stack_t ss = {};
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
    munmap(m_stack, kAltStackSize);
}

void EndByDefaultAction(int signal) {
    if (signal == 0) signal = SIGABRT;
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigaction(signal, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void ReleaseReservedDescriptors() {
    for (int& fd : g_reserved) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void CaptureRegisters(CrashRegisters& out) {
    ucontext_t uc;
    if (getcontext(&uc) == 0)
        FillRegisters(&uc, out);
    else
        out.valid = false;
}

bool SafeReadMemory(const void* src, void* dst, size_t n) {
    if (g_probe[0] < 0) return false;
    auto* out = static_cast<char*>(dst);
    const auto* in = static_cast<const char*>(src);
    // The kernel reports an unreadable source as EFAULT instead of faulting. Raw system calls,
    // so that no checking wrapper (a sanitizer's) touches the memory first.
    int savedErrno = errno;
    bool ok = true;
    while (ok && n > 0) {
        size_t chunk = n < 512 ? n : 512;
        long w = syscall(SYS_write, g_probe[1], in, chunk);
        ok = w > 0 && syscall(SYS_read, g_probe[0], out, static_cast<size_t>(w)) == w;
        if (ok) {
            in += w;
            out += w;
            n -= static_cast<size_t>(w);
        }
    }
    errno = savedErrno;
    return ok;
}

void GetCrashTime(CrashTime& out) {
    timespec ts = {};
    clock_gettime(CLOCK_REALTIME, &ts);
    long seconds = static_cast<long>(ts.tv_sec) + g_utcOffset;
    long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    long rest = seconds - days * 86400;
    CivilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    out.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
}

int CaptureBacktrace(void** frames, int maxFrames) {
    return backtrace(frames, maxFrames);
}

namespace {

// Calls onLine(line, size) for each line of /proc/self/maps, without its line break, until it
// returns false. Read through a fixed buffer, which holds the longest line (a path is at most a
// page).
template <typename OnLine>
void ForEachMapsLine(OnLine onLine) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[8192];
    size_t used = 0;
    bool going = true;
    while (going && used < sizeof buffer) {
        const ssize_t n = read(fd, buffer + used, sizeof buffer - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<size_t>(n);
        size_t from = 0;
        for (size_t i = 0; going && i < used; ++i) {
            if (buffer[i] != '\n') continue;
            going = onLine(buffer + from, i - from);
            from = i + 1;
        }
        memmove(buffer, buffer + from, used - from);
        used -= from;
    }
    close(fd);
}

uint64_t ReadHex(const char*& p, const char* end) {
    uint64_t value = 0;
    for (; p < end; ++p) {
        const char c = *p;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) break;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return value;
}

// A mapping of /proc/self/maps: "start-end perms offset device inode   path".
struct Mapping {
    uint64_t start = 0, end = 0, offset = 0;
    const char* path = nullptr;
    size_t pathSize = 0;
};

Mapping ParseMapping(const char* line, size_t size) {
    Mapping m;
    const char* p = line;
    const char* end = line + size;
    m.start = ReadHex(p, end);
    if (p < end && *p == '-') ++p;
    m.end = ReadHex(p, end);
    // Past the permissions to the offset, then past the device and the inode to the path.
    for (int field = 0; field < 4 && p < end; ++field) {
        while (p < end && *p == ' ') ++p;
        if (field == 1) m.offset = ReadHex(p, end);
        while (p < end && *p != ' ') ++p;
    }
    while (p < end && *p == ' ') ++p;
    m.path = p;
    m.pathSize = static_cast<size_t>(end - p);
    return m;
}

}  // namespace

void WriteBacktrace(void* const* frames, int count, int fd) {
    // The module of each address from the kernel's list of mappings: the loader's own answer
    // (dladdr) would wait for its lock, which a library load on any thread may hold for good.
    // The offset is from the module's first mapping, as symbolizers count.
    static char modulePath[PATH_MAX];
    for (int i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        uint64_t base = 0;
        size_t modulePathSize = 0;
        bool found = false;
        ForEachMapsLine([&](const char* line, size_t size) {
            const Mapping m = ParseMapping(line, size);
            const bool sameModule =
                m.pathSize == modulePathSize && memcmp(m.path, modulePath, modulePathSize) == 0;
            if (m.offset == 0 || !sameModule) {
                base = m.start - m.offset;
                modulePathSize = m.pathSize < sizeof modulePath ? m.pathSize : 0;
                memcpy(modulePath, m.path, modulePathSize);
            }
            found = address >= m.start && address < m.end;
            return !found;
        });
        SignalSafeText text;
        if (found && modulePathSize > 0) {
            WriteAll(fd, modulePath, modulePathSize);
            text.Text("(+0x").Hex(address - base, 1).Text(")");
        }
        text.Text("[0x").Hex(address, 1).Text("]\r\n");
        WriteAll(fd, text.Data(), text.Size());
    }
}

int RunProgramAndWait(const char* path, char* const argv[], char* const envp[]) {
    const long parent = syscall(SYS_getpid);
    const long pid = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (pid < 0) return -1;
    if (pid == 0) {
        // Ended with the process that waits for it, however that ends; one already gone
        // (between the clone and this) is not waited for.
        syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (syscall(SYS_getppid) != parent) syscall(SYS_exit_group, 127);
        // The handler's blocked signals would stay blocked across execve.
        sigset_t none;
        sigemptyset(&none);
        syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, _NSIG / 8);
        syscall(SYS_execve, path, argv, envp);
        syscall(SYS_exit_group, 127);
    }
    int status = 0;
    while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SignalSafeText& SignalSafeText::Text(const char* s) {
    while (s && *s && m_size < kCapacity) m_buffer[m_size++] = *s++;
    return *this;
}

SignalSafeText& SignalSafeText::Hex(uint64_t value, int digits) {
    char tmp[16];
    int n = 0;
    do {
        tmp[n++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value && n < 16);
    while (n < digits && n < 16) tmp[n++] = '0';
    while (n > 0 && m_size < kCapacity) m_buffer[m_size++] = tmp[--n];
    return *this;
}

SignalSafeText& SignalSafeText::Dec(uint64_t value, int digits) {
    char tmp[20];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && n < 20);
    while (n < digits && n < 20) tmp[n++] = '0';
    while (n > 0 && m_size < kCapacity) m_buffer[m_size++] = tmp[--n];
    return *this;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace platform
