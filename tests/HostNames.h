// Folder names a player's machine can bring: letters CP932 lacks, an emoji, the yen sign, a
// backslash (legal in a Linux name), a byte that is not UTF-8 (a folder from an old archive),
// and names CP932 spells, Cyrillic and Japanese (表 has the trail byte 0x5C).
#pragma once

#include <string>
#include <vector>

struct HostName {
    const char* label;
    std::string name;
    std::string shown = {};  // as a person is shown it, where that differs from `name`

    const std::string& Shown() const { return shown.empty() ? name : shown; }
};

inline const std::vector<HostName>& HostNames() {
    static const std::vector<HostName> names = {
        {"French", "Téléchargements"},
        {"German", "über"},
        {"Spanish", "España"},
        {"Danish", "Søren"},
        {"Polish", "Łódź"},
        {"Turkish", "İstanbul"},
        {"emoji", "jeu 🎮"},
        {"yen sign", "¥100"},
        {"backslash", "a\\b"},
        {"Latin-1 byte", "Tr\xE9s", "Tr\uFFFDs"},
        {"Cyrillic", "Загрузки"},
        {"Japanese", "ダウンロード表"},
    };
    return names;
}
