// The programs the game runs (its dialogs): how each ended is told apart, a program not started
// from one ended without an answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Process.h"

using namespace platform;

namespace {

using Ending = ProgramResult::Ending;

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vxprocessXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string m_dir;
};

TEST_F(ProcessTest, TellsHowTheProgramEnded) {
    const std::string broken = m_dir + "/broken";
    std::ofstream(broken) << "#!/nonexistent/interpreter\n";
    std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
    struct Case {
        const char* label;
        std::vector<std::string> argv;
        Ending ending;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {"an answer and a status",
         {"/bin/sh", "-c", "printf 'a\\nb'; exit 3"},
         Ending::Exited,
         3,
         "a\nb"},
        {"status 127 of its own", {"/bin/sh", "-c", "exit 127"}, Ending::Exited, 127, ""},
        {"ended by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, Ending::Killed, -1, ""},
        {"no such program", {"vx-no-such-program"}, Ending::NotStarted, -1, ""},
        {"a program that cannot be run", {broken}, Ending::NotStarted, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProgramResult result = RunProgram(c.argv);
        EXPECT_EQ(result.ending, c.ending);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.output);
    }
}

}  // namespace
