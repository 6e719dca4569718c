// A registry of our own: each key is a folder, its values one ini-style file in it
// ("values.ini"). HKEY_CURRENT_USER lives in the user's config folder
// ($XDG_CONFIG_HOME, else ~/.config, then "varentioEx/registry"); HKEY_USERS and
// HKEY_LOCAL_MACHINE live in the system's config folder (the first of $XDG_CONFIG_DIRS, else
// /etc/xdg), which ordinary users can read but not change. Key and value names are matched
// without regard to ASCII case. A values file that cannot be understood reads as empty.
#pragma once

#include <cstdint>
#include <string>

#include "platform/WindowTypes.h"

namespace platform {

struct RegistryKey;
using HKEY = RegistryKey*;
extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_USERS;
extern HKEY const HKEY_LOCAL_MACHINE;

using REGSAM = DWORD;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results of the registry calls (besides ERROR_SUCCESS).
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr int32_t ERROR_ACCESS_DENIED = 5;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_KEY_HAS_CHILDREN = 1020;
constexpr int32_t ERROR_MORE_DATA = 234;
constexpr int32_t ERROR_NO_MORE_ITEMS = 259;
constexpr int32_t ERROR_CANTWRITE = 1013;

// Sub paths use '\' between keys; null or empty opens the parent key itself again.
int32_t RegCreateKeyExA(HKEY parent, const char* subKey, REGSAM access, HKEY* result,
                        DWORD* disposition);
int32_t RegOpenKeyExA(HKEY parent, const char* subKey, DWORD options, REGSAM access, HKEY* result);
int32_t RegCloseKey(HKEY key);
// With null data only the type and the size are returned; a size too small gives
// ERROR_MORE_DATA with the needed size.
int32_t RegQueryValueExA(HKEY key, const char* name, DWORD* type, uint8_t* data, DWORD* size);
int32_t RegSetValueExA(HKEY key, const char* name, DWORD type, const uint8_t* data, DWORD size);
int32_t RegQueryInfoKeyA(HKEY key, DWORD* subKeyCount);
// Sub keys in name order; *nameSize is the buffer size in and the name length out.
int32_t RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize);
// Deletes a sub key that has no sub keys of its own.
int32_t RegDeleteKeyA(HKEY key, const char* subKey);

// The folder behind a root key, for tests and diagnostics.
std::string RegistryRootFolder(HKEY root);

}  // namespace platform
