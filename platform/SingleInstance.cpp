#include "platform/SingleInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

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
    if (runtime != nullptr && runtime[0] != '\0') {
        return std::string(runtime) + "/" + file + ".lock";
    }
    // /tmp is shared between users: the user id keeps their locks apart.
    return "/tmp/" + file + "-" + std::to_string(getuid()) + ".lock";
}

std::unique_ptr<InstanceLock> InstanceLock::Create(const char* name, bool* alreadyExists) {
    *alreadyExists = false;
    const int fd = open(InstanceLockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        if (!held) {
            return nullptr;
        }
        *alreadyExists = true;
        return std::unique_ptr<InstanceLock>(new InstanceLock(-1));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

}  // namespace platform
