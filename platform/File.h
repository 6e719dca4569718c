// Files and folders as the game names them: CP932 paths with '\' or '/' separators, matched
// case-insensitively against what is on disk (the game's names come in any case).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host (UTF-8) path for a game path. Each component that exists on disk under another case
// is replaced by its on-disk spelling; components that do not exist are kept as written.
// A relative path stays relative to the current folder.
std::string ResolvePath(std::string_view gamePath);

enum class OpenMode {
    Read,       // existing file, read only
    ReadWrite,  // existing file, read and write
    Create,     // create or truncate, read and write
    Append,     // create if missing, writes go to the end
};

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

// An open file. Move-only; closes on destruction.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Only a regular file opens, in any mode: a FIFO, a device, a socket or a folder is refused
    // at once, never waited on.
    bool Open(std::string_view gamePath, OpenMode mode);
    // Opens a host path as it stands (no case folding), for paths that come from the host.
    bool OpenHost(const std::string& hostPath, OpenMode mode);
    // Creates a new file, read and write, from a host path whose last six characters are
    // "XXXXXX"; they are replaced by the name chosen, which no other file had. The file gets the
    // permission bits `mode` less the process's umask.
    bool CreateUnique(std::string& hostTemplate, uint32_t mode);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Bytes read or written, -1 on error. Short counts only at the end of the file.
    int64_t Read(void* buffer, size_t size);
    int64_t Write(const void* buffer, size_t size);
    // The new position, or -1 (the position is unchanged then).
    int64_t Seek(int64_t offset, SeekOrigin origin);
    int64_t Tell() const;
    int64_t Size() const;
    // Written data reaches the disk (false when the disk refuses it, as a full one does).
    bool Flush();
    // An advisory lock on the open file, shared by no other holder; without `wait` false at
    // once when another process holds it. Dropped on Close, or when the process ends.
    bool Lock(bool wait);
    // The file's last name was removed while it was open.
    bool IsRemoved() const;

private:
    int m_fd = -1;
};

// The descriptor of a host path opened as File::OpenHost opens it (close-on-exec), or -1.
// Async-signal-safe, for the crash report.
int OpenRegularHostFile(const char* hostPath, OpenMode mode);

// Reads a whole file; false when it cannot be opened or read, or when it holds more than
// `maxSize` bytes (then nothing of it is read).
bool ReadWholeFile(std::string_view gamePath, std::vector<uint8_t>& out,
                   int64_t maxSize = INT64_MAX);
// The same for a host path as it stands.
bool ReadWholeHostFile(const std::string& hostPath, std::vector<uint8_t>& out,
                       int64_t maxSize = INT64_MAX);
// Writes a whole file safely: complete and flushed under a temporary name beside it
// (StagedFile), then renamed over it. On failure the old file is as it was.
bool WriteWholeFileAtomic(std::string_view gamePath, const void* data, size_t size);

enum class CreateDirResult { Created, AlreadyExists, Failed };

bool FileExists(std::string_view gamePath);
// Whether anything has the name: a file, a folder, a FIFO, a link that leads nowhere...
bool PathExists(std::string_view gamePath);
bool DirectoryExists(std::string_view gamePath);
CreateDirResult CreateDirectory(std::string_view gamePath);
bool DeleteFile(std::string_view gamePath);
// Copies `from` to `to`; with failIfExists an existing `to` makes it fail.
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
// Renames over an existing `to`.
bool ReplaceFile(std::string_view from, std::string_view to);
// Gives the file `from` the second name `to`; fails when `to` exists, or where the file system
// keeps one name per file.
bool LinkFile(std::string_view from, std::string_view to);
// Host paths as they stand: rename over an existing `to`, a second name (as LinkFile), and
// removal.
bool RenameHostFile(const std::string& from, const std::string& to);
bool LinkHostFile(const std::string& from, const std::string& to);
bool RemoveHostFile(const std::string& hostPath);
// Renames in one step only while nothing has the name `to`; false where the file system cannot
// make sure of that.
bool RenameHostFileNoReplace(const std::string& from, const std::string& to);
// Swaps what the two names name, whatever kind of entry each is, in one step; false where the
// file system cannot.
bool ExchangeHostFiles(const std::string& a, const std::string& b);

// Names (no folder; as HostPathToGame spells them) of the entries of `folder` whose name
// matches `pattern`, a wildcard with '*' and '?' matched without regard to ASCII case. Sorted
// by name.
std::vector<std::string> FindFiles(std::string_view folder, std::string_view pattern);
// The wildcard match FindFiles uses.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// The current folder as a game path (HostPathToGame).
std::string GetCurrentDirectory();
bool SetCurrentDirectory(std::string_view gamePath);

// The folder of the running program (host path, UTF-8).
std::string GetProgramDirectory();

// Test hooks of the write layer (every write, flush, creation, rename, link and removal above).
// A budget of bytes after which writes fail as on a full disk (negative: no limit), and a step
// at which the process kills itself as a power cut or kill -9 would, halfway through a write
// (0: never; the steps are counted from this call). The file system as one without hard links
// (FAT, exFAT) and without the exchange of two names: LinkFile and ExchangeHostFiles then fail.
void SetWriteBudgetForTest(int64_t bytes);
void SetCrashPointForTest(int64_t step);
void SetFileSystemForTest(bool hardLinks, bool exchange);

}  // namespace platform
