#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/SingleInstance.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxlockXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        setenv("XDG_RUNTIME_DIR", tmpl, 1);
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(m_dir);
    }
    // 0 the child took the lock, 1 it found it held, 2 it could not make it.
    static int ChildTries(const char* name, bool keepAndExit) {
        const pid_t pid = fork();
        if (pid == 0) {
            bool exists = false;
            auto lock = InstanceLock::Create(name, &exists);
            if (keepAndExit) {
                lock.release();  // the process ends holding it
            }
            _exit(lock == nullptr && !keepAndExit ? 2 : exists ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WEXITSTATUS(status);
    }
    fs::path m_dir;
};

TEST_F(SingleInstanceTest, SecondHolderSeesTheLockUntilTheFirstEnds) {
    bool exists = true;
    auto first = InstanceLock::Create("GAME", &exists);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(exists);
    EXPECT_EQ(InstanceLockPath("GAME"), (m_dir / "GAME.lock").string());

    auto second = InstanceLock::Create("GAME", &exists);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(exists);
    EXPECT_EQ(ChildTries("GAME", false), 1);
    EXPECT_EQ(ChildTries("OTHER", false), 0);

    first.reset();
    auto third = InstanceLock::Create("GAME", &exists);
    EXPECT_FALSE(exists);
}

TEST_F(SingleInstanceTest, AProcessThatEndsHoldingTheLockLetsItGo) {
    EXPECT_EQ(ChildTries("GAME", true), 0);
    bool exists = true;
    auto lock = InstanceLock::Create("GAME", &exists);
    EXPECT_FALSE(exists);
}

TEST_F(SingleInstanceTest, UnwritableFolderGivesNoLock) {
    setenv("XDG_RUNTIME_DIR", "/nonexistent/folder", 1);
    bool exists = true;
    EXPECT_EQ(InstanceLock::Create("GAME", &exists), nullptr);
}

}  // namespace
