// What tests share for the programs they start or fork: polls with a time-out, reads of a
// child's pipe with a time-out, child processes that die with the test and are waited for with
// a limit, and helper programs run for their output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace proc {

// Polls `condition` until it holds, for `limit` at most (generous: a loaded machine may take its
// time); its last answer.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Short polls first: most conditions hold soon.
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(2 * pause, std::chrono::milliseconds(20));
    }
}

// Waits until `fd` (a pipe's reading end) has something to read, or its writers have all closed
// it, before `deadline`; false when the deadline came first. Allocates nothing: a forked copy of
// the test may use it.
inline bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left < 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(std::min<long long>(left, INT_MAX)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// One byte a writer sends on `fd` (a pipe), before `deadline`; nullopt when the deadline came
// or the writers closed their end first. Allocates nothing: a forked copy of the test may use it.
inline std::optional<char> ReadByteBefore(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (!WaitReadable(fd, deadline)) return std::nullopt;
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n == 1) return c;
        if (n == 0 || errno != EINTR) return std::nullopt;
    }
}

// The same for `limit` at most (generous: a loaded machine may take its time).
inline std::optional<char> ReadByte(int fd, std::chrono::seconds limit) {
    return ReadByteBefore(fd, std::chrono::steady_clock::now() + limit);
}

// Everything the writers send on `fd` (a pipe) until they close it, for `limit` at most; false
// when the limit came first.
inline bool ReadToEnd(int fd, std::string& text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[65536];
    for (;;) {
        if (!WaitReadable(fd, deadline)) return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) text.append(buffer, size_t(n));
        if (n == 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// This process's environment, as "NAME=value" entries.
inline std::vector<std::string> CopyEnv() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    return env;
}

// How long a test waits for a child of its own to end or to speak: generous, a loaded machine
// may take its time.
constexpr auto kChildLimit = std::chrono::seconds(60);

// A child process that is killed when the test lets go of it.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               posix_spawn_file_actions_t* actions = nullptr) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        m_status.reset();
        return posix_spawnp(&m_pid, args[0], actions, nullptr, args.data(), envp.data()) == 0;
    }
    // A child that is this process's own copy (fork); it must end with _exit.
    void Adopt(pid_t pid) { m_pid = pid; }

    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_status = status;
            return false;
        }
        return true;
    }
    // The wait status once the child last started has ended (Running() gave false), else nullopt.
    std::optional<int> WaitStatus() const { return m_status; }
    // "status N", "signal N" or "still running".
    std::string Ending() const {
        if (!m_status) return "still running";
        if (WIFSIGNALED(*m_status)) return "signal " + std::to_string(WTERMSIG(*m_status));
        return "status " + std::to_string(WEXITSTATUS(*m_status));
    }

    // Polls `condition` while the child runs, for `limit` at most; its last answer.
    template <class Condition>
    bool WaitWhileRunning(Condition condition, std::chrono::seconds limit) {
        bool met = false;
        WaitFor(
            [&] {
                met = condition();
                return met || !Running();
            },
            limit);
        return met;
    }
    // Until the child has ended, for `limit` at most; the seconds it took.
    double WaitForEnd(std::chrono::seconds limit) {
        const auto start = std::chrono::steady_clock::now();
        WaitFor([&] { return !Running(); }, limit);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    bool Signal(int number) const { return m_pid > 0 && kill(m_pid, number) == 0; }

    // Stops the child and waits until it stands still; false when it has ended instead.
    bool Pause() {
        if (!Signal(SIGSTOP)) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WUNTRACED) != m_pid) return false;
        if (WIFSTOPPED(status)) return true;
        m_pid = -1;
        m_status = status;
        return false;
    }
    bool Resume() const { return Signal(SIGCONT); }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Kills this process's children that run `program` (a helper the code under test started and
// waits for, which the test cannot reach otherwise); how many it killed.
inline int KillChildrenRunning(const std::string& program) {
    int killed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (!(rest >> state >> parent) || parent != getpid()) continue;
        if (stat.substr(open + 1, close - open - 1) != program.substr(0, 15)) continue;
        killed += kill(pid_t(std::stol(stat.substr(0, open))), SIGKILL) == 0;
    }
    return killed;
}

// What a helper program (xwd, xdotool) prints, once it has ended with status 0 within `limit`;
// nullopt when it could not start, failed, or took longer (it is killed then).
inline std::optional<std::string> RunForOutput(const std::vector<std::string>& argv,
                                               std::chrono::seconds limit) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
    Child program;
    const bool started = program.Start(argv, CopyEnv(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    close(devNull);
    std::string output;
    const bool ended = started && ReadToEnd(fds[0], output, limit);
    close(fds[0]);
    if (!ended) return std::nullopt;
    program.WaitForEnd(limit);
    const std::optional<int> status = program.WaitStatus();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return output;
}

}  // namespace proc
