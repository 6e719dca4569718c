#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/StagedFile.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class StagedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxstagedXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir);
    }
    void TearDown() override {
        SetWriteBudgetForTest(-1);
        fs::current_path(m_oldCwd);
        fs::remove_all(m_dir);
    }
    static std::string Text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The temporary files in the folder.
    static std::vector<std::string> Staged() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(".")) {
            const std::string name = e.path().filename().string();
            if (IsStagedFileName(name)) names.push_back(name);
        }
        return names;
    }
    fs::path m_dir, m_oldCwd;
};

}  // namespace

TEST(StagedFileName, OnlyOursMatch) {
    struct Case {
        const char* name;
        bool ours;
    } cases[] = {
        {".system.dat.vxtmp-a8Zk3Q", true},
        {".gamesave.sav.vxtmp-000000", true},
        {".x.vxtmp-ABCDEF", true},
        {"system.dat.tmp", false},
        {"system.dat.vxtmp-a8Zk3Q", false},  // not hidden
        {".system.dat.vxtmp-a8Zk3", false},  // five characters
        {".system.dat.vxtmp-a8Zk3Q7", false},
        {".system.dat.vxtmp-a8Zk-Q", false},
        {".vxtmp-a8Zk3Q", false},  // no target name
        {".system.dat.vxtmp_a8Zk3Q", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsStagedFileName(c.name), c.ours) << c.name;
}

// Two writers of one file (two instances sharing a save folder) each have a temporary file of
// their own: neither spoils or takes away the other's.
TEST_F(StagedFileTest, TwoWritersOfOneFileNeverShareATemporaryFile) {
    std::ofstream("system.dat") << "old";
    StagedFile first, second;
    ASSERT_TRUE(first.Write("system.dat", "first", 5));
    ASSERT_TRUE(second.Write("system.dat", "second", 6));
    EXPECT_EQ(Staged().size(), 2u);
    EXPECT_EQ(Text("system.dat"), "old");
    EXPECT_TRUE(first.Commit());
    EXPECT_EQ(Text("system.dat"), "first");
    EXPECT_TRUE(second.Commit());
    EXPECT_EQ(Text("system.dat"), "second");
    EXPECT_TRUE(Staged().empty());

    // One not committed goes away with its writer; the target is as it was.
    {
        StagedFile dropped;
        ASSERT_TRUE(dropped.Write("system.dat", "dropped", 7));
    }
    EXPECT_EQ(Text("system.dat"), "second");
    EXPECT_TRUE(Staged().empty());
}

// A full disk: the write fails, nothing is left behind and the target is untouched.
TEST_F(StagedFileTest, AFullDiskLeavesTheTargetAndNoTemporaryFile) {
    std::ofstream("gamesave.sav") << "kept";
    for (int64_t budget : {0, 3}) {
        SetWriteBudgetForTest(budget);
        EXPECT_FALSE(WriteWholeFileAtomic("gamesave.sav", "replaced", 8)) << budget;
        SetWriteBudgetForTest(-1);
        EXPECT_EQ(Text("gamesave.sav"), "kept");
        EXPECT_TRUE(Staged().empty());
    }
}

// A writer killed before its rename leaves its temporary file; the cleaning at the next start
// removes it, but not the file of a writer still at work, nor any other file.
TEST_F(StagedFileTest, StaleFilesOfDeadWritersAreRemovedLiveOnesKept) {
    for (const char* other : {"system.dat.tmp", ".x.vxtmp-abc", "notes.vxtmp-ABCDEF"})
        std::ofstream(other) << "other";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StagedFile file;
        if (!file.Write("system.dat", "killed", 6)) _exit(1);
        SetCrashPointForTest(1);  // the next step, the rename
        file.Commit();
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    ASSERT_EQ(Staged().size(), 1u);

    StagedFile live;
    ASSERT_TRUE(live.Write("system.dat", "live", 4));
    EXPECT_EQ(RemoveStaleStagedFiles(m_dir.string()), 1);
    EXPECT_EQ(Staged().size(), 1u);
    EXPECT_TRUE(live.Commit());
    EXPECT_EQ(Text("system.dat"), "live");
    for (const char* other : {"system.dat.tmp", ".x.vxtmp-abc", "notes.vxtmp-ABCDEF"})
        EXPECT_TRUE(fs::exists(other)) << other;
    EXPECT_EQ(RemoveStaleStagedFiles(m_dir.string()), 0);
}
