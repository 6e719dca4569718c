// The children of a test, and what they start in turn, end with the test however it ends; and
// what watches over them holds none of the test's pipes open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "ChildProcess.h"

namespace {

// A process of the system: its id and its start time, which tells it from a later one that
// got the same id.
struct Process {
    pid_t pid = 0;
    unsigned long long start = 0;
};

// The start time of `pid`, nullopt when it is gone or has ended and waits to be reaped.
std::optional<unsigned long long> StartWhileRunning(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return std::nullopt;
    // "pid (name) state ppid ...": the name may hold spaces and brackets; the start time is
    // the 22nd field.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string state, skipped;
    fields >> state;
    for (int field = 4; field < 22; ++field) fields >> skipped;
    unsigned long long start = 0;
    if (!(fields >> start) || state == "Z" || state == "X") return std::nullopt;
    return start;
}

bool Runs(const Process& process) {
    return StartWhileRunning(process.pid) == process.start;
}

enum class End { Killed, Aborted, LetGo };

struct Case {
    const char* name;
    bool forked;  // the test's child is a copy of the test, not a program
    End end;
};

// What plays the test, in a copy of this one: it starts a child that starts a child of its own
// and tells both ids on `report`, then ends as `go` says ('a': aborts; 'e': lets go of its
// child, then exits), or waits to be killed.
[[noreturn]] void PlayTheTest(const Case& c, int report, int go) {
    {
        proc::Child child;
        if (c.forked) {
            const pid_t copy = proc::Fork();
            if (copy == 0) {
                const pid_t grandchild = fork();
                if (grandchild == 0)
                    for (;;) pause();
                const std::string ids =
                    std::to_string(getpid()) + " " + std::to_string(grandchild) + "\n";
                if (write(report, ids.data(), ids.size()) < 0) _exit(1);
                for (;;) pause();
            }
            child.Adopt(copy);
        } else {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, report, 1);
            const bool started = child.Start({"sh", "-c", "sleep 600 & echo $$ $!; wait"},
                                             proc::CopyEnv(), &actions);
            posix_spawn_file_actions_destroy(&actions);
            if (!started) _exit(1);
        }
        char how = 0;
        if (read(go, &how, 1) == 1 && how == 'a') {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            signal(SIGABRT, SIG_DFL);
            abort();
        }
    }
    _exit(1);
}

TEST(ChildProcessTest, ChildrenAndTheirChildrenEndWithTheTestHoweverItEnds) {
    const Case cases[] = {
        {"a program that started another, the test killed (as ctest's time limit does)", false,
         End::Killed},
        {"a program that started another, the test aborted (as an uncaught exception does)", false,
         End::Aborted},
        {"a program that started another, the test exited after it let go of the program (as "
         "after a failed assertion)",
         false, End::LetGo},
        {"a copy of the test that forked another, the test killed", true, End::Killed},
        {"a copy of the test that forked another, the test exited after it let go of the copy",
         true, End::LetGo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int report[2], go[2];
        ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
        const pid_t pid = proc::Fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) PlayTheTest(c, report[1], go[0]);
        close(report[1]);
        close(go[0]);
        proc::Child test;
        test.Adopt(pid);

        std::string ids;
        for (std::optional<char> byte;
             (byte = proc::ReadByte(report[0], proc::kChildLimit)) && *byte != '\n';)
            ids += *byte;
        close(report[0]);
        Process child, grandchild;
        std::istringstream(ids) >> child.pid >> grandchild.pid;
        ASSERT_GT(child.pid, 0) << "the test's child did not tell its id and its child's";
        ASSERT_GT(grandchild.pid, 0) << "the test's child did not tell its child's id";
        child.start = StartWhileRunning(child.pid).value_or(0);
        grandchild.start = StartWhileRunning(grandchild.pid).value_or(0);

        const char how = c.end == End::Aborted ? 'a' : 'e';
        if (c.end == End::Killed) {
            test.Signal(SIGKILL);
        } else {
            EXPECT_EQ(write(go[1], &how, 1), 1);
        }
        close(go[1]);
        test.WaitForEnd(proc::kChildLimit);
        ASSERT_TRUE(test.WaitStatus()) << "the test did not end";

        const bool ended =
            proc::WaitFor([&] { return !Runs(child) && !Runs(grandchild); }, proc::kChildLimit);
        EXPECT_FALSE(Runs(child)) << "the test's child still runs " << proc::kChildLimit.count()
                                  << " s after the test ended";
        EXPECT_FALSE(Runs(grandchild))
            << "its child still runs " << proc::kChildLimit.count() << " s after the test ended";
        if (!ended) {
            for (const Process& left : {child, grandchild})
                if (Runs(left)) kill(left.pid, SIGKILL);
        }
    }
}

// The first child a process starts makes what watches over its children: that must hold none
// of the pipes the test has open then, or a reader would wait for their end until its limit.
TEST(ChildProcessTest, TheFirstChildOfAProcessIsReadToItsEnd) {
    const pid_t pid = proc::Fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::optional<std::string> output =
            proc::RunForOutput({"echo", "told"}, proc::kChildLimit);
        _exit(output == "told\n" ? 0 : 1);
    }
    proc::Child copy;
    copy.Adopt(pid);
    copy.WaitForEnd(2 * proc::kChildLimit);
    EXPECT_EQ(copy.Ending(), "status 0") << "echo's output did not come to its end";
}

}  // namespace
