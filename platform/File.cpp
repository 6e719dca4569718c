/*
 * Maps the game's paths onto the host file system and wraps POSIX file calls for them. Each game
 * path goes through ResolvePath, which converts it with GamePathToHost and then matches each
 * existing component regardless of letter case. Calls that change files first pass
 * BeforeFileChange, most of them through StepOrCrash. Tests can also make writes run out of space,
 * kill the process at a chosen step, or act as a file system without hard links or exchange.
 */
#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ProcessEnd.h"
#include "platform/StagedFile.h"
#include "platform/Text.h"

namespace platform {
namespace {

// Bytes still allowed to be written; -1 means no limit.
std::atomic<int64_t> g_writeBudget{-1};
// The write step at which the process kills itself; 0 turns this off.
std::atomic<int64_t> g_crashPoint{0};
std::atomic<int64_t> g_writeSteps{0};
// Set to false by tests to act as a file system that lacks hard links or RENAME_EXCHANGE.
std::atomic<bool> g_hardLinks{true};
std::atomic<bool> g_exchange{true};

// Counts one step of the write layer; true when the process is to die at it.
bool AtCrashPoint() {
    const int64_t point = g_crashPoint.load();
    // The short-circuit means steps are counted only while a crash point is set. Example: with a
    // point of 3, the third counted step returns true.
    return point > 0 && ++g_writeSteps == point;
}

[[noreturn]] void CrashNow() {
    // SIGKILL skips every handler and atexit hook, as a real crash would. _exit(137), which is 128
    // + 9, covers the case where kill returns.
    kill(getpid(), SIGKILL);
    _exit(137);
}

// Every change to a file passes here: once another way owns the process's end, a thread that may
// no longer write waits for the end instead.
void StepOrCrash() {
    BeforeFileChange();
    if (AtCrashPoint()) CrashNow();
}

// The process's umask, read without changing it (which umask() cannot do safely while other
// threads may create files).
mode_t CurrentUmask() {
    // This default is used when /proc cannot be read. "re" opens the file close-on-exec.
    mode_t mask = 022;
    if (FILE* status = fopen("/proc/self/status", "re")) {
        char line[128];
        while (fgets(line, sizeof line, status)) {
            if (strncmp(line, "Umask:", 6) == 0) {
                // The Umask field is printed in octal, so it is parsed in base 8.
                mask = static_cast<mode_t>(strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        fclose(status);
    }
    return mask & 0777;
}

// Only ASCII letters are folded, so bytes of multibyte UTF-8 names compare exactly.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool IsDirectory(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The on-disk name in `dir` that matches `name` without regard to case; exact matches win.
bool FindNoCase(const std::string& dir, const std::string& name, std::string& found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    // The scan keeps going after a case-insensitive hit in case an exact spelling comes later. The
    // `!ok` check keeps the first such hit rather than the last.
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == name) {
            found = name;
            ok = true;
            break;
        }
        if (!ok && EqualNoCase(n, name)) {
            found.assign(n);
            ok = true;
        }
    }
    closedir(d);
    return ok;
}

int OpenFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
            return O_RDONLY;
        case OpenMode::ReadWrite:
            return O_RDWR;
        case OpenMode::Create:
            return O_RDWR | O_CREAT | O_TRUNC;
        case OpenMode::Append:
            return O_WRONLY | O_CREAT | O_APPEND;
    }
    // Only reached for a value outside the enum.
    return O_RDONLY;
}

}  // namespace

std::string ResolvePath(std::string_view gamePath) {
    std::string path = GamePathToHost(gamePath);
    if (path.empty()) return path;

    std::string result;
    size_t pos = 0;
    // An absolute path keeps its leading slash, and the components are looked up from the root.
    if (path[0] == '/') {
        result = "/";
        pos = 1;
    }
    bool missing = false;  // once a component is absent, the rest cannot be looked up
    // The `<=` lets the last component, with no slash after it, run through the loop. Empty
    // components from doubled or trailing slashes are skipped.
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string comp = path.substr(pos, next - pos);
        pos = next + 1;
        if (comp.empty()) continue;
        std::string dir = result;
        std::string spelled = comp;
        // "." and ".." are kept as written. A component that exists exactly is kept without
        // reading its directory.
        if (!missing && comp != "." && comp != "..") {
            std::string exact = dir + comp;
            if (access(exact.c_str(), F_OK) != 0) {
                std::string found;
                if (FindNoCase(dir, comp, found)) {
                    spelled = found;
                } else {
                    // The rest of the path keeps the caller's spelling, so a file about to be
                    // created gets the name it was asked for.
                    missing = true;
                }
            }
        }
        result += spelled;
        // Example: "a/b" appends "a/" and then "b", because pos has passed the end after the last
        // component.
        if (pos <= path.size()) result += '/';
    }
    return result;
}

File::~File() {
    Close();
}

// The moved-from File holds -1, so its destructor closes nothing.
File::File(File&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor this object held before it takes the other's.
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool File::Open(std::string_view gamePath, OpenMode mode) {
    return OpenHost(ResolvePath(gamePath), mode);
}

int OpenRegularHostFile(const char* hostPath, OpenMode mode) {
    // Without waiting: a FIFO in a file's place would hold the open until a writer or a reader
    // came. Only a regular file is taken, and then reads and writes wait again as before.
    const int flags = OpenFlags(mode);
    const int fd = ::open(hostPath, flags | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    struct stat st;
    // F_SETFL sets the status flags whole: the open's own, without O_NONBLOCK.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool File::OpenHost(const std::string& hostPath, OpenMode mode) {
    Close();
    if (hostPath.empty()) return false;
    // Only the modes that can create or truncate count as changes. Read and ReadWrite opens pass
    // straight through.
    if (mode == OpenMode::Create || mode == OpenMode::Append) StepOrCrash();
    m_fd = OpenRegularHostFile(hostPath.c_str(), mode);
    return m_fd >= 0;
}

bool File::CreateUnique(std::string& hostTemplate, uint32_t mode) {
    Close();
    StepOrCrash();
    const int fd = mkostemp(hostTemplate.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkostemp creates the file with mode 0600. This applies the requested mode minus the umask,
    // as open would have done.
    fchmod(fd, static_cast<mode_t>(mode) & ~CurrentUmask());
    m_fd = fd;
    return true;
}

void File::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int64_t File::Read(void* buffer, size_t size) {
    if (m_fd < 0) return -1;
    size_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < size) {
        ssize_t r = ::read(m_fd, p + done, size - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            // A failure after some bytes arrived returns what was read. It returns -1 only when
            // nothing was read.
            return done ? static_cast<int64_t>(done) : -1;
        }
        // End of file ends the loop early, so a short count means the file ended.
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

int64_t File::Write(const void* buffer, size_t size) {
    if (m_fd < 0) return -1;
    BeforeFileChange();
    const int64_t budget = g_writeBudget.load();
    // Example: a budget of 10 and a size of 16 write 10 bytes, leave the budget at 0 and return -1
    // with ENOSPC.
    const bool full = budget >= 0 && static_cast<uint64_t>(budget) < size;
    const size_t allowed = full ? static_cast<size_t>(budget) : size;
    const bool crash = AtCrashPoint();
    // At the crash point only half of what is allowed reaches the disk before the kill, which
    // leaves a torn write behind.
    const size_t wanted = crash ? allowed / 2 : allowed;
    size_t done = 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (done < wanted) {
        ssize_t r = ::write(m_fd, p + done, wanted - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<size_t>(r);
    }
    if (crash) CrashNow();
    if (budget >= 0) g_writeBudget -= static_cast<int64_t>(done);
    if (full) {
        errno = ENOSPC;
        return -1;
    }
    return static_cast<int64_t>(done);
}

int64_t File::Seek(int64_t offset, SeekOrigin origin) {
    if (m_fd < 0) return -1;
    int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                 : origin == SeekOrigin::Current ? SEEK_CUR
                                                 : SEEK_END;
    // The off_t cast relies on a 64-bit off_t for large offsets.
    off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t File::Tell() const {
    if (m_fd < 0) return -1;
    off_t r = ::lseek(m_fd, 0, SEEK_CUR);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t File::Size() const {
    if (m_fd < 0) return -1;
    struct stat st;
    if (fstat(m_fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool File::Flush() {
    if (m_fd < 0) return false;
    // This counts as a step, so tests can kill the process just before the data is made durable.
    StepOrCrash();
    return ::fsync(m_fd) == 0;
}

bool File::Lock(bool wait) {
    if (m_fd < 0) return false;
    int r;
    do {
        // An exclusive lock. Without wait, it fails at once when another holder has the lock.
        r = flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool File::IsRemoved() const {
    struct stat st;
    // A link count of 0 means the open file was unlinked or replaced by a rename while it was
    // still held.
    return m_fd >= 0 && fstat(m_fd, &st) == 0 && st.st_nlink == 0;
}

bool ReadWholeFile(std::string_view gamePath, std::vector<uint8_t>& out, int64_t maxSize) {
    return ReadWholeHostFile(ResolvePath(gamePath), out, maxSize);
}

bool ReadWholeHostFile(const std::string& hostPath, std::vector<uint8_t>& out, int64_t maxSize) {
    out.clear();
    File f;
    if (!f.OpenHost(hostPath, OpenMode::Read)) return false;
    int64_t size = f.Size();
    // A file larger than maxSize is refused before any memory is allocated for it.
    if (size < 0 || size > maxSize) return false;
    out.resize(static_cast<size_t>(size));
    // A short read, such as a file shrinking meanwhile, counts as failure.
    return f.Read(out.data(), out.size()) == size;
}

bool WriteWholeFileAtomic(std::string_view gamePath, const void* data, size_t size) {
    StagedFile file;
    // The StagedFile holds the data until Commit puts it in place. Commit is reached only if Write
    // succeeded.
    return file.Write(gamePath, data, size) && file.Commit();
}

bool FileExists(std::string_view gamePath) {
    struct stat st;
    std::string p = ResolvePath(gamePath);
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(std::string_view gamePath) {
    struct stat st;
    std::string p = ResolvePath(gamePath);
    // lstat reports a dangling symlink as present, unlike FileExists, which follows links and
    // wants a regular file.
    return !p.empty() && lstat(p.c_str(), &st) == 0;
}

bool DirectoryExists(std::string_view gamePath) {
    std::string p = ResolvePath(gamePath);
    return !p.empty() && IsDirectory(p);
}

CreateDirResult CreateDirectory(std::string_view gamePath) {
    std::string p = ResolvePath(gamePath);
    if (p.empty()) return CreateDirResult::Failed;
    BeforeFileChange();
    if (::mkdir(p.c_str(), 0755) == 0) return CreateDirResult::Created;
    // EEXIST is reported as AlreadyExists even when the existing entry is not a directory.
    if (errno == EEXIST) return CreateDirResult::AlreadyExists;
    return CreateDirResult::Failed;
}

bool DeleteFile(std::string_view gamePath) {
    std::string p = ResolvePath(gamePath);
    // Directories are refused here, because unlink would fail on them anyway.
    if (p.empty() || IsDirectory(p)) return false;
    StepOrCrash();
    return ::unlink(p.c_str()) == 0;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
    File in;
    if (!in.Open(from, OpenMode::Read)) return false;
    std::string target = ResolvePath(to);
    // The existence check is made before the open, which truncates the target with O_TRUNC.
    if (failIfExists && access(target.c_str(), F_OK) == 0) return false;
    File out;
    if (!out.OpenHost(target, OpenMode::Create)) return false;
    // Copies in 64 KiB chunks. Each chunk passes Write's budget and crash-point checks.
    std::vector<uint8_t> buf(1 << 16);
    for (;;) {
        int64_t n = in.Read(buf.data(), buf.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (out.Write(buf.data(), static_cast<size_t>(n)) != n) return false;
    }
    return true;
}

bool ReplaceFile(std::string_view from, std::string_view to) {
    std::string src = ResolvePath(from);
    std::string dst = ResolvePath(to);
    return !src.empty() && !dst.empty() && RenameHostFile(src, dst);
}

bool LinkFile(std::string_view from, std::string_view to) {
    std::string src = ResolvePath(from);
    std::string dst = ResolvePath(to);
    return !src.empty() && !dst.empty() && LinkHostFile(src, dst);
}

bool LinkHostFile(const std::string& from, const std::string& to) {
    // The step is counted before the test switch, so crash points land on the same step whether or
    // not hard links are available.
    StepOrCrash();
    if (!g_hardLinks) {
        errno = EPERM;  // as a file system without hard links answers
        return false;
    }
    return ::link(from.c_str(), to.c_str()) == 0;
}

bool RenameHostFile(const std::string& from, const std::string& to) {
    StepOrCrash();
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameHostFileNoReplace(const std::string& from, const std::string& to) {
    StepOrCrash();
    // Fails with EEXIST, rather than overwriting, when the target is already there.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool ExchangeHostFiles(const std::string& a, const std::string& b) {
    StepOrCrash();
    // When exchange is switched off, this returns false after the step without calling renameat2.
    return g_exchange &&
           ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool RemoveHostFile(const std::string& hostPath) {
    StepOrCrash();
    return ::unlink(hostPath.c_str()) == 0;
}

bool MatchWildcard(std::string_view pattern, std::string_view name) {
    // Iterative match with one backtrack point for the last '*'.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            // On a mismatch after a '*', the star takes one more character of the name and
            // matching resumes just after it. Example: "*.sav" against "a.SAV" retries until
            // ".SAV" lines up with ".sav".
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> FindFiles(std::string_view folder, std::string_view pattern) {
    std::vector<std::string> names;
    // An empty folder means the current directory, which is not resolved.
    std::string dir = folder.empty() ? std::string(".") : ResolvePath(folder);
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        // Names are converted to the game's form before matching, and the matched names are
        // returned in that form.
        std::string cp = HostPathToGame(n);
        if (MatchWildcard(pattern, cp)) names.push_back(std::move(cp));
    }
    closedir(d);
    // readdir's order is arbitrary, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string GetCurrentDirectory() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return {};
    return HostPathToGame(buf);
}

bool SetCurrentDirectory(std::string_view gamePath) {
    std::string p = ResolvePath(gamePath);
    return !p.empty() && ::chdir(p.c_str()) == 0;
}

void SetWriteBudgetForTest(int64_t bytes) {
    g_writeBudget = bytes;
}

void SetCrashPointForTest(int64_t step) {
    g_writeSteps = 0;
    g_crashPoint = step;
}

void SetFileSystemForTest(bool hardLinks, bool exchange) {
    g_hardLinks = hardLinks;
    g_exchange = exchange;
}

std::string GetProgramDirectory() {
    char buf[PATH_MAX];
    // readlink does not add a terminating NUL, so only n bytes are used. A path filling the buffer
    // may have been cut short.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    // An executable at the root, such as "/game", yields "/" rather than an empty string.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform
