// The logo sequence of logo.conf: entries with candidate pictures and voices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LogoVoice {
    int32_t character = 0;
    int32_t number = 0;
    int32_t month = 0;  // 0: any day
    int32_t day = 0;
};

struct LogoEntry {
    std::vector<std::string> images;
    std::vector<LogoVoice> voices;
    bool syncVoice = false;  // image i goes with voice i
    int32_t time = 0;        // minimum display time, milliseconds
    bool skippable = false;
};

struct LogoChoice {
    std::string picture;  // empty: none
    int32_t character = -1;
    int32_t number = -1;
};

// The entries of the last parse; they live for the program's run.
std::vector<LogoEntry>& LogoEntries();

// Parses logo.conf text into LogoEntries(); false for unbalanced braces (after the box).
bool ParseLogoConf(std::string_view text);
// Reads "logo.conf" of "data.fpk" and parses it; false when unreadable or unbalanced.
bool LoadLogoConf();
// The picture and voice of an entry for the navigator's voice character (-1 none) on a date,
// drawing from the engine's random generator.
LogoChoice ChooseLogoVoice(const LogoEntry& entry, int32_t navigatorCharacter, int month, int day);
