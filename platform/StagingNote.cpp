#include "platform/StagingNote.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/StagedFile.h"
#include "platform/Text.h"

namespace platform {
namespace {

constexpr std::string_view kNoteTemplate = "/note-XXXXXX";
constexpr uint32_t kNoteMode = 0600;
// A start-up cleaning can take a note between its creation and its lock; a new name is tried.
constexpr int kCreateAttempts = 4;

// The folder the file at `gamePath` goes to, as an absolute host path; empty when unknown.
std::string HostFolderOf(std::string_view gamePath) {
    const std::string target = ResolvePath(gamePath);
    const size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string()
                         : slash == 0               ? std::string("/")
                                                    : target.substr(0, slash);
    if (folder.empty() || folder[0] != '/') {
        char current[PATH_MAX];
        if (!getcwd(current, sizeof current)) return {};
        folder = folder.empty() ? std::string(current) : std::string(current) + "/" + folder;
    }
    return folder;
}

// Makes a host folder with every missing parent.
void MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
}

// The note's name in its folder reaches the disk too, so that after a power cut no temporary
// file outlives the note that names its folder.
bool FlushFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = fsync(fd) == 0;
    close(fd);
    return flushed;
}

// A dead writer's note, its folder cleaned and the note removed; false for a living writer's.
bool TakeNote(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat opened, named;
    bool taken = false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
        lstat(path.c_str(), &named) == 0 && S_ISREG(opened.st_mode) &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        char folder[PATH_MAX + 1];
        size_t size = 0;
        ssize_t n;
        while (size < sizeof folder && (n = read(fd, folder + size, sizeof folder - size)) > 0)
            size += static_cast<size_t>(n);
        // Whole only with its terminating zero, the one zero it holds.
        if (size > 1 && folder[size - 1] == 0 && strlen(folder) == size - 1)
            RemoveStaleStagedFiles(HostPathToGame(folder));
        taken = RemoveHostFile(path);
    }
    close(fd);
    return taken;
}

}  // namespace

StagingNote::StagingNote(std::string_view notesFolder, std::string_view gamePath) {
    const std::string folder = HostFolderOf(gamePath);
    const std::string notes = ResolvePath(notesFolder);
    if (folder.empty() || notes.empty()) return;
    MakeFolders(notes);
    for (int attempt = 0; attempt < kCreateAttempts && m_path.empty(); ++attempt) {
        std::string path = notes + std::string(kNoteTemplate);
        if (!m_file.CreateUnique(path, kNoteMode)) return;
        m_file.Lock(true);
        if (m_file.IsRemoved()) {
            m_file.Close();
            continue;
        }
        m_path = std::move(path);
    }
    // The terminating zero, which no path holds, tells a whole note from one cut short.
    const auto size = static_cast<int64_t>(folder.size() + 1);
    if (!m_path.empty() && (m_file.Write(folder.c_str(), folder.size() + 1) != size ||
                            !m_file.Flush() || !FlushFolder(notes)))
        Drop();
}

StagingNote::~StagingNote() {
    Drop();
}

void StagingNote::Drop() {
    if (!m_path.empty()) RemoveHostFile(m_path);
    m_path.clear();
    m_file.Close();
}

int RemoveStaleStagingNotes(std::string_view notesFolder) {
    const std::string notes = ResolvePath(notesFolder);
    std::vector<std::string> names;
    if (DIR* d = notes.empty() ? nullptr : opendir(notes.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        closedir(d);
    }
    int removed = 0;
    for (const std::string& name : names) removed += TakeNote(notes + "/" + name) ? 1 : 0;
    return removed;
}

}  // namespace platform
