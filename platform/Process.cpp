#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/ProcessEnd.h"

extern char** environ;

namespace platform {
namespace {

// The programs waited for now, each the leader of its group; 0 for a free place.
std::atomic<pid_t> g_running[4];
static_assert(std::atomic<pid_t>::is_always_lock_free, "read inside a signal handler");

std::string_view NameOf(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

void Kill(pid_t pid) {
    // The group, and the program itself in case it has not made its group yet.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

// Keeps `pid` in a free place while it lives, for EndRunningPrograms. With no place free it is
// not kept: it still dies with this process.
class RunningProgram {
public:
    explicit RunningProgram(pid_t pid) {
        for (std::atomic<pid_t>& place : g_running) {
            pid_t free = 0;
            if (place.compare_exchange_strong(free, pid)) {
                m_place = &place;
                return;
            }
        }
    }
    // Before the program is reaped: its process id may be another's after that.
    ~RunningProgram() {
        if (m_place) m_place->store(0);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

private:
    std::atomic<pid_t>* m_place = nullptr;
};

// A descriptor that reads `text` from its start; -1 when none could be made.
int InputOf(const std::string& text) {
    const int fd = memfd_create("program-input", MFD_CLOEXEC);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Only system calls from here: another thread of this process may hold a lock (the allocator's).
[[noreturn]] void RunChild(pid_t parent, int input, int output, int failed, char* const argv[],
                           char* const envp[]) {
    // Dies with the process that waits for it, however that ends; one already gone (between the
    // fork and this) is not waited for.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    execvpe(argv[0], argv, envp);
    // Tells the waiting process it could not be run.
    const int error = errno;
    while (write(failed, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// Whether the child reached its program: the descriptor (closed on exec) reads nothing then.
bool Started(int failed) {
    int error = 0;
    ssize_t n;
    while ((n = read(failed, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return n == 0;
}

enum class Read { Some, Nothing, End };

Read ReadOutput(int fd, std::string& output, size_t maxOutput) {
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        if (output.size() < maxOutput) output.append(buf, static_cast<size_t>(n));
        return Read::Some;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN) ? Read::Nothing : Read::End;
}

// Reads the program's output until it has exited (`exited`, a descriptor readable then), or
// without one until it closed its output. False at a request to end this process.
bool AwaitProgram(int out, int exited, const ProgramRun& run, std::string& output) {
    pollfd watch[4] = {{out, POLLIN, 0},
                       {exited, POLLIN, 0},
                       {EndRequestedDescriptor(), POLLIN, 0},
                       {run.onReadable ? run.watched : -1, POLLIN, 0}};
    for (;;) {
        if (EndRequested()) return false;
        if (poll(watch, 4, -1) < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return true;
        }
        if (watch[3].revents != 0) {
            run.onReadable();
            // A connection that broke and that its reader let be is not heard again.
            if (watch[3].revents & (POLLHUP | POLLERR | POLLNVAL)) watch[3].fd = -1;
        }
        if (watch[1].revents != 0) {
            // What it wrote before it exited; a program it started may hold the output open.
            while (ReadOutput(out, output, run.maxOutput) == Read::Some) {
            }
            return true;
        }
        if (watch[0].revents != 0 && ReadOutput(out, output, run.maxOutput) == Read::End) {
            if (exited < 0) return true;
            watch[0].fd = -1;
        }
    }
}

int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramRun& run) {
    ProgramResult result;
    if (argv.empty()) return result;
    if (EndRequested()) {
        result.ending = ProgramResult::Ending::Killed;
        return result;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Made before the fork: the child of a process with threads may not allocate.
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) {
        const auto same = [&](const std::string& e) { return NameOf(e) == NameOf(*entry); };
        if (std::none_of(run.env.begin(), run.env.end(), same)) envp.push_back(*entry);
    }
    for (const std::string& e : run.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const int input = InputOf(run.input);
    int out[2] = {-1, -1}, failed[2] = {-1, -1};
    const bool ready = input >= 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(failed, O_CLOEXEC) == 0;
    const pid_t parent = getpid();
    const pid_t pid = ready ? fork() : -1;
    if (pid == 0) RunChild(parent, input, out[1], failed[1], args.data(), envp.data());
    for (int fd : {input, out[1], failed[1]})
        if (fd >= 0) close(fd);
    if (pid < 0) {
        for (int fd : {out[0], failed[0]})
            if (fd >= 0) close(fd);
        return result;
    }
    setpgid(pid, pid);
    bool started = false, answered = false;
    {
        const RunningProgram running(pid);
        started = Started(failed[0]);
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0u));
        answered = started && AwaitProgram(out[0], exited, run, result.output);
        if (started && !answered) Kill(pid);
        if (exited >= 0) close(exited);
    }
    close(failed[0]);
    close(out[0]);
    const int status = Reap(pid);
    if (!started) return result;
    if (answered && WIFEXITED(status)) {
        result.ending = ProgramResult::Ending::Exited;
        result.status = WEXITSTATUS(status);
    } else {
        result.ending = ProgramResult::Ending::Killed;
    }
    return result;
}

void EndRunningPrograms() {
    for (std::atomic<pid_t>& place : g_running)
        if (const pid_t pid = place.load(); pid > 0) Kill(pid);
}

bool FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return false;
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace platform
