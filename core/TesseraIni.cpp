/*
 * Works out the two paths of the ini file when it is built: the install folder's copy, and the
 * user's copy in the program's configuration folder. Each read then goes to a single file: the
 * user's copy when that copy already holds the section and key, otherwise the install copy. Writes
 * go only to the user's copy.
 */
#include "core/TesseraIni.h"

#include <algorithm>
#include <climits>

#include "core/Settings.h"
#include "engine/PathUtil.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"

TesseraIni::TesseraIni(std::string_view installFolder) {
    char path[PATH_MAX];
    JoinPath(path, sizeof path, std::string(installFolder).c_str(), kIniFileName);
    m_installPath = path;
    // In the game's own form, '\' between folders: the folder creation splits paths only
    // there. A CP932 trail byte is never '/'.
    m_userFolder = platform::GetProgramConfigFolder();
    std::replace(m_userFolder.begin(), m_userFolder.end(), '/', '\\');
    // With no configuration folder, m_userPath stays empty. PathFor then always picks the install
    // copy, and WriteString returns false.
    if (!m_userFolder.empty()) {
        JoinPath(path, sizeof path, m_userFolder.c_str(), kIniFileName);
        m_userPath = path;
    }
}

const std::string& TesseraIni::PathFor(std::string_view section, std::string_view key) const {
    // A key the user's copy holds wins even when its value is empty. A missing key, or no user
    // copy, sends the read to the install copy, and the profile call's default applies if that
    // copy lacks the key too.
    const bool user =
        !m_userPath.empty() && platform::HasPrivateProfileKey(section, key, m_userPath);
    return user ? m_userPath : m_installPath;
}

std::string TesseraIni::GetString(std::string_view section, std::string_view key,
                                  std::string_view defaultValue, size_t bufferSize) const {
    return platform::GetPrivateProfileString(section, key, defaultValue, PathFor(section, key),
                                             bufferSize);
}

int32_t TesseraIni::GetInt(std::string_view section, std::string_view key,
                           int32_t defaultValue) const {
    return platform::GetPrivateProfileInt(section, key, defaultValue, PathFor(section, key));
}

bool TesseraIni::WriteString(std::string_view section, std::string_view key,
                             std::string_view value) const {
    if (m_userPath.empty()) return false;
    // The folder is made before each write, since the user's copy may not exist until the first
    // setting is saved. What is returned is the write's own result.
    CreateDirectoryRecursive(m_userFolder.c_str());
    return platform::WritePrivateProfileString(section, key, value, m_userPath);
}
