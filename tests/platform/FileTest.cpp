#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChildProcess.h"
#include "HostNames.h"
#include "SpecialFiles.h"
#include "platform/File.h"
#include "platform/Text.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxfileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir);
    }
    void TearDown() override {
        fs::current_path(m_oldCwd);
        fs::remove_all(m_dir);
    }
    static void Touch(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path m_dir, m_oldCwd;
};

}  // namespace

TEST_F(FileTest, ResolvesEachComponentWithoutCase) {
    fs::create_directories("Data/Sub");
    Touch("Data/Sub/File.TXT", "hello");
    EXPECT_EQ(ResolvePath("data\\sub\\file.txt"), "Data/Sub/File.TXT");
    EXPECT_EQ(ResolvePath("DATA/SUB/FILE.txt"), "Data/Sub/File.TXT");
    // A missing component and what follows it are kept as written.
    EXPECT_EQ(ResolvePath("data\\none\\x.txt"), "Data/none/x.txt");
    EXPECT_EQ(ResolvePath(m_dir.string() + "/DATA"), m_dir.string() + "/Data");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile("DATA\\SUB\\FILE.TXT", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
}

TEST_F(FileTest, WholeFileReadRefusesAFileAboveItsCap) {
    // A sparse file: its size is what a read would have to allocate.
    {
        File f;
        ASSERT_TRUE(f.Open("big.bin", OpenMode::Create));
        ASSERT_EQ(f.Seek((int64_t{1} << 32) - 1, SeekOrigin::Begin), (int64_t{1} << 32) - 1);
        ASSERT_EQ(f.Write("x", 1), 1);
    }
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(ReadWholeFile("big.bin", bytes, 1 << 20));
    EXPECT_TRUE(bytes.empty());
    Touch("small.bin", "12345");
    EXPECT_FALSE(ReadWholeFile("small.bin", bytes, 4));
    ASSERT_TRUE(ReadWholeFile("small.bin", bytes, 5));
    EXPECT_EQ(bytes.size(), 5u);
}

TEST_F(FileTest, Cp932NamesAreUtf8OnDisk) {
    // "表.txt": the 0x5C trail byte must not split the name.
    ASSERT_TRUE(WriteWholeFileAtomic("\x95\x5C.txt", "x", 1));
    EXPECT_TRUE(fs::exists("\xE8\xA1\xA8.txt"));
    auto names = FindFiles("", "*.TXT");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "\x95\x5C.txt");
}

// Names the host gives (listed, or the current folder) name the same entries when the game
// passes them back, and the files below them are read and written where they are.
TEST_F(FileTest, HostNamesComeBackToTheSameEntries) {
    for (const HostName& host : HostNames()) {
        SCOPED_TRACE(host.label);
        fs::create_directory(host.name);
        Touch(host.name + "/data.fpk", "x");
        const std::vector<std::string> names = FindFiles("", "*");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(ResolvePath(names[0]), host.name);
        EXPECT_TRUE(DirectoryExists(names[0]));
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadWholeFile(names[0] + "\\DATA.FPK", bytes));
        EXPECT_TRUE(WriteWholeFileAtomic(names[0] + "\\system.dat", "y", 1));
        EXPECT_TRUE(fs::exists(host.name + "/system.dat"));
        EXPECT_EQ(CreateDirectory(names[0] + "\\SAVE"), CreateDirResult::Created);
        EXPECT_TRUE(fs::is_directory(host.name + "/SAVE"));

        const std::string game = GetCurrentDirectory();
        ASSERT_TRUE(SetCurrentDirectory(names[0]));
        EXPECT_EQ(fs::current_path(), m_dir / host.name);
        EXPECT_TRUE(SetCurrentDirectory(game));
        EXPECT_EQ(fs::current_path(), m_dir);
        fs::remove_all(host.name);
    }
}

TEST_F(FileTest, ReadSeekWrite) {
    File f;
    ASSERT_TRUE(f.Open("a.bin", OpenMode::Create));
    EXPECT_EQ(f.Write("0123456789", 10), 10);
    EXPECT_EQ(f.Seek(-3, SeekOrigin::End), 7);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(f.Seek(-1, SeekOrigin::Begin), -1);
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(f.Size(), 10);
    File g;
    EXPECT_FALSE(g.Open("missing.bin", OpenMode::Read));
    EXPECT_EQ(g.Read(buf, 1), -1);
}

// A FIFO in a file's place would keep an open waiting for a writer, or a read for more bytes, for
// ever; a device or a socket is no file of the game either. The FIFO here has a writer and bytes,
// so an open that went ahead is seen instead of waiting.
TEST_F(FileTest, OpensNothingButARegularFile) {
    HeldFifo fifo("fifo", "data");
    ASSERT_TRUE(fifo.IsOpen());
    BoundSocket socket("socket");
    ASSERT_TRUE(socket.IsBound());
    fs::create_directory("folder");
    for (const char* name : {"fifo", "folder", "/dev/null", "socket"}) {
        for (OpenMode mode :
             {OpenMode::Read, OpenMode::ReadWrite, OpenMode::Create, OpenMode::Append}) {
            File f;
            EXPECT_FALSE(f.Open(name, mode)) << name << " mode " << static_cast<int>(mode);
        }
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(ReadWholeFile(name, bytes)) << name;
    }
    Touch("plain.bin", "plain");
    File f;
    ASSERT_TRUE(f.Open("plain.bin", OpenMode::ReadWrite));
    char text[5] = {};
    EXPECT_EQ(f.Read(text, sizeof text), 5);
    EXPECT_EQ(std::string(text, 5), "plain");
}

// An open costs one call more than the system's own open: the file's flags are set whole, never
// read first. A child where reading them fails still opens in every mode, and an appending file
// still writes at its end.
TEST_F(FileTest, AnOpenSetsTheFileFlagsWithoutReadingThem) {
    Touch("plain.bin", "plain");
    const pid_t child = proc::Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fcntl, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_GETFL, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0 ||
            fcntl(STDIN_FILENO, F_GETFL) != -1)
            _exit(2);
        int failed = 0;
        for (OpenMode mode :
             {OpenMode::Read, OpenMode::ReadWrite, OpenMode::Append, OpenMode::Create}) {
            File f;
            failed += !f.Open("plain.bin", mode);
        }
        File f;
        failed += !f.Open("plain.bin", OpenMode::Append) || f.Write("abc", 3) != 3;
        f.Seek(0, SeekOrigin::Begin);
        failed += f.Write("def", 3) != 3;
        _exit(failed);
    }
    proc::Child opener;
    opener.Adopt(child);
    opener.WaitForEnd(proc::kChildLimit);
    ASSERT_TRUE(opener.WaitStatus()) << "the child did not end";
    ASSERT_TRUE(WIFEXITED(*opener.WaitStatus()));
    EXPECT_EQ(WEXITSTATUS(*opener.WaitStatus()), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile("plain.bin", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");  // emptied by the Create open
}

TEST_F(FileTest, FolderOperations) {
    EXPECT_EQ(CreateDirectory("Save"), CreateDirResult::Created);
    EXPECT_EQ(CreateDirectory("save"), CreateDirResult::AlreadyExists);
    EXPECT_EQ(CreateDirectory("no/such/parent"), CreateDirResult::Failed);
    EXPECT_TRUE(DirectoryExists("SAVE"));
    Touch("a.txt", "a");
    Touch("b.txt", "b");
    EXPECT_FALSE(CopyFile("a.txt", "b.txt", true));
    EXPECT_TRUE(CopyFile("A.TXT", "save\\c.txt", false));
    EXPECT_TRUE(ReplaceFile("a.txt", "b.txt"));
    EXPECT_FALSE(FileExists("a.txt"));
    EXPECT_TRUE(DeleteFile("B.txt"));
    EXPECT_FALSE(DeleteFile("b.txt"));
    EXPECT_TRUE(SetCurrentDirectory("SAVE"));
    EXPECT_TRUE(FileExists("c.txt"));
}

TEST(Wildcard, Matches) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"patch*.chs", "PATCH01.CHS", true},
        {"patch*.chs", "patch.chs", true},
        {"patch*.chs", "patch1.chs.bak", false},
        {"system.da?", "system.da3", true},
        {"system.da?", "system.dat0", false},
        {"*", "", true},
        {"a*b*c", "aXbYbZc", true},
        // A '*' or '?' in a name (Linux allows them) is matched like any other character.
        {"*", "*x", true},
        {"*.chs", "?*.chs", true},
        {"patch*.chs", "patch*.chs", true},
        {"?", "?", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}
