/*
 * Locates the user's home, data, configuration and standard folders from the XDG environment
 * variables, the user's user-dirs.dirs and the password database, and returns them as game paths
 * through HostPathToGame with trailing slashes stripped. HostHome feeds every folder lookup;
 * UserDir reads user-dirs.dirs lines and UserDirValue unquotes them for GetUserFolder. The user
 * and host names are converted from UTF-8 to CP932, and any lookup that fails gives an empty
 * string.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/File.h"
#include "platform/Text.h"

namespace platform {
namespace {

// Host (UTF-8) home folder.
std::string HostHome() {
    const char* home = std::getenv("HOME");
    // Only an absolute $HOME is taken; an empty or relative one falls through to the account's
    // entry.
    if (home && home[0] == '/') return home;
    std::vector<char> buf(16384);
    passwd pw;
    passwd* found = nullptr;
    // getpwuid_r keeps the entry's strings in buf; when they do not fit, the call fails and the
    // empty answer follows.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string StripTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The value of a user-dirs.dirs line, "$HOME/..." or "/...", with the shell's escapes of a
// double-quoted string undone; empty for any other form.
std::string UserDirValue(std::string_view quoted, const std::string& home) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return {};
    std::string value;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '\\' && i + 2 < quoted.size() &&
            std::string_view("\"\\$`").find(quoted[i + 1]) != std::string_view::npos)
            value += quoted[++i];
        else
            value += c;
    }
    constexpr std::string_view kHome = "$HOME";
    // "$HOME" counts only whole or followed by '/': with home "/home/u", "$HOME/Docs" gives
    // "/home/u/Docs", while "$HOMEX/a" falls to the absolute check below and gives empty.
    if (value.compare(0, kHome.size(), kHome) == 0 &&
        (value.size() == kHome.size() || value[kHome.size()] == '/'))
        return home + value.substr(kHome.size());
    return !value.empty() && value.front() == '/' ? value : std::string();
}

// The folder the desktop names XDG_<name>_DIR: the user's user-dirs.dirs, else the environment;
// empty when neither names one. Read here rather than through xdg-user-dir, which would fork the
// whole program at start-up.
std::string UserDir(const char* name, const std::string& home) {
    const std::string key = std::string("XDG_") + name + "_DIR";
    std::string answer;
    // An absolute environment value is only the starting answer; each valid matching line of the
    // file replaces it, so the file's last one wins.
    if (const char* env = std::getenv(key.c_str()); env && env[0] == '/') answer = env;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string config = xdg && xdg[0] == '/' ? std::string(xdg)
                               : home.empty()       ? std::string()
                                                    : home + "/.config";
    std::vector<uint8_t> bytes;
    // With no configuration folder or no readable file, the environment's answer stands.
    if (config.empty() || !ReadWholeHostFile(config + "/user-dirs.dirs", bytes)) return answer;
    std::istringstream file(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(file, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string_view rest = std::string_view(line).substr(start);
        // The key must be followed directly by '=', so "XDG_DESKTOP_DIRX=" and "XDG_DESKTOP_DIR ="
        // are both skipped.
        if (rest.substr(0, key.size()) != key || rest.substr(key.size(), 1) != "=") continue;
        rest.remove_prefix(key.size() + 1);
        // Trailing blanks and a CR are dropped so that the closing quote is the last character
        // UserDirValue sees.
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
            rest.remove_suffix(1);
        if (std::string value = UserDirValue(rest, home); !value.empty()) answer = value;
    }
    return answer;
}

}  // namespace

std::string GetHomeFolder() {
    return HostPathToGame(StripTrailingSlash(HostHome()));
}

std::string GetAppDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return HostPathToGame(StripTrailingSlash(xdg));
    std::string home = StripTrailingSlash(HostHome());
    if (home.empty()) return {};
    return HostPathToGame(home + "/.local/share");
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
    // The program's own folder always sits below the base, whichever base was chosen.
    return HostPathToGame(base + "/varentioEx");
}

std::string GetStagingNotesFolder() {
    const std::string config = GetProgramConfigFolder();
    // An empty configuration folder stays empty instead of becoming "/staging" at the root.
    return config.empty() ? config : config + "/staging";
}

std::string GetUserFolder(UserFolder which) {
    // Any value other than Desktop or Pictures gets the Documents names.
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
    std::string answer = StripTrailingSlash(UserDir(name, home));
    // An answer equal to the home folder counts as unconfigured: with home "/home/u" and
    // XDG_DESKTOP_DIR="$HOME/", the result is "/home/u/Desktop".
    if (!answer.empty() && answer[0] == '/' && answer != home) return HostPathToGame(answer);
    if (home.empty()) return {};
    return HostPathToGame(home + "/" + fallback);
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
    // One byte is held back and the buffer is zeroed, so a truncated name still ends in a
    // terminator.
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return Utf8ToCp932(buf);
}

}  // namespace platform
