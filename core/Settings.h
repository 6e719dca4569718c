// Who the game is, where it is installed, where the player's data goes and how the display and
// devices are to be used: id.ddf, the install and save folders and Tessera.ini [general].
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/CQnString.h"
#include "platform/d3d9/D3D9Types.h"

struct Settings {
    uint8_t window = 1;  // start windowed; after device creation, the actual state
    uint8_t ddemu = 0;
    uint8_t singletex = 0;
    uint8_t singlelayer = 0;
    uint8_t hicolor = 0;
    uint8_t guidGiven = 0;
    GUID ddGuid = {};
    uint8_t economy = 0;
    uint8_t pool = 1;
    uint8_t movelimit = 0;
    uint8_t dsemu = 1;
    uint8_t vmr9 = 0;
    uint8_t d3dxfont = 0;
    uint8_t useima = 0;
    int32_t copymethod = 0;
    int32_t adapter = -1;
    int32_t screenWidth = 1280;
    int32_t screenHeight = 720;
    uint8_t modeAvailable[2] = {};  // [0] window, [1] full screen
    int32_t windowAdapter = -1;
    int32_t windowFormat = -1;
    int32_t fullAdapter = -1;
    int32_t fullFormat = -1;
    CQnString installFolder;
    CQnString saveFolder;
    int32_t addonFound[10] = {};
    int32_t narratorId = 0;
    int32_t furtherIds[2] = {};
    // The id.ddf values TITLE, MODE, VER, REGISTRY, SAVEDIR and DISPLAY.
    CQnString ddfTitle;
    CQnString ddfMode;
    CQnString ddfVersion;
    CQnString ddfRegistry;
    CQnString ddfSaveDir;
    CQnString ddfDisplay;
};

// The game this program plays and the data mode it accepts.
inline constexpr const char kGameId[] = "VARENTIOEX";
inline constexpr const char kDataMode[] = "RETAIN";
inline constexpr const char kIniFileName[] = "Tessera.ini";

// The save folder an id.ddf SAVEDIR names below the user's data folder, as the folder's path
// relative to it: the parts between separators ('\' and '/' both separate) joined with '\',
// without empty and "." parts, each ".." taking back the part before it. So "\Maker\Game" and
// "/Maker/Game" give "Maker\Game", and "C:\Game" the folder "C:" with "Game" in it. Nothing when
// a ".." part would climb above the data folder.
std::optional<std::string> SaveFolderBelowDataFolder(const char* saveDir);

// The value of a hexadecimal text (digits 0-9, a-f, A-F); -1 for any other character, 0 for an
// empty text.
int64_t ParseHexNumber(const char* text);
// An adapter identifier written as five hexadecimal groups joined by "-" (no braces); nonzero on
// success, when *out holds it.
int ParseGuid(GUID* out, const char* text);
