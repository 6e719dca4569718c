// Add-on archives beside the game: downloadable items ("DLC", item numbers 0-9) and patches
// ("PATCH", a version number), found as "patch*.chs" in the install folder and described by
// their entry "content.def". Filled once at start-up.
#pragma once

#include <string>

#include "engine/CQnString.h"

inline constexpr int kAddonItemCount = 10;
inline constexpr int kAddonPathSize = 260;
inline constexpr int kDlcNameSize = 64;
// Source ids of the add-ons in the replace map and the definition tables: item n is 50 + n.
inline constexpr int kAddonFirstSourceId = 50;
inline constexpr int kPatchSourceId = 99;

// Finds and classifies every "patch*.chs" of the current folder; addonFound[n] becomes 1 for
// each item number found, else 0. Returns 0.
int ScanPatchArchives(int (&addonFound)[kAddonItemCount]);

// Classifies one archive: its item number, or -1 (not an add-on of this game, a patch, or
// unreadable). A patch of a version not below the current one becomes the patch in use.
int ReadContentDef(const char* archivePath);

// The values of a content.def text, upper-cased; an absent key has the empty value.
struct ContentDef {
    std::string gameTitle;
    std::string type;
    std::string dlcId;
    std::string dlcName;
    std::string patchVer;
};
ContentDef ParseContentDef(CQnString text);

// The value of a text made only of the digits 0-9; -1 for an empty text, any other byte, or a
// value that does not fit an int.
int ParseDecimal(const CQnString& text);

// The archive path of item n (0-9), else null.
const char* GetPatchArchivePath(int item);

// The archive path a source id stands for: items 50-59 and the patch 99; "" for any other id.
const char* GetAddonSourcePath(int sourceId);
