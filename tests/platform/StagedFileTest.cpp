#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ChildProcess.h"
#include "platform/StagedFile.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The append-only mark (chattr +a) on a file for the life of the object, where the file system
// has it.
class AppendOnly {
public:
    explicit AppendOnly(const char* path) : m_fd(open(path, O_RDONLY | O_CLOEXEC)) {
        int flags = 0;
        if (m_fd < 0 || ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0) return;
        flags |= FS_APPEND_FL;
        m_set = ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~AppendOnly() {
        int flags = 0;
        if (m_set && ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_APPEND_FL;
            ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0) close(m_fd);
    }
    AppendOnly(const AppendOnly&) = delete;
    AppendOnly& operator=(const AppendOnly&) = delete;
    bool IsSet() const { return m_set; }

private:
    int m_fd;
    bool m_set = false;
};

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
        SetFileSystemForTest(true, true);
        fs::current_path(m_oldCwd);
        fs::remove_all(m_dir);
    }
    // The bytes of a regular file ("" when nothing has the name). Anything else reads as a mark
    // of its own without waiting: a FIFO that a fault leaves under a name fails the test rather
    // than blocking it for want of a writer.
    static std::string Text(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return "";
        struct stat st;
        std::string text;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            text = "<not a regular file>";
        } else {
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
        }
        close(fd);
        return text;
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

// The written file takes the place of a regular file with its mode, but the program must be able
// to read and write it on the next start even when the old one barred its owner.
TEST_F(StagedFileTest, TheReplacementKeepsTheTargetsModeAndStaysItsOwners) {
    const mode_t oldMask = umask(022);
    struct Case {
        const char* name;
        mode_t type;  // of the target; 0: none
        mode_t mode;
        mode_t expected;
    } cases[] = {
        {"locked.dat", S_IFREG, 0000, 0600},
        {"shared.dat", S_IFREG, 0640, 0640},
        {"new.dat", 0, 0, 0644},
        {"fifo.dat", S_IFIFO, 0600, 0644},
    };
    for (const Case& c : cases) {
        if (c.type == S_IFREG) std::ofstream(c.name) << "old";
        if (c.type == S_IFIFO) mkfifo(c.name, 0600);
        if (c.type != 0) chmod(c.name, c.mode);
        EXPECT_TRUE(WriteWholeFileAtomic(c.name, "new", 3)) << c.name;
        struct stat written {};
        EXPECT_EQ(stat(c.name, &written), 0) << c.name;
        EXPECT_EQ(written.st_mode & 07777, c.expected) << c.name;
    }
    umask(oldMask);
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
    const pid_t child = proc::Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StagedFile file;
        if (!file.Write("system.dat", "killed", 6)) _exit(1);
        SetCrashPointForTest(1);  // the next step, the rename
        file.Commit();
        _exit(2);
    }
    proc::Child writer;
    writer.Adopt(child);
    writer.WaitForEnd(proc::kChildLimit);
    ASSERT_TRUE(writer.WaitStatus()) << "the writer did not end";
    const int status = *writer.WaitStatus();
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

// What had the name is kept under the first kept name free: names taken by a file or a folder
// are passed over and what holds them is left alone. With nothing under the name, the file is
// simply written.
TEST_F(StagedFileTest, AReplacementKeepsTheOldFileUnderTheFirstFreeNameAndNeverReplacesAnother) {
    struct Case {
        const char* name;
        bool folder;  // what holds "save.dat.damaged1"
    } cases[] = {{"a file in the way", false}, {"a folder in the way", true}};
    std::string kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("save.dat.damaged1");
        fs::remove_all("save.dat.damaged2");
        if (c.folder) {
            fs::create_directory("save.dat.damaged1");
            std::ofstream("save.dat.damaged1/inside") << "inside";
        } else {
            std::ofstream("save.dat.damaged1") << "kept before";
        }
        std::ofstream("save.dat") << "damaged";
        EXPECT_TRUE(ReplaceKeepingAside("save.dat", "new", 3, &kept));
        EXPECT_EQ(kept, "save.dat.damaged2");
        EXPECT_EQ(Text("save.dat.damaged2"), "damaged");
        EXPECT_EQ(Text("save.dat"), "new");
        EXPECT_EQ(Text(c.folder ? "save.dat.damaged1/inside" : "save.dat.damaged1"),
                  c.folder ? "inside" : "kept before");
        EXPECT_TRUE(Staged().empty());
    }

    EXPECT_TRUE(ReplaceKeepingAside("other.dat", "new", 3, &kept));
    EXPECT_EQ(kept, "");
    EXPECT_EQ(Text("other.dat"), "new");

    // A replacement that cannot be written: the file is where it was, under its own name.
    fs::remove_all("save.dat.damaged2");
    std::ofstream("save.dat") << "damaged";
    SetWriteBudgetForTest(1);
    EXPECT_FALSE(ReplaceKeepingAside("save.dat", "new", 3, &kept));
    SetWriteBudgetForTest(-1);
    EXPECT_EQ(Text("save.dat"), "damaged");
    EXPECT_FALSE(fs::exists("save.dat.damaged2"));
    EXPECT_TRUE(Staged().empty());
}

// Where the file system gives a file a second name, that is how a damaged file is kept: it is
// never copied, which for a large one would take long and could fill the disk.
TEST_F(StagedFileTest, ADamagedFileIsKeptUnderASecondNameNotByACopy) {
    std::ofstream("save.dat") << "damaged";
    struct stat damaged {};
    ASSERT_EQ(stat("save.dat", &damaged), 0);
    std::string kept;
    ASSERT_TRUE(ReplaceKeepingAside("save.dat", "new", 3, &kept));
    struct stat keptFile {};
    ASSERT_EQ(stat(kept.c_str(), &keptFile), 0);
    EXPECT_EQ(keptFile.st_dev, damaged.st_dev);
    EXPECT_EQ(keptFile.st_ino, damaged.st_ino);
    EXPECT_EQ(Text("save.dat"), "new");
}

// A replacement that cannot take the name leaves all as it was, and no kept name more: the copy
// made for it goes again. A file marked append-only refuses both a second name and being
// replaced, to root too.
TEST_F(StagedFileTest, AFailedCommitLeavesNoKeptName) {
    std::ofstream("save.dat") << "damaged";
    AppendOnly mark("save.dat");
    if (!mark.IsSet()) GTEST_SKIP() << "no append-only mark on this file system";
    std::string kept = "before";
    EXPECT_FALSE(ReplaceKeepingAside("save.dat", "new", 3, &kept));
    EXPECT_EQ(kept, "");
    EXPECT_EQ(Text("save.dat"), "damaged");
    EXPECT_FALSE(fs::exists(fs::symlink_status("save.dat.damaged1")));
    EXPECT_TRUE(Staged().empty());
}

// Every kind of entry is kept aside on every file system: with a second name where there are hard
// links, else a regular file by a copy of its bytes, else by exchanging the two names. Where none
// of these can be had, nothing is replaced. Killed at any step, the name is the old entry or the
// whole new file, and the old entry is there or under its kept name.
TEST_F(StagedFileTest, EveryKindOfEntryIsKeptAsideWithoutHardLinksToo) {
    enum class Kind { File, Folder, Fifo, DanglingLink };
    struct Case {
        const char* name;
        Kind kind;
        bool hardLinks, exchange;
        int64_t budget;  // bytes the disk takes (negative: no limit)
        bool replaced;
    } cases[] = {
        {"a file", Kind::File, true, true, -1, true},
        {"a file without hard links", Kind::File, false, true, -1, true},
        {"a file without hard links or the exchange", Kind::File, false, false, -1, true},
        // Room for the new file only: the copy fails.
        {"a file without hard links or room for a copy", Kind::File, false, true, 3, true},
        {"a file without hard links, the exchange or room for a copy", Kind::File, false, false, 3,
         false},
        {"a folder", Kind::Folder, true, true, -1, true},
        {"a folder without the exchange", Kind::Folder, true, false, -1, false},
        {"a FIFO without hard links", Kind::Fifo, false, true, -1, true},
        {"a FIFO without hard links or the exchange", Kind::Fifo, false, false, -1, false},
        {"a link that leads nowhere, without hard links", Kind::DanglingLink, false, true, -1,
         true},
    };
    auto make = [](Kind kind) {
        fs::remove_all("save.dat");
        fs::remove_all("save.dat.damaged1");
        switch (kind) {
            case Kind::File:
                std::ofstream("save.dat") << "damaged";
                break;
            case Kind::Folder:
                fs::create_directory("save.dat");
                std::ofstream("save.dat/inside") << "inside";
                break;
            case Kind::Fifo:
                mkfifo("save.dat", 0600);
                break;
            case Kind::DanglingLink:
                fs::create_symlink("nowhere", "save.dat");
                break;
        }
    };
    // Whether the old entry, whole, has the name (read without opening a FIFO).
    auto isOld = [](Kind kind, const std::string& name) {
        const fs::file_status status = fs::symlink_status(name);
        switch (kind) {
            case Kind::File:
                return fs::is_regular_file(status) && Text(name) == "damaged";
            case Kind::Folder:
                return fs::is_directory(status) && Text(name + "/inside") == "inside";
            case Kind::Fifo:
                return fs::is_fifo(status);
            case Kind::DanglingLink:
                return fs::is_symlink(status) && fs::read_symlink(name) == "nowhere";
        }
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool completed = false;
        for (int step = 1; step < 50 && !completed; ++step) {
            SCOPED_TRACE(step);
            make(c.kind);
            const pid_t child = proc::Fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                SetFileSystemForTest(c.hardLinks, c.exchange);
                SetWriteBudgetForTest(c.budget);
                SetCrashPointForTest(step);
                std::string kept;
                ReplaceKeepingAside("save.dat", "new", 3, &kept);
                _exit(0);
            }
            proc::Child writer;
            writer.Adopt(child);
            writer.WaitForEnd(proc::kChildLimit);
            ASSERT_TRUE(writer.WaitStatus()) << "the writer did not end";
            completed = WIFEXITED(*writer.WaitStatus());
            if (completed) break;
            RemoveStaleStagedFiles(m_dir.string());
            EXPECT_TRUE(Staged().empty());
            const bool replaced =
                fs::is_regular_file(fs::symlink_status("save.dat")) && Text("save.dat") == "new";
            EXPECT_TRUE(replaced || isOld(c.kind, "save.dat"));
            EXPECT_TRUE(isOld(c.kind, replaced ? "save.dat.damaged1" : "save.dat"));
        }

        EXPECT_TRUE(completed);

        make(c.kind);
        SetFileSystemForTest(c.hardLinks, c.exchange);
        SetWriteBudgetForTest(c.budget);
        std::string kept;
        EXPECT_EQ(ReplaceKeepingAside("save.dat", "new", 3, &kept), c.replaced);
        SetWriteBudgetForTest(-1);
        SetFileSystemForTest(true, true);
        EXPECT_TRUE(Staged().empty());
        const std::string old = c.replaced ? "save.dat.damaged1" : "save.dat";
        EXPECT_EQ(kept, c.replaced ? old : "");
        if (c.replaced) {
            EXPECT_EQ(Text("save.dat"), "new");
        } else {
            EXPECT_FALSE(fs::exists("save.dat.damaged1"));
        }
        const fs::file_status status = fs::symlink_status(old);
        switch (c.kind) {
            case Kind::File:
                EXPECT_EQ(Text(old), "damaged");
                break;
            case Kind::Folder:
                EXPECT_EQ(Text(old + "/inside"), "inside");
                break;
            case Kind::Fifo:
                EXPECT_TRUE(fs::is_fifo(status));
                break;
            case Kind::DanglingLink:
                ASSERT_TRUE(fs::is_symlink(status));
                EXPECT_EQ(fs::read_symlink(old), "nowhere");
                break;
        }
    }
}

// A file made the same as another in one step, as the backups move on: with a second name where
// the file system gives one (nothing copied), else a whole copy. Killed at any step, the source
// is as it was and the target as it was or the same as the source, and nothing else is left
// once the next start has cleaned; two names of one file stay one file and leave nothing.
TEST_F(StagedFileTest, ADuplicateReplacesTheTargetInOneStepAndKeepsTheSource) {
    for (const bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks ? "with hard links" : "without hard links");
        std::ofstream("from.dat", std::ios::trunc) << "source";
        struct stat source {};
        ASSERT_EQ(stat("from.dat", &source), 0);
        bool completed = false;
        for (int step = 1; step < 20 && !completed; ++step) {
            SCOPED_TRACE(step);
            fs::remove("to.dat");
            std::ofstream("to.dat") << "target";
            const pid_t child = proc::Fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                SetFileSystemForTest(hardLinks, true);
                SetCrashPointForTest(step);
                _exit(DuplicateFile("from.dat", "to.dat") ? 0 : 1);
            }
            proc::Child writer;
            writer.Adopt(child);
            writer.WaitForEnd(proc::kChildLimit);
            ASSERT_TRUE(writer.WaitStatus()) << "the writer did not end";
            completed = WIFEXITED(*writer.WaitStatus());
            EXPECT_TRUE(!completed || WEXITSTATUS(*writer.WaitStatus()) == 0);
            RemoveStaleStagedFiles(m_dir.string());
            EXPECT_TRUE(Staged().empty());
            struct stat kept {};
            ASSERT_EQ(stat("from.dat", &kept), 0);
            EXPECT_EQ(kept.st_ino, source.st_ino);
            EXPECT_EQ(Text("from.dat"), "source");
            EXPECT_TRUE(Text("to.dat") == "target" || Text("to.dat") == "source");
        }
        ASSERT_TRUE(completed);
        EXPECT_EQ(Text("to.dat"), "source");
        struct stat target {};
        ASSERT_EQ(stat("to.dat", &target), 0);
        EXPECT_EQ(target.st_ino == source.st_ino, hardLinks);

        // Again: already one file, or a copy of the same bytes.
        EXPECT_TRUE(DuplicateFile("from.dat", "to.dat"));
        EXPECT_TRUE(Staged().empty());
        EXPECT_EQ(Text("to.dat"), "source");
    }
    // Nothing to duplicate: the target stays.
    EXPECT_FALSE(DuplicateFile("missing.dat", "to.dat"));
    EXPECT_EQ(Text("to.dat"), "source");
    EXPECT_TRUE(Staged().empty());
}
