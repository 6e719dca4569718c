#include "platform/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/Process.h"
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
    std::string out;
    if (RunProgram({"xdg-user-dir", name}, &out, PATH_MAX) != 0) return {};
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

std::string GetProgramConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = StripTrailingSlash(xdg);
    } else {
        const std::string home = StripTrailingSlash(HostHome());
        if (home.empty()) return {};
        base = home + "/.config";
    }
    return Utf8ToCp932(base + "/varentioEx");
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
