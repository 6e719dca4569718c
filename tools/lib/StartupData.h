// The smallest data folder the program starts on: data.fpk with the identity file and the
// definition tables, chip.fpk with the message-window picture, and Tessera.ini. Tests leave
// parts out to provoke the start-up failures.
#pragma once

#include <string>

namespace tools {

// The values of the identity file written.
inline constexpr const char kStartupRegistryKey[] = "varentioEx";
inline constexpr const char kStartupSaveDir[] = "varentioEx";

struct StartupDataOptions {
    bool dataArchive = true;  // data.fpk
    bool identity = true;     // id.ddf inside it
    bool tables = true;       // the five definition tables inside it
    bool messageChip = true;  // chip.fpk with MesChip.kg
    std::string iniText =     // Tessera.ini; empty writes none
        "[general]\r\nwindow=true\r\n";
    // logo.conf inside data.fpk, without logos: the game goes on to the title and stays there
    // instead of leaving at its first tick for want of the file.
    bool logoConf = false;
    std::string saveDir = kStartupSaveDir;  // SAVEDIR of id.ddf
};

// Writes the files into an existing folder; false when one could not be written.
bool WriteStartupData(const std::string& folder, const StartupDataOptions& options = {});

}  // namespace tools
