#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "SpecialFiles.h"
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
        unsetenv("XDG_CACHE_HOME");
        if (m_home) {
            setenv("HOME", m_home->c_str(), 1);
        }
        fs::remove_all(m_dir);
    }
    void SetHome(const fs::path& home) {
        if (!m_home) {
            const char* old = std::getenv("HOME");
            m_home = old != nullptr ? old : "";
        }
        setenv("HOME", home.c_str(), 1);
    }
    // 0 the child took the lock, 1 it found it held, 2 it could not make it; -1 it did not end.
    static int ChildTries(const char* name, bool keepAndExit) {
        const pid_t pid = proc::Fork();
        if (pid == 0) {
            bool exists = false;
            auto lock = InstanceLock::CreateAt(InstanceLockPath(name), &exists);
            if (keepAndExit) {
                lock.release();  // the process ends holding it
            }
            _exit(lock == nullptr && !keepAndExit ? 2 : exists ? 1 : 0);
        }
        proc::Child child;
        child.Adopt(pid);
        child.WaitForEnd(proc::kChildLimit);
        const std::optional<int> status = child.WaitStatus();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    fs::path m_dir;
    std::optional<std::string> m_home;
};

TEST_F(SingleInstanceTest, SecondHolderSeesTheLockUntilTheFirstEnds) {
    bool exists = true;
    auto first = InstanceLock::CreateAt(InstanceLockPath("GAME"), &exists);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(exists);
    EXPECT_EQ(InstanceLockPath("GAME"), (m_dir / "GAME.lock").string());

    auto second = InstanceLock::CreateAt(InstanceLockPath("GAME"), &exists);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(exists);
    EXPECT_EQ(ChildTries("GAME", false), 1);
    EXPECT_EQ(ChildTries("OTHER", false), 0);

    first.reset();
    auto third = InstanceLock::CreateAt(InstanceLockPath("GAME"), &exists);
    EXPECT_FALSE(exists);
}

TEST_F(SingleInstanceTest, AProcessThatEndsHoldingTheLockLetsItGo) {
    EXPECT_EQ(ChildTries("GAME", true), 0);
    bool exists = true;
    auto lock = InstanceLock::CreateAt(InstanceLockPath("GAME"), &exists);
    EXPECT_FALSE(exists);
}

// No lock: the failure says which call failed and why, as it did, and so whether something is
// under the lock's name that cannot be opened (and would go away if removed).
TEST_F(SingleInstanceTest, AFailureSaysWhetherAnEntryIsInTheWay) {
    enum class Entry { None, Socket, LinkToItself, LinkIntoNothing, FileAbove, LinkThroughAFile };
    const struct Case {
        const char* name;
        std::string path;
        Entry entry;
        int error;
        bool unopenable;
    } cases[] = {
        // A folder in which nobody, not even root, can make a file.
        {"nothing, in a folder where no file can be made", "/proc/GAME.lock", Entry::None, ENOENT,
         false},
        // The open to create is refused here as for a file that may not be written (EROFS where
        // /sys is mounted read-only, EACCES elsewhere): the open to read says what is there.
        {"nothing, on a file system where no file can be made", "/sys/GAME.lock", Entry::None,
         ENOENT, false},
        {"a file where a folder of the path should be", m_dir / "GAME.lock" / "GAME.lock",
         Entry::FileAbove, ENOTDIR, false},
        {"a link through a file", m_dir / "GAME.lock", Entry::LinkThroughAFile, ENOTDIR, false},
        {"a name too long for the file system", (m_dir / (std::string(300, 'G') + ".lock")),
         Entry::None, ENAMETOOLONG, false},
        {"a socket", m_dir / "GAME.lock", Entry::Socket, ENXIO, true},
        {"a link to itself", m_dir / "GAME.lock", Entry::LinkToItself, ELOOP, true},
        {"a link into a folder that is not there", m_dir / "GAME.lock", Entry::LinkIntoNothing,
         ENOENT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir / "GAME.lock");
        std::optional<BoundSocket> socket;
        switch (c.entry) {
            case Entry::None:
                break;
            case Entry::Socket:
                socket.emplace(c.path);
                ASSERT_TRUE(socket->IsBound());
                break;
            case Entry::LinkToItself:
                fs::create_symlink("GAME.lock", c.path);
                break;
            case Entry::LinkIntoNothing:
                fs::create_symlink(m_dir / "missing" / "GAME.lock", c.path);
                break;
            case Entry::FileAbove:
                std::ofstream{m_dir / "GAME.lock"};
                break;
            case Entry::LinkThroughAFile:
                std::ofstream{m_dir / "file"};
                fs::create_symlink(m_dir / "file" / "GAME.lock", c.path);
                break;
        }
        bool exists = true;
        InstanceLock::Failure failure;
        EXPECT_EQ(InstanceLock::CreateAt(c.path, &exists, &failure), nullptr);
        EXPECT_FALSE(exists);
        EXPECT_EQ(failure.step, InstanceLock::Failure::Step::Open);
        EXPECT_EQ(failure.error, c.error) << std::strerror(failure.error);
        EXPECT_EQ(failure.IsUnopenableEntry(), c.unopenable);
    }
    // The case on /sys tells the two opens apart only where the open to create fails otherwise.
    const int created = open("/sys/GAME.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int createError = errno;
    EXPECT_LT(created, 0);
    EXPECT_NE(createError, ENOENT) << std::strerror(createError);
    // A file that opens and cannot be locked is no entry in the way: one made anew in its place
    // could not be locked either.
    EXPECT_FALSE(
        (InstanceLock::Failure{InstanceLock::Failure::Step::Lock, ENOLCK}.IsUnopenableEntry()));
}

// The lock file outlives its process. One this user may not write (a read-only file, a folder in
// its place) still locks, opened to read; one that opens in no way gives no lock.
TEST_F(SingleInstanceTest, ALockThatCannotBeWrittenStillLocks) {
    enum class Kind { ReadOnly, Folder, Socket };
    const struct Case {
        const char* name;
        Kind kind;
        bool locks;
    } cases[] = {
        {"a lock file of mode 0400", Kind::ReadOnly, true},
        {"a folder", Kind::Folder, true},
        {"a socket", Kind::Socket, false},
    };
    const fs::path path = m_dir / "GAME.lock";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path);
        std::optional<BoundSocket> socket;
        switch (c.kind) {
            case Kind::ReadOnly:
                std::ofstream{path};
                fs::permissions(path, fs::perms::owner_read);
                break;
            case Kind::Folder:
                fs::create_directory(path);
                break;
            case Kind::Socket:
                socket.emplace(path.string());
                ASSERT_TRUE(socket->IsBound());
                break;
        }
        bool exists = true;
        auto lock = InstanceLock::CreateAt(InstanceLockPath("GAME"), &exists);
        EXPECT_FALSE(exists);
        EXPECT_EQ(lock != nullptr, c.locks);
        EXPECT_EQ(ChildTries("GAME", false), c.locks ? 1 : 2);
        lock.reset();
        EXPECT_EQ(ChildTries("GAME", false), c.locks ? 0 : 2);
    }
}

// A FIFO under the lock's name that this user may only read: the open to read must not wait for
// a writer that never comes. The open to write is refused only to a user other than root, so
// the child that tries becomes one.
TEST_F(SingleInstanceTest, AFifoUnderTheLocksNameKeepsNoOneWaiting) {
    const fs::path path = m_dir / "GAME.lock";
    ASSERT_EQ(mkfifo(path.c_str(), 0444), 0);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(m_dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const pid_t pid = proc::Fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
        bool exists = true;
        auto lock = InstanceLock::CreateAt(path, &exists);
        _exit(lock != nullptr && !exists ? 0 : 2);
    }
    proc::Child child;
    child.Adopt(pid);
    child.WaitForEnd(proc::kChildLimit);
    ASSERT_TRUE(child.WaitStatus()) << "the open waited for a writer";
    EXPECT_EQ(child.Ending(), "status 0");
}

// Where the player may not enter the folder, the opens fail with EACCES as they do on a lock file
// there that the player may not read: only an entry the player finds under the name is one in
// the way. Such modes stop no one as root, so there the child that tries becomes another user.
TEST_F(SingleInstanceTest, DeniedAccessIsAnEntryInTheWayOnlyWhereOneIsThere) {
    enum class Kind { ClosedFolder, ClosedFolderWithLock, UnreadableLock };
    const fs::path closed = m_dir / "closed";
    const struct Case {
        const char* name;
        Kind kind;
        fs::path path;
        bool unopenable;
    } cases[] = {
        {"a folder the player may not enter", Kind::ClosedFolder, closed / "GAME.lock", false},
        {"a lock file in a folder the player may not enter", Kind::ClosedFolderWithLock,
         closed / "GAME.lock", false},
        {"a lock file the player may not read", Kind::UnreadableLock, m_dir / "GAME.lock", true},
    };
    fs::permissions(m_dir, fs::perms::others_exec, fs::perm_options::add);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(closed);
        if (c.kind != Kind::ClosedFolder) std::ofstream{c.path};
        // Mode 0600 keeps out its owner as it keeps out everyone else but root.
        if (c.kind == Kind::UnreadableLock) {
            fs::permissions(c.path, fs::perms::none);
        } else {
            fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write);
        }
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t pid = proc::Fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            constexpr uid_t kNobody = 65534;
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(3);
            bool exists = true;
            InstanceLock::Failure failure;
            const bool locked = InstanceLock::CreateAt(c.path, &exists, &failure) != nullptr;
            const int tried[] = {locked, failure.error, failure.IsUnopenableEntry()};
            _exit(write(report[1], tried, sizeof tried) == sizeof tried ? 0 : 2);
        }
        close(report[1]);
        proc::Child child;
        child.Adopt(pid);
        std::string got;
        const bool reported = proc::ReadToEnd(report[0], got, proc::kChildLimit);
        close(report[0]);
        child.WaitForEnd(proc::kChildLimit);
        fs::permissions(closed, fs::perms::owner_all);
        fs::remove_all(closed);
        fs::remove(m_dir / "GAME.lock");
        ASSERT_TRUE(reported) << "the child did not report";
        EXPECT_EQ(child.Ending(), "status 0");
        int tried[3] = {};
        ASSERT_EQ(got.size(), sizeof tried);
        std::memcpy(tried, got.data(), sizeof tried);
        EXPECT_FALSE(tried[0]);
        EXPECT_EQ(tried[1], EACCES) << std::strerror(tried[1]);
        EXPECT_EQ(tried[2] != 0, c.unopenable);
    }
}

// A runtime folder that is not set or does not exist: the user's cache folder, made when
// missing, holds the lock, and a second process still finds it held.
TEST_F(SingleInstanceTest, MissingRuntimeFolderFallsBackToTheCacheFolder) {
    struct Case {
        const char* name;
        bool runtimeSet;
        bool cacheSet;
        fs::path expected;
    };
    const Case cases[] = {
        {"runtime folder missing, cache folder set", true, true, m_dir / "cache" / "GAME.lock"},
        {"runtime folder missing, home only", true, false, m_dir / "home" / ".cache" / "GAME.lock"},
        {"nothing set", false, false, m_dir / "home" / ".cache" / "GAME.lock"},
    };
    SetHome(m_dir / "home");
    fs::create_directories(m_dir / "home");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir / "cache");
        fs::remove_all(m_dir / "home" / ".cache");
        if (c.runtimeSet) {
            setenv("XDG_RUNTIME_DIR", (m_dir / "run" / "1000").c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        if (c.cacheSet) {
            setenv("XDG_CACHE_HOME", (m_dir / "cache").c_str(), 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
        EXPECT_EQ(InstanceLockPath("GAME"), c.expected.string());
        bool exists = true;
        auto lock = InstanceLock::CreateAt(InstanceLockPath("GAME"), &exists);
        ASSERT_NE(lock, nullptr);
        EXPECT_FALSE(exists);
        EXPECT_TRUE(fs::exists(c.expected));
        EXPECT_EQ(ChildTries("GAME", false), 1);
    }
}

}  // namespace
