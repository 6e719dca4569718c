#include "platform/Process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

std::string_view NameOf(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

// Only system calls from here: another thread of this process may hold a lock (the allocator's).
[[noreturn]] void RunChild(int output, int failed, char* const argv[], char* const envp[]) {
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

// Reads the program's output until it closes it.
void ReadOutput(int fd, std::string& output, size_t maxOutput) {
    char buf[512];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (output.size() < maxOutput) output.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return;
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

    int out[2] = {-1, -1}, failed[2] = {-1, -1};
    const bool ready = pipe2(out, O_CLOEXEC) == 0 && pipe2(failed, O_CLOEXEC) == 0;
    const pid_t pid = ready ? fork() : -1;
    if (pid == 0) RunChild(out[1], failed[1], args.data(), envp.data());
    for (int fd : {out[1], failed[1]})
        if (fd >= 0) close(fd);
    if (pid < 0) {
        for (int fd : {out[0], failed[0]})
            if (fd >= 0) close(fd);
        return result;
    }
    const bool started = Started(failed[0]);
    close(failed[0]);
    if (started) ReadOutput(out[0], result.output, run.maxOutput);
    close(out[0]);
    const int status = Reap(pid);
    if (!started) return result;
    if (WIFEXITED(status)) {
        result.ending = ProgramResult::Ending::Exited;
        result.status = WEXITSTATUS(status);
    } else {
        result.ending = ProgramResult::Ending::Killed;
    }
    return result;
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
