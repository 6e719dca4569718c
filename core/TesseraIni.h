// Tessera.ini as the program sees it: the copy in the install folder, which an installed game
// cannot change, under the user's own copy in the user's configuration folder. The program
// writes only the user's copy, and a key found there wins over the install folder's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TesseraIni {
public:
    // installFolder: a game path (CP932).
    explicit TesseraIni(std::string_view installFolder);

    // The profile calls' rules: the default when neither copy has the key.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue, size_t bufferSize = 256) const;
    int32_t GetInt(std::string_view section, std::string_view key, int32_t defaultValue) const;
    // Into the user's copy, its folder created as needed; false when it cannot be written.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value) const;

    const std::string& GetInstallPath() const { return m_installPath; }
    // Empty when the user has no configuration folder.
    const std::string& GetUserPath() const { return m_userPath; }

private:
    // The copy that has the key: the user's when it has it, else the install folder's.
    const std::string& PathFor(std::string_view section, std::string_view key) const;

    std::string m_installPath;
    std::string m_userFolder;
    std::string m_userPath;
};
