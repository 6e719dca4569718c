#include "platform/SingleInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/ProcessEnd.h"

namespace platform {
namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The user's cache folder, made when missing: $XDG_CACHE_HOME when it is an absolute path, else
// the home folder's ".cache". Empty when it cannot be had.
std::string UserCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string folder;
    if (cache != nullptr && cache[0] == '/') {
        folder = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd* user = getpwuid(getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/') return {};
        folder = std::string(home) + "/.cache";
    }
    if (IsFolder(folder)) return folder;
    BeforeFileChange();
    return mkdir(folder.c_str(), 0700) == 0 ? folder : std::string();
}

}  // namespace

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

std::string InstanceLockPath(const char* name) {
    std::string file = name != nullptr ? name : "";
    for (char& c : file) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && IsFolder(runtime)) {
        return std::string(runtime) + "/" + file + ".lock";
    }
    // Not set, or naming a folder that does not exist (sessions started without a login
    // manager): the user's cache folder, where desktop libraries such as GLib fall back too.
    const std::string cache = UserCacheFolder();
    if (!cache.empty()) {
        return cache + "/" + file + ".lock";
    }
    // /tmp is shared between users: the user id keeps their locks apart.
    return "/tmp/" + file + "-" + std::to_string(getuid()) + ".lock";
}

bool InstanceLock::Failure::IsUnopenableEntry() const {
    // Only an entry found under the name can be in the way: EACCES alone does not say that one is
    // there, as a folder the player may not enter gives it too. The errors left out say that
    // nothing is reached through the name (a link found there leads nowhere) or that the name
    // itself cannot be.
    return step == Step::Open && found && error != ENOENT && error != ENOTDIR &&
           error != ENAMETOOLONG;
}

std::unique_ptr<InstanceLock> InstanceLock::CreateAt(const std::string& path, bool* alreadyExists,
                                                     Failure* failure) {
    *alreadyExists = false;
    // The file outlives its process: one this user may not write (another user's, a read-only
    // one, a folder) still locks when it opens to read, as flock needs no more. No open waits.
    BeforeFileChange();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) {
        if (failure != nullptr) {
            const int error = errno;
            struct stat st;
            *failure = {Failure::Step::Open, error, lstat(path.c_str(), &st) == 0};
        }
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error != EWOULDBLOCK) {
            if (failure != nullptr) {
                *failure = {Failure::Step::Lock, error};
            }
            return nullptr;
        }
        *alreadyExists = true;
        return std::unique_ptr<InstanceLock>(new InstanceLock(-1));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

}  // namespace platform
