// What tests share for the programs they start or fork: polls with a time-out, reads of a
// child's pipe with a time-out, child processes that die with the test however it ends and are
// waited for with a limit, and helper programs run for their output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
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

// The process has ended (a zombie nobody reaped yet counts).
inline bool Gone(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 1, 3, " Z ") == 0;
}

// How long a test waits for a child of its own to end or to speak: generous, a loaded machine
// may take its time.
constexpr auto kChildLimit = std::chrono::seconds(60);

// The process group that every child of this process joins, and every process those start
// unless it leaves the group: its leader, a small process of its own, kills the whole group
// once this process has ended, however that came (a failed assertion, an exception, ctest's
// time limit, SIGKILL), so that nothing a test started outlives it. Made at the first call in
// each process (a forked copy gets its own); -1 when it could not be made. The leader is no
// child of this process: a test that looks for its children does not meet it.
inline pid_t ChildGroup() {
    static std::mutex mutex;
    static pid_t owner = 0, group = -1;
    const std::lock_guard lock(mutex);
    const pid_t self = getpid();
    if (owner == self) return group;
    // The leader's id comes on this pipe once its group is made.
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0) return -1;
    const pid_t starter = fork();
    if (starter == 0) {
        // Only system calls from here: the test may have threads, one of them holding a lock.
        // Readable once the test has ended; opened while the test is still the parent, so that
        // it is the test's and not a later process's with the same id.
        const int test = int(syscall(SYS_pidfd_open, self, 0u));
        if (test < 0 || getppid() != self) _exit(1);
        const pid_t leader = fork();
        if (leader == 0) {
            setpgid(0, 0);
            // Holds none of the test's files open: a reader waiting for a pipe's end, or ctest
            // for the test's output, would wait for the leader too.
            dup2(test, 0);
            syscall(SYS_close_range, 1u, ~0u, 0u);
            prctl(PR_SET_NAME, "vx-child-group");
            pollfd ended{0, POLLIN, 0};
            while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
            }
            kill(0, SIGKILL);
            _exit(0);
        }
        // Both sides make the group, so that it is there when the test hears of it.
        if (leader < 0 || setpgid(leader, leader) != 0 ||
            write(told[1], &leader, sizeof leader) != sizeof leader)
            _exit(1);
        _exit(0);
    }
    close(told[1]);
    pid_t leader = 0;
    if (starter > 0) {
        while (waitpid(starter, nullptr, 0) < 0 && errno == EINTR) {
        }
        auto* bytes = reinterpret_cast<char*>(&leader);
        for (size_t i = 0; i < sizeof leader; ++i) {
            const std::optional<char> byte = ReadByte(told[0], kChildLimit);
            if (!byte) {
                leader = 0;
                break;
            }
            bytes[i] = *byte;
        }
    }
    close(told[0]);
    if (leader <= 0) return -1;
    owner = self;
    group = leader;
    return group;
}

// fork(), with the copy in ChildGroup(): a copy of the test that dies with it, however the test
// ends. As fork(): 0 in the copy, its process id in the test, -1 when there is none.
inline pid_t Fork() {
    const pid_t group = ChildGroup();
    if (group < 0) return -1;
    const pid_t pid = fork();
    // Both sides join, so that the copy is in the group whichever runs first.
    if (pid >= 0) setpgid(pid == 0 ? 0 : pid, group);
    return pid;
}

// A child process that is killed when the test lets go of it, and with everything it started
// when the test ends (ChildGroup()).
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
        const pid_t group = ChildGroup();
        if (group < 0) return false;
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, group);
        const bool started =
            posix_spawnp(&m_pid, args[0], actions, &attributes, args.data(), envp.data()) == 0;
        posix_spawnattr_destroy(&attributes);
        return started;
    }
    // A child that is this process's own copy (Fork()); it must end with _exit.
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
