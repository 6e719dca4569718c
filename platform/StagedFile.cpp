#include "platform/StagedFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kInfix = ".vxtmp-";
constexpr std::string_view kUnique = "XXXXXX";
constexpr uint32_t kNewFileMode = 0644;
// A start-up cleaning can take a file between its creation and its lock; a new name is tried.
constexpr int kCreateAttempts = 4;
constexpr size_t kCopyChunk = 1 << 16;

bool IsLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A dead writer's file: nobody holds its lock, and the name still names the file opened.
bool TakeStale(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat opened, named;
    const bool stale = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
                       lstat(path.c_str(), &named) == 0 && S_ISREG(opened.st_mode) &&
                       opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
                       RemoveHostFile(path);
    close(fd);
    return stale;
}

// The name of a temporary file beside `target` (a host path) with the six letters left to fill.
std::string TempTemplate(const std::string& target) {
    const size_t slash = target.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameStart) + "." + target.substr(nameStart) + std::string(kInfix) +
           std::string(kUnique);
}

// Fills the six letters of a temporary name at random.
bool FillUnique(std::string& temp) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t bytes[kUnique.size()];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes))
        return false;
    char* letters = temp.data() + temp.size() - kUnique.size();
    for (size_t i = 0; i < kUnique.size(); ++i) letters[i] = kLetters[bytes[i] % kLetters.size()];
    return true;
}

// A whole copy of a regular file under the kept name, on disk before it counts.
bool CopyAside(std::string_view keptName, const std::string& sourceHostPath) {
    StagedFile copy;
    return copy.WriteCopy(keptName, sourceHostPath) && copy.Commit();
}

}  // namespace

StagedFile::~StagedFile() {
    Discard();
}

bool StagedFile::Create(std::string_view gamePath) {
    Discard();
    m_target = ResolvePath(gamePath);
    if (m_target.empty() || m_target.back() == '/') return false;
    // The owner keeps reading and writing the file, even where the old one barred them.
    struct stat target;
    const uint32_t mode = stat(m_target.c_str(), &target) == 0 && S_ISREG(target.st_mode)
                              ? (target.st_mode & 07777) | S_IRUSR | S_IWUSR
                              : kNewFileMode;
    for (int attempt = 0; attempt < kCreateAttempts && m_temp.empty(); ++attempt) {
        std::string temp = TempTemplate(m_target);
        if (!m_file.CreateUnique(temp, mode)) return false;
        // Where the file system has no locks the file goes on unlocked (and is never taken).
        m_file.Lock(true);
        if (m_file.IsRemoved()) {
            m_file.Close();
            continue;
        }
        m_temp = std::move(temp);
    }
    return !m_temp.empty();
}

bool StagedFile::Finish(bool written) {
    if (written && m_file.Flush()) return true;
    Discard();
    return false;
}

bool StagedFile::Write(std::string_view gamePath, const void* data, size_t size) {
    return Create(gamePath) && Finish(m_file.Write(data, size) == static_cast<int64_t>(size));
}

bool StagedFile::WriteCopy(std::string_view gamePath, const std::string& sourceHostPath) {
    File source;
    if (!source.OpenHost(sourceHostPath, OpenMode::Read) || !Create(gamePath)) return false;
    std::vector<uint8_t> buffer(kCopyChunk);
    for (;;) {
        const int64_t n = source.Read(buffer.data(), buffer.size());
        if (n <= 0) return Finish(n == 0);
        if (m_file.Write(buffer.data(), static_cast<size_t>(n)) != n) return Finish(false);
    }
}

bool StagedFile::WriteLink(std::string_view gamePath, const std::string& sourceHostPath) {
    Discard();
    m_target = ResolvePath(gamePath);
    if (m_target.empty() || m_target.back() == '/') return false;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string temp = TempTemplate(m_target);
        if (!FillUnique(temp)) return false;
        if (LinkHostFile(sourceHostPath, temp)) {
            m_temp = std::move(temp);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool StagedFile::Commit() {
    if (m_temp.empty()) return false;
    if (!RenameHostFile(m_temp, m_target)) {
        Discard();
        return false;
    }
    m_temp.clear();
    m_file.Close();
    return true;
}

// The written file takes the target's place by swapping names with it, which works for every kind
// of entry. It first takes the kept name, so that the old entry is never under a temporary name
// the start-up cleaning removes: a kill before the swap leaves the new file kept, the old in place.
bool StagedFile::CommitKeepingAside(const std::string& keptHost) {
    if (m_temp.empty() || !RenameHostFileNoReplace(m_temp, keptHost)) return false;
    if (ExchangeHostFiles(keptHost, m_target)) {
        m_temp.clear();
        m_file.Close();
        return true;
    }
    if (!RenameHostFile(keptHost, m_temp)) m_temp.clear();  // the new file stays kept
    return false;
}

void StagedFile::Discard() {
    if (!m_temp.empty()) RemoveHostFile(m_temp);
    m_temp.clear();
    m_file.Close();
}

bool ReplaceKeepingAside(std::string_view gamePath, const void* data, size_t size,
                         std::string* kept) {
    if (kept) kept->clear();
    StagedFile replacement;
    if (!replacement.Write(gamePath, data, size)) return false;
    const std::string& target = replacement.Target();
    struct stat old;
    if (lstat(target.c_str(), &old) != 0) return replacement.Commit();  // nothing to keep
    constexpr int kMaxKeptFiles = 999;
    for (int n = 1; n <= kMaxKeptFiles; ++n) {
        const std::string name = std::string(gamePath) + ".damaged" + std::to_string(n);
        const std::string host = ResolvePath(name);
        struct stat taken;
        if (host.empty()) return false;
        if (lstat(host.c_str(), &taken) == 0) continue;
        // A second name for the old entry, or for a regular file a whole copy under the kept name:
        // the entry keeps its own name until the replacement takes it over, and has it again
        // when that fails. Else the two swap names.
        bool replaced = false;
        if (LinkFile(gamePath, name) || (S_ISREG(old.st_mode) && CopyAside(name, target))) {
            replaced = replacement.Commit();
            if (!replaced) RemoveHostFile(host);
        } else {
            replaced = replacement.CommitKeepingAside(host);
        }
        if (replaced && kept) *kept = name;
        return replaced;
    }
    return false;
}

bool DuplicateFile(std::string_view from, std::string_view to) {
    const std::string source = ResolvePath(from);
    const std::string target = ResolvePath(to);
    // Already one file, as a cut duplication leaves them: a rename between two names of one file
    // would do nothing and leave the temporary name.
    struct stat a, b;
    if (stat(source.c_str(), &a) == 0 && stat(target.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
        return true;
    StagedFile twin;
    return (twin.WriteLink(to, source) || twin.WriteCopy(to, source)) && twin.Commit();
}

bool IsStagedFileName(std::string_view name) {
    const size_t tail = kInfix.size() + kUnique.size();
    if (name.size() < 2 + tail || name[0] != '.') return false;
    const std::string_view end = name.substr(name.size() - tail);
    if (end.substr(0, kInfix.size()) != kInfix) return false;
    for (char c : end.substr(kInfix.size()))
        if (!IsLetterOrDigit(c)) return false;
    return true;
}

int RemoveStaleStagedFiles(std::string_view folder) {
    const std::string dir = folder.empty() ? std::string(".") : ResolvePath(folder);
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    while (dirent* e = readdir(d)) {
        if (IsStagedFileName(e->d_name) && TakeStale(dir + "/" + e->d_name)) ++removed;
    }
    closedir(d);
    return removed;
}

}  // namespace platform
