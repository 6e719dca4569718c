/*
 * Reads and writes settings under one registry key. The key is found as root plus base path plus
 * sub path. m_key is the opened key and m_valueKey is where values go: either m_key itself or one
 * sub key opened by CreateSubKey. Open, Create or OpenReadOnly must come first; each closes
 * whatever was open. Close releases the sub key before the main key.
 */
#include "engine/CRegProfile.h"

#include <cstdio>
#include <cstring>

using namespace platform;

namespace {

constexpr uint32_t kMaxKeyName = 256;

}  // namespace

CRegProfile::CRegProfile() : m_root(HKEY_CURRENT_USER) {
    std::snprintf(m_basePath, sizeof(m_basePath), "%s", "Software");
}

CRegProfile::~CRegProfile() {
    Close();
}

// For example, base "Software" and sub "Game\Save" give "Software\Game\Save".
std::string CRegProfile::FullPath(const char* subPath) const {
    if (subPath == nullptr) {
        return m_basePath;
    }
    return std::string(m_basePath) + "\\" + subPath;
}

bool CRegProfile::OpenKey(const char* subPath, bool create, REGSAM access) {
    // Closing first means a failed open leaves no key open at all.
    Close();
    HKEY key = nullptr;
    const std::string path = FullPath(subPath);
    const int32_t result = create ? RegCreateKeyExA(m_root, path.c_str(), access, &key, nullptr)
                                  : RegOpenKeyExA(m_root, path.c_str(), 0, access, &key);
    if (result != ERROR_SUCCESS) {
        return false;
    }
    m_key = key;
    m_valueKey = key;
    // Only KEY_READ access marks the profile read-only; Create and Open both use full access.
    m_readOnly = access == KEY_READ;
    return true;
}

bool CRegProfile::Create(const char* subPath) {
    return OpenKey(subPath, true, KEY_ALL_ACCESS);
}
bool CRegProfile::Open(const char* subPath) {
    return OpenKey(subPath, false, KEY_ALL_ACCESS);
}
bool CRegProfile::OpenReadOnly(const char* subPath) {
    return OpenKey(subPath, false, KEY_READ);
}

void CRegProfile::Close() {
    // A sub key is a separate handle only when it differs from m_key; closing both when they are
    // equal would close one handle twice.
    if (m_valueKey != nullptr && m_valueKey != m_key) {
        RegCloseKey(m_valueKey);
    }
    if (m_key != nullptr) {
        RegCloseKey(m_key);
    }
    m_key = nullptr;
    m_valueKey = nullptr;
}

bool CRegProfile::SetRoot(HKEY root, const char* basePath) {
    // Refused while a key is open, since the open key was found with the old root and base.
    if (m_key != nullptr || root == nullptr || basePath == nullptr) {
        return false;
    }
    m_root = root;
    std::snprintf(m_basePath, sizeof(m_basePath), "%s", basePath);
    return true;
}

bool CRegProfile::GetString(const char* name, char* buffer, uint32_t bufferSize) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    // The first query only learns type and size, so a value of the wrong type or too big is
    // refused before any bytes are copied.
    if (m_valueKey == nullptr || buffer == nullptr ||
        RegQueryValueExA(m_valueKey, name, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size > bufferSize) {
        return false;
    }
    if (RegQueryValueExA(m_valueKey, name, &type, reinterpret_cast<uint8_t*>(buffer), &size) !=
        ERROR_SUCCESS) {
        return false;
    }
    // A value stored without its terminator still reads as a string when there is room.
    if (size == 0 || buffer[size - 1] != '\0') {
        if (size >= bufferSize) {
            return false;
        }
        buffer[size] = '\0';
    }
    return true;
}

bool CRegProfile::GetDWORD(const char* name, uint32_t* value) {
    DWORD type = REG_NONE;
    uint8_t bytes[4];
    DWORD size = sizeof(bytes);
    if (m_valueKey == nullptr || value == nullptr ||
        RegQueryValueExA(m_valueKey, name, &type, bytes, &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(bytes)) {
        return false;
    }
    *value = bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
             (uint32_t{bytes[3]} << 24);
    return true;
}

bool CRegProfile::GetBinary(const char* name, void* buffer, uint32_t* size) {
    if (size == nullptr) {
        return false;
    }
    DWORD type = REG_NONE;
    DWORD needed = 0;
    if (m_valueKey == nullptr ||
        RegQueryValueExA(m_valueKey, name, &type, nullptr, &needed) != ERROR_SUCCESS ||
        type != REG_BINARY) {
        *size = 0;
        return false;
    }
    if (buffer == nullptr) {
        *size = needed;
        return true;
    }
    if (*size < needed) {
        *size = needed;
        return false;
    }
    // The caller's size is the capacity, and on success it becomes the bytes actually read.
    DWORD got = *size;
    if (RegQueryValueExA(m_valueKey, name, &type, static_cast<uint8_t*>(buffer), &got) !=
        ERROR_SUCCESS) {
        *size = 0;
        return false;
    }
    *size = got;
    return true;
}

bool CRegProfile::SetString(const char* name, const char* text) {
    if (text == nullptr || text[0] == '\0' || !CanWrite()) {
        return false;
    }
    // The size counts the terminator: "abc" writes 4 bytes.
    const auto size = static_cast<DWORD>(std::strlen(text) + 1);
    return RegSetValueExA(m_valueKey, name, REG_SZ, reinterpret_cast<const uint8_t*>(text), size) ==
           ERROR_SUCCESS;
}

bool CRegProfile::SetDWORD(const char* name, uint32_t value) {
    if (!CanWrite()) {
        return false;
    }
    // Split into little-endian bytes, for example 0x01020304 is written as 04 03 02 01.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return RegSetValueExA(m_valueKey, name, REG_DWORD, bytes, sizeof(bytes)) == ERROR_SUCCESS;
}

bool CRegProfile::SetBinary(const char* name, const void* data, uint32_t size) {
    if (data == nullptr || size == 0 || !CanWrite()) {
        return false;
    }
    return RegSetValueExA(m_valueKey, name, REG_BINARY, static_cast<const uint8_t*>(data), size) ==
           ERROR_SUCCESS;
}

bool CRegProfile::CreateSubKey(const char* name) {
    // Only one level: a second CreateSubKey while a sub key is open is refused, until CloseSubKey
    // returns values to m_key.
    if (m_key == nullptr || m_valueKey != m_key) {
        return false;
    }
    HKEY sub = nullptr;
    if (RegCreateKeyExA(m_key, name, KEY_ALL_ACCESS, &sub, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    m_valueKey = sub;
    return true;
}

bool CRegProfile::CloseSubKey() {
    if (m_valueKey == nullptr || m_valueKey == m_key) {
        return false;
    }
    RegCloseKey(m_valueKey);
    m_valueKey = m_key;
    return true;
}

uint32_t CRegProfile::GetSubKeyCount() {
    DWORD count = 0;
    // A failed query also gives 0, the same as a key without sub keys.
    if (m_valueKey == nullptr || RegQueryInfoKeyA(m_valueKey, &count) != ERROR_SUCCESS) {
        return 0;
    }
    return count;
}

bool CRegProfile::EnumSubKey(uint32_t index, char* name, uint32_t bufferSize) {
    DWORD size = bufferSize;
    return m_valueKey != nullptr && RegEnumKeyExA(m_valueKey, index, name, &size) == ERROR_SUCCESS;
}

bool CRegProfile::DeleteSubKeys(HKEY key) {
    DWORD count = 0;
    if (RegQueryInfoKeyA(key, &count) != ERROR_SUCCESS) {
        return false;
    }
    // Walks from the last index down, so deleting a key does not shift the indexes still to be
    // visited. It stops at the first failure, keeping what it has already deleted.
    for (DWORD i = count; i-- > 0;) {
        // Sub key names up to 255 characters plus the terminator.
        char name[kMaxKeyName];
        DWORD size = sizeof(name);
        HKEY child = nullptr;
        if (RegEnumKeyExA(key, i, name, &size) != ERROR_SUCCESS ||
            RegOpenKeyExA(key, name, 0, KEY_ALL_ACCESS, &child) != ERROR_SUCCESS) {
            return false;
        }
        const bool emptied = DeleteSubKeys(child);
        RegCloseKey(child);
        if (!emptied || RegDeleteKeyA(key, name) != ERROR_SUCCESS) {
            return false;
        }
    }
    return true;
}

bool CRegProfile::DeleteKey(const char* subName) {
    HKEY sub = nullptr;
    if (m_valueKey == nullptr || subName == nullptr ||
        RegOpenKeyExA(m_valueKey, subName, 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS) {
        return false;
    }
    // The sub key is emptied first because RegDeleteKeyA removes only a key without sub keys.
    const bool emptied = DeleteSubKeys(sub);
    RegCloseKey(sub);
    return emptied && RegDeleteKeyA(m_valueKey, subName) == ERROR_SUCCESS;
}
