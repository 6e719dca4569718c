// Ini files with the rules of the Windows profile calls: sections and keys are matched without
// regard to ASCII case, a missing file, section or key gives the caller's default, and a write
// changes only the line of its key (or adds it), keeping every other line byte for byte. A file
// far larger than an ini file of the game is read as missing.
// Paths are game paths (CP932, either separator); the file's text is CP932 as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The value of `key` in `section`, surrounding blanks and one pair of matching quotes removed,
// cut to bufferSize - 1 bytes like the Windows call's buffer. The default loses trailing blanks.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view path,
                                    size_t bufferSize = 256);

// The decimal number at the start of the value (an optional sign, digits up to the first other
// character; a value without digits gives 0); the default when the key is missing.
int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                             std::string_view path);

// True when the file has `key` in `section`, whatever its value.
bool HasPrivateProfileKey(std::string_view section, std::string_view key, std::string_view path);

// Sets `key` in `section` to `value`, creating the file, the section or the key as needed.
// The file is replaced in one step (written beside it, then renamed), so a failed write leaves
// the old file. False when the file cannot be written, or when it is there but cannot be read
// (too large, for one): its other lines would be lost.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view path);

}  // namespace platform
