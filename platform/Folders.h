// The user's folders, user name and computer name. Folders are returned as game paths
// (HostPathToGame, '/' separators), which name the host's folders byte for byte; names are text,
// with '?' for a character CP932 lacks. An empty result means the folder cannot be located.
#pragma once

#include <string>

namespace platform {

// $HOME, else the home folder of the user's account.
std::string GetHomeFolder();

// The folder for the application's own data: $XDG_DATA_HOME when it is an absolute path, else
// the home folder's ".local/share". It need not exist yet.
std::string GetAppDataFolder();

// The user's configuration folder for this program: $XDG_CONFIG_HOME when it is an absolute
// path, else the home folder's ".config", with "varentioEx" below it (where the registry keeps
// its keys too). It need not exist yet.
std::string GetProgramConfigFolder();

// Where the program notes a folder it writes into that no start looks into otherwise
// (StagingNote): "staging" in its configuration folder; empty when that cannot be located.
std::string GetStagingNotesFolder();

enum class UserFolder { Documents, Desktop, Pictures };

// The folder `xdg-user-dir` names (run directly, without a shell), else the default below the
// home folder ("Documents", "Desktop", "Pictures"). An answer that is the home folder itself
// means the folder is not configured, and gives the default too. It need not exist.
std::string GetUserFolder(UserFolder which);

// The login name of the user running the program; empty when it cannot be found.
std::string GetUserName();
// The machine's host name; empty when it cannot be found.
std::string GetComputerName();

}  // namespace platform
