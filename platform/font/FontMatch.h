// Face names of the game (Windows faces such as "ＭＳ ゴシック", CP932) resolved to installed font
// files through fontconfig, and the enumeration of installed families.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/font/FontTypes.h"

namespace platform {

struct FontFile {
    std::string path;
    int index = 0;                      // face index inside a collection
    std::vector<std::string> families;  // every family name of the face (UTF-8)
    bool fixedPitch = false;            // monospaced or dual-width (Japanese fixed-pitch faces)
};

// Always finds some installed file (false only when fontconfig has no font at all). A face that
// fontconfig does not know becomes the generic Japanese family it stands for: Mincho faces the
// serif family, every other face the sans-serif family.
bool MatchFontFace(const char* faceCp932, int32_t weight, bool italic, FontFile* out);

}  // namespace platform

// Calls `proc` once per installed family that has the character set of `logFont` (SHIFTJIS_CHARSET:
// faces covering Japanese; DEFAULT_CHARSET: all), restricted to one family when lfFaceName is not
// empty, in the order of their names. Family names are CP932, Japanese names preferred. Returns the
// callback's last result, 1 when nothing was enumerated.
int EnumFontFamiliesExA(const LOGFONTA* logFont, FONTENUMPROCA proc, intptr_t param,
                        uint32_t flags);
