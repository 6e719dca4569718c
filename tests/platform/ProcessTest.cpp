// The programs the game runs (its dialogs): how each ended is told apart, a program not started
// from one ended without an answer; and each lives and ends with the game, however the game
// ends, its process group with it.
#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "platform/Process.h"
#include "platform/ProcessEnd.h"
#include "platform/Termination.h"

using namespace platform;

namespace {

using Ending = ProgramResult::Ending;

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        char name[] = "/tmp/vxprocessXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string m_dir;
};

// The number a program wrote into `path` (a process id), once it is there; 0 when it never came.
pid_t NumberIn(const std::string& path) {
    pid_t number = 0;
    proc::WaitFor(
        [&] {
            std::ifstream in(path);
            return static_cast<bool>(in >> number) && number > 0;
        },
        proc::kChildLimit);
    return number;
}

bool GoneWithinTheLimit(pid_t pid) {
    return proc::WaitFor([&] { return proc::Gone(pid); }, proc::kChildLimit);
}

// Writes its own id into `folder`/pid and the id of a program it started into `folder`/child,
// then waits for that one.
std::vector<std::string> ProgramWithAChild(const std::string& folder) {
    return {"/bin/sh", "-c",
            "sleep 600 & echo $! > '" + folder + "/child'; echo $$ > '" + folder + "/pid'; wait"};
}

TEST_F(ProcessTest, TellsHowTheProgramEnded) {
    const std::string broken = m_dir + "/broken";
    std::ofstream(broken) << "#!/nonexistent/interpreter\n";
    std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
    struct Case {
        const char* label;
        std::vector<std::string> argv;
        std::string input;
        Ending ending;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {"an answer and a status",
         {"/bin/sh", "-c", "printf 'a\\nb'; exit 3"},
         "",
         Ending::Exited,
         3,
         "a\nb"},
        {"its input read", {"cat"}, "名無し\n太郎", Ending::Exited, 0, "名無し\n太郎"},
        {"no input", {"cat"}, "", Ending::Exited, 0, ""},
        {"status 127 of its own", {"/bin/sh", "-c", "exit 127"}, "", Ending::Exited, 127, ""},
        {"ended by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, "", Ending::Killed, -1, ""},
        {"no such program", {"vx-no-such-program"}, "", Ending::NotStarted, -1, ""},
        {"a program that cannot be run", {broken}, "", Ending::NotStarted, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProgramRun run;
        run.input = c.input;
        const ProgramResult result = RunProgram(c.argv, run);
        EXPECT_EQ(result.ending, c.ending);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.output);
    }
}

// The wait ends when the program ends, though a program it started holds its output open.
TEST_F(ProcessTest, TheWaitEndsWhenTheProgramEnds) {
    const ProgramResult result = RunProgram(
        {"/bin/sh", "-c", "sleep 600 & echo $! > '" + m_dir + "/child'; printf b; exit 5"});
    EXPECT_EQ(result.ending, Ending::Exited);
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.output, "b");
    if (const pid_t child = NumberIn(m_dir + "/child")) kill(child, SIGKILL);
}

// Killed, crashed: the program goes with the process that waits for it.
TEST_F(ProcessTest, AProgramDiesWithTheProcessThatWaitsForIt) {
    for (const int way : {SIGKILL, SIGSEGV}) {
        SCOPED_TRACE(strsignal(way));
        std::filesystem::remove(m_dir + "/pid");
        const pid_t pid = proc::Fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            RunProgram({"/bin/sh", "-c", "echo $$ > '" + m_dir + "/pid'; exec sleep 600"});
            _exit(3);
        }
        proc::Child waiting;
        waiting.Adopt(pid);
        const pid_t program = NumberIn(m_dir + "/pid");
        ASSERT_GT(program, 0) << "the program did not start";
        waiting.Signal(way);
        waiting.WaitForEnd(proc::kChildLimit);
        EXPECT_TRUE(waiting.WaitStatus()) << "the process did not end";
        EXPECT_TRUE(GoneWithinTheLimit(program)) << "the program outlived the process";
        kill(program, SIGKILL);
    }
}

// A crash ends the programs it waits for, with everything they started, before its box shows.
TEST_F(ProcessTest, EndRunningProgramsEndsThemWithTheirGroups) {
    std::thread crash([&] {
        if (NumberIn(m_dir + "/pid") > 0) EndRunningPrograms();
    });
    const ProgramResult result = RunProgram(ProgramWithAChild(m_dir));
    crash.join();
    EXPECT_EQ(result.ending, Ending::Killed);
    const pid_t child = NumberIn(m_dir + "/child");
    EXPECT_TRUE(GoneWithinTheLimit(child)) << "what the program started outlived it";
    kill(child, SIGKILL);
}

void Say(char word) {
    if (write(2, &word, 1) != 1) _exit(5);
}

std::string g_folder;

// From the first request to end on, the program is ended with its group and the wait answers at
// once, as it does for a program that would start after it.
TEST_F(ProcessTest, ARequestToEndEndsTheProgramWithItsGroupAndStartsNoOther) {
    g_folder = m_dir;
    EXPECT_EXIT(
        {
            alarm(60);
            // The test's own descriptors stay with the test: a program left running would keep
            // its end from being seen.
            syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
            CatchTerminationSignals();
            StartEndWatch();
            std::thread request([] {
                if (NumberIn(g_folder + "/pid") > 0) kill(getpid(), SIGTERM);
            });
            const ProgramResult result = RunProgram(ProgramWithAChild(g_folder));
            request.join();
            Say(result.ending == Ending::Killed ? 'K' : 'e');
            Say(proc::Gone(NumberIn(g_folder + "/pid")) ? 'G' : 'p');
            Say(GoneWithinTheLimit(NumberIn(g_folder + "/child")) ? 'G' : 'c');
            const ProgramResult after =
                RunProgram({"/bin/sh", "-c", "echo > '" + g_folder + "/after'"});
            Say(after.ending == Ending::Killed ? 'K' : 'e');
            Say(std::filesystem::exists(g_folder + "/after") ? 's' : 'N');
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^KGGKN$");
}

}  // namespace
