#include "platform/Folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/Text.h"

namespace platform {
namespace {

// Host (UTF-8) home folder.
std::string HostHome() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    std::vector<char> buf(16384);
    passwd pw;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string StripTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The first line `xdg-user-dir name` prints, or empty when it cannot be run or fails.
std::string RunXdgUserDir(const char* name) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        char* const argv[] = {const_cast<char*>("xdg-user-dir"), const_cast<char*>(name), nullptr};
        execvp("xdg-user-dir", argv);
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            if (out.size() < PATH_MAX) out.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    size_t lf = out.find('\n');
    if (lf != std::string::npos) out.resize(lf);
    return out;
}

}  // namespace

std::string GetHomeFolder() {
    return Utf8ToCp932(StripTrailingSlash(HostHome()));
}

std::string GetAppDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return Utf8ToCp932(StripTrailingSlash(xdg));
    std::string home = StripTrailingSlash(HostHome());
    if (home.empty()) return {};
    return Utf8ToCp932(home + "/.local/share");
}

std::string GetUserFolder(UserFolder which) {
    const char* name = "DOCUMENTS";
    const char* fallback = "Documents";
    if (which == UserFolder::Desktop) {
        name = "DESKTOP";
        fallback = "Desktop";
    } else if (which == UserFolder::Pictures) {
        name = "PICTURES";
        fallback = "Pictures";
    }
    std::string home = StripTrailingSlash(HostHome());
    std::string answer = StripTrailingSlash(RunXdgUserDir(name));
    if (!answer.empty() && answer[0] == '/' && answer != home) return Utf8ToCp932(answer);
    if (home.empty()) return {};
    return Utf8ToCp932(home + "/" + fallback);
}

std::string GetUserName() {
    std::vector<char> buf(16384);
    passwd pw;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return Utf8ToCp932(found->pw_name);
    return {};
}

std::string GetComputerName() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return Utf8ToCp932(buf);
}

}  // namespace platform
