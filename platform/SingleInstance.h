// The single-instance guard: a named lock held for the life of the process (the system drops
// it when the process ends, however it ends).
#pragma once

#include <memory>
#include <string>

namespace platform {

class InstanceLock {
public:
    // Why no lock could be had, as the failing calls said it at the time.
    struct Failure {
        enum class Step { Open, Lock };
        Step step = Step::Open;
        int error = 0;       // errno of that call (for Open, of the read-only open, the last tried)
        bool found = false;  // for Open: lstat found an entry under the name then
        // Something is under the lock's name that cannot be opened, so that removing it clears
        // the way. Not so where nothing is found there (in a folder the player may not enter,
        // nothing is), nor where the file opened and the lock was refused: a new file in its
        // place would be refused too.
        bool IsUnopenableEntry() const;
    };

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock kept in the file at that path (see InstanceLockPath). Null when the lock
    // file can neither be made nor opened, or cannot be locked; `failure`, when given, then
    // says why. When another holder has the lock (another process, or another lock object of
    // this one), *alreadyExists is set and the object returned holds nothing.
    static std::unique_ptr<InstanceLock> CreateAt(const std::string& path, bool* alreadyExists,
                                                  Failure* failure = nullptr);

private:
    explicit InstanceLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// The path of the lock file of that name, in the user's runtime folder ($XDG_RUNTIME_DIR;
// where it is not set or does not exist, the user's cache folder; else /tmp).
std::string InstanceLockPath(const char* name);

}  // namespace platform
