// Catching a fatal fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) to write a report before the
// process ends. The handler runs on an alternate signal stack inside the signal, so everything it
// calls must be async-signal-safe: no allocation, no stdio, no locks. The helpers below are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The processor registers of the faulting point, where the platform gives them (x86-64).
struct CrashRegisters {
    bool valid = false;
    uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0, rip = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
};

struct CrashInfo {
    int signal = 0;  // 0 when the report is not caused by a signal (an escaping exception)
    const void* faultAddress = nullptr;
    CrashRegisters registers;
};

using CrashHandler = void (*)(const CrashInfo& info);

// Installs `handler` for the fatal signals, on an alternate stack of the calling thread. The
// first fault claims the end of the process for its report (ClaimEndForCrash) before the handler
// runs: a fault inside the handler ends the process the default way, and one on another thread
// waits for the handler to end the process. Also prepares the helpers below (the readability
// probe, the backtrace, the local time) and holds two descriptors in reserve.
bool InstallCrashHandler(CrashHandler handler);

// Gives back the descriptors held in reserve, for the report's file and the mappings the
// backtrace reads: a process that has used up its descriptors still writes its report.
// Async-signal-safe.
void ReleaseReservedDescriptors();

// Gives the calling thread an alternate signal stack of its own while the object lives, so that
// a stack overflow on that thread still reaches the crash handler. Every thread the program
// starts holds one for its whole run.
class ThreadCrashStack {
public:
    ThreadCrashStack();
    ~ThreadCrashStack();
    ThreadCrashStack(const ThreadCrashStack&) = delete;
    ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;

    bool Installed() const { return m_stack != nullptr; }

private:
    void* m_stack = nullptr;
};

// Ends the process at once, as the signal's default action does, even from inside the handler
// of that signal; SIGABRT for 0. Async-signal-safe.
[[noreturn]] void EndByDefaultAction(int signal);

// The registers at the caller, for reports written outside a signal.
void CaptureRegisters(CrashRegisters& out);

// Copies n bytes from src when all of them are readable; false, with nothing read, otherwise.
bool SafeReadMemory(const void* src, void* dst, size_t n);

// Local date and time from the clock and the time-zone offset taken at installation.
struct CrashTime {
    int year, month, day, hour, minute, second, millisecond;
};
void GetCrashTime(CrashTime& out);

// Return addresses of the current call chain, innermost first; the count filled.
int CaptureBacktrace(void** frames, int maxFrames);
// One line per frame to the file descriptor: the module, the offset in it and the address.
void WriteBacktrace(void* const* frames, int count, int fd);

// Runs the program at `path` with the arguments and environment given (null-terminated arrays
// made beforehand) and waits for it to end: its exit status, or -1 when it could not be started
// or did not exit. Async-signal-safe: a bare clone, without the fork handlers and the
// allocator's locks of fork(), then execve. The program gets only the descriptors that are not
// close-on-exec, and no signal blocked; it is killed when this process ends first.
int RunProgramAndWait(const char* path, char* const argv[], char* const envp[]);

// A fixed buffer that formats without allocating.
class SignalSafeText {
public:
    static constexpr size_t kCapacity = 256;

    SignalSafeText& Text(const char* s);
    // Upper-case hexadecimal, padded with zeros to `digits`.
    SignalSafeText& Hex(uint64_t value, int digits);
    // Decimal, padded with zeros to `digits`.
    SignalSafeText& Dec(uint64_t value, int digits);
    const char* Data() const { return m_buffer; }
    size_t Size() const { return m_size; }
    void Clear() { m_size = 0; }

private:
    char m_buffer[kCapacity];
    size_t m_size = 0;
};

// Writes all bytes (retrying short writes); false on an error.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace platform
