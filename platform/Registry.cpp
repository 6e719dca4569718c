/*
 * Emulates a Windows-style registry on host folders: each key is a folder under the user's or the
 * system's XDG config folder, its sub keys are sub folders, and its values are lines of one
 * values.ini file. The three root keys are static RegistryKey objects whose folder is worked out
 * from the environment on every call, while an opened key is a heap object holding the folder
 * resolved at open, freed by RegCloseKey. Key and value names are stored %XX-encoded and compared
 * without regard to case, so a lookup finds a folder or value written under another case or
 * spelling. A value is set by reading the whole file, replacing or appending the entry and
 * rewriting through a temporary file and a rename, and every change to a file or folder first
 * passes BeforeFileChange.
 */
#include "platform/Registry.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/File.h"
#include "platform/ProcessEnd.h"

namespace platform {

struct RegistryKey {
    int root = -1;       // 0-2 for the root keys themselves
    std::string folder;  // host folder of an opened key
    // Taken from KEY_SET_VALUE in the access mask at open; RegSetValueExA refuses a key without
    // it, and the roots always have it.
    bool writable = false;
};

namespace {

constexpr const char* kProgramFolder = "varentioEx";
constexpr const char* kValuesFile = "values.ini";
// A key holds a few values of a line each; a values file above this is damaged, and is not
// read into memory.
constexpr int64_t kMaxValuesFile = 64 << 10;
// Indexed by RegistryKey::root for the last folder of a root's path, e.g. root 0 gives <user
// config>/<program folder>/registry/HKEY_CURRENT_USER.
constexpr const char* kRootNames[] = {"HKEY_CURRENT_USER", "HKEY_USERS", "HKEY_LOCAL_MACHINE"};

// The addresses of these three are the root handles; IsRoot compares against them, and RegCloseKey
// never deletes them.
RegistryKey g_roots[3] = {{0, "", true}, {1, "", true}, {2, "", true}};

// XDG_CONFIG_HOME counts only when absolute; otherwise $HOME/.config, which becomes "/.config"
// when HOME is unset.
std::string UserConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return config;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

// Takes the first entry of a colon-separated list that starts with '/', e.g. "/etc/a:/etc/b" gives
// "/etc/a". HKEY_USERS and HKEY_LOCAL_MACHINE both live here, told apart only by the root folder's
// name.
std::string SystemConfigFolder() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs != nullptr && dirs[0] == '/') {
        const char* end = std::strchr(dirs, ':');
        return end != nullptr ? std::string(dirs, end) : std::string(dirs);
    }
    return "/etc/xdg";
}

bool IsRoot(HKEY key) {
    return key == &g_roots[0] || key == &g_roots[1] || key == &g_roots[2];
}

// A root's folder is recomputed each call, so it follows the environment, while an opened key
// keeps the folder found when it was opened.
std::string FolderOf(HKEY key) {
    if (IsRoot(key)) {
        const std::string base = key->root == 0 ? UserConfigFolder() : SystemConfigFolder();
        return base + "/" + kProgramFolder + "/registry/" + kRootNames[key->root];
    }
    return key->folder;
}

// Space is excluded too, so "Maker Name" encodes as "Maker%20Name".
bool IsPlain(uint8_t c) {
    return c > 0x20 && c < 0x7F && c != '%' && c != '=' && c != '/';
}

// Names and texts are stored with bytes outside printable ASCII (and %, =, /) as %XX, so any
// CP932 name fits in a file name and a line.
std::string Encode(const uint8_t* data, size_t size) {
    static const char* kHex = "0123456789ABCDEF";
    // "." and ".." would name the folder itself or its parent.
    const bool onlyDots =
        size > 0 && std::all_of(data, data + size, [](uint8_t c) { return c == '.'; });
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (IsPlain(c) && !onlyDots) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Encode(const std::string& s) {
    return Encode(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Accepts both cases: Encode writes upper-case escapes and FormatValue lower-case hex, and either
// reads back.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Every byte other than '%' passes through unchanged, so a folder named by hand "Maker Name"
// decodes to itself. A truncated or non-hex escape such as "%4" or "%G1" fails, and SubKeys then
// ignores that folder.
bool Decode(const std::string& s, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out->push_back(s[i]);
            continue;
        }
        if (s.size() - i < 3) {
            return false;
        }
        const int hi = HexDigit(s[i + 1]);
        const int lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One sub key folder: the key's name (decoded) and the folder's name as it is on disk, which a
// folder made by hand need not spell as the program would ("Maker Name", not "Maker%20Name").
struct SubKey {
    std::string name;
    std::string entry;
};

// The sub keys of a key folder, sorted by name.
std::vector<SubKey> SubKeys(const std::string& folder) {
    std::vector<SubKey> keys;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return keys;
    }
    // readdir gives no order, hence the sort below; a folder whose name fails to decode is neither
    // listed nor found by name.
    while (dirent* e = readdir(dir)) {
        SubKey key{{}, e->d_name};
        if (key.entry != "." && key.entry != ".." && IsFolder(folder + "/" + key.entry) &&
            Decode(key.entry, &key.name)) {
            keys.push_back(std::move(key));
        }
    }
    closedir(dir);
    // Sorting by decoded name keeps RegEnumKeyExA's indexes stable between calls while the folder
    // is unchanged.
    std::sort(keys.begin(), keys.end(),
              [](const SubKey& a, const SubKey& b) { return a.name < b.name; });
    return keys;
}

// The on-disk folder of one sub key of `folder`: the folder found under any spelling when it
// exists (the program's own spelling first, where two folders name the key), else the program's
// own spelling of the name.
std::string ChildFolder(const std::string& folder, const std::string& name, bool* exists) {
    // Among folders matching the name without case, the first in sorted order is kept unless one
    // is spelled exactly as Encode would spell it: with "Maker Name" and "Maker%20Name" both
    // present, the name "Maker Name" resolves to "Maker%20Name".
    const std::string spelled = Encode(name);
    std::string found;
    for (const SubKey& existing : SubKeys(folder)) {
        if (!SameName(existing.name, name)) continue;
        if (found.empty() || existing.entry == spelled) found = existing.entry;
    }
    *exists = !found.empty();
    return folder + "/" + (found.empty() ? spelled : found);
}

// Splits on backslashes and drops empty parts, so "a\\\\b\\" gives {"a", "b"}, while a null or
// empty path gives none and opens the parent key itself.
std::vector<std::string> SplitPath(const char* path) {
    std::vector<std::string> parts;
    std::string current;
    for (const char* p = path; p != nullptr && *p != '\0'; ++p) {
        if (*p == '\\') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

// A line is an encoded name, '=', a kind, ':' and a payload; the colon is sought after the '='
// since an encoded name holds no '='. For example "Volume=dword:0000000a" gives REG_DWORD with
// bytes 0a 00 00 00.
bool ParseLine(const std::string& line, Value* v) {
    const size_t eq = line.find('=');
    const size_t colon = line.find(':', eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || colon == std::string::npos ||
        !Decode(line.substr(0, eq), &v->name)) {
        return false;
    }
    const std::string kind = line.substr(eq + 1, colon - eq - 1);
    const std::string payload = line.substr(colon + 1);
    if (kind == "sz") {
        std::string text;
        if (!Decode(payload, &text)) return false;
        v->type = REG_SZ;
        v->data.assign(text.begin(), text.end());
        return true;
    }
    if (kind == "dword") {
        // Exactly eight hex digits, stored below as four little-endian bytes.
        if (payload.size() != 8) return false;
        uint32_t value = 0;
        for (char c : payload) {
            const int d = HexDigit(c);
            if (d < 0) return false;
            value = value * 16 + static_cast<uint32_t>(d);
        }
        v->type = REG_DWORD;
        v->data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                   static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        return true;
    }
    // "hex(N):" carries type N in decimal and an even count of hex digits, e.g. "hex(3):0a0b"
    // gives type 3 with bytes 0a 0b; strtoul must stop exactly at the ')'.
    if (kind.rfind("hex(", 0) == 0 && kind.back() == ')' && payload.size() % 2 == 0) {
        char* end = nullptr;
        const unsigned long type = std::strtoul(kind.c_str() + 4, &end, 10);
        if (end != kind.c_str() + kind.size() - 1 || type > 0xFFFFFFFFul) return false;
        v->type = static_cast<DWORD>(type);
        for (size_t i = 0; i < payload.size(); i += 2) {
            const int hi = HexDigit(payload[i]);
            const int lo = HexDigit(payload[i + 1]);
            if (hi < 0 || lo < 0) return false;
            v->data.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        return true;
    }
    return false;
}

// A missing, unreadable or oversized file gives no values. A "[values]" header is skipped only as
// the first line, blank lines and ';' lines are ignored, and one line that fails to parse empties
// the whole result, so a later RegSetValueExA rewrites the file with only its own value.
std::vector<Value> ReadValues(const std::string& folder) {
    std::vector<Value> values;
    std::vector<uint8_t> bytes;
    if (!ReadWholeHostFile(folder + "/" + kValuesFile, bytes, kMaxValuesFile)) return values;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // Tolerates CRLF line endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first && line == "[values]") {
            first = false;
            continue;
        }
        first = false;
        if (line.empty() || line[0] == ';') continue;
        Value v;
        if (!ParseLine(line, &v)) {
            return {};  // a damaged file counts as no values at all
        }
        values.push_back(std::move(v));
    }
    return values;
}

// REG_SZ text passes through Encode, so line breaks inside it stay on one line. A REG_DWORD whose
// data is not exactly four bytes falls through to the hex form, which ParseLine reads back with
// the same type and bytes.
std::string FormatValue(const Value& v) {
    static const char* kHex = "0123456789abcdef";
    std::string line = Encode(v.name) + "=";
    if (v.type == REG_SZ) {
        return line + "sz:" + Encode(v.data.data(), v.data.size());
    }
    if (v.type == REG_DWORD && v.data.size() == 4) {
        char buf[9];
        const uint32_t value = v.data[0] | (uint32_t{v.data[1]} << 8) |
                               (uint32_t{v.data[2]} << 16) | (uint32_t{v.data[3]} << 24);
        std::snprintf(buf, sizeof(buf), "%08x", value);
        return line + "dword:" + buf;
    }
    line += "hex(" + std::to_string(v.type) + "):";
    for (uint8_t b : v.data) {
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    return line;
}

bool WriteValues(const std::string& folder, const std::vector<Value>& values) {
    // May not return: once another way owns the process's end, this thread waits for it instead of
    // writing.
    BeforeFileChange();
    std::string text = "[values]\n";
    for (const Value& v : values) {
        text += FormatValue(v) + "\n";
    }
    const std::string path = folder + "/" + kValuesFile;
    // Written in full beside the file and renamed over it, so a reader sees either the old file or
    // the new one; a failed flush removes the temporary file.
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            unlink(temp.c_str());
            return false;
        }
    }
    return rename(temp.c_str(), path.c_str()) == 0;
}

// Walks the path parts from the parent's folder, resolving each part with ChildFolder and, when
// creating, making a missing folder with mode 0700.
int32_t OpenOrCreate(HKEY parent, const char* subKey, REGSAM access, bool create, HKEY* result,
                     DWORD* disposition) {
    if (result == nullptr || parent == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    std::string folder = FolderOf(parent);
    bool created = false;
    if (create) BeforeFileChange();
    // A missing root folder is made one level at a time with errors ignored; the IsFolder check
    // below decides. The config base itself is never made here, so without it creation fails with
    // ERROR_ACCESS_DENIED.
    if (IsRoot(parent) && create && !IsFolder(folder)) {
        const std::string base = parent->root == 0 ? UserConfigFolder() : SystemConfigFolder();
        std::string path = base;
        for (const char* part : {kProgramFolder, "registry", kRootNames[parent->root]}) {
            path += std::string("/") + part;
            mkdir(path.c_str(), 0700);
        }
    }
    if (!IsFolder(folder)) {
        return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    }
    for (const std::string& part : SplitPath(subKey)) {
        bool exists = false;
        folder = ChildFolder(folder, part, &exists);
        if (!exists) {
            if (!create) {
                return ERROR_FILE_NOT_FOUND;
            }
            // A failure partway leaves the folders made before it in place.
            if (mkdir(folder.c_str(), 0700) != 0) {
                return ERROR_ACCESS_DENIED;
            }
            created = true;
        }
    }
    // REG_CREATED_NEW_KEY when any part of the path had to be made.
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *result = new RegistryKey{-1, folder, (access & KEY_SET_VALUE) != 0};
    return ERROR_SUCCESS;
}

}  // namespace

// The root handles are the addresses of g_roots, which is how IsRoot and RegCloseKey tell them
// from opened keys.
HKEY const HKEY_CURRENT_USER = &g_roots[0];
HKEY const HKEY_USERS = &g_roots[1];
HKEY const HKEY_LOCAL_MACHINE = &g_roots[2];

std::string RegistryRootFolder(HKEY root) {
    return IsRoot(root) ? FolderOf(root) : "";
}

int32_t RegCreateKeyExA(HKEY parent, const char* subKey, REGSAM access, HKEY* result,
                        DWORD* disposition) {
    return OpenOrCreate(parent, subKey, access, true, result, disposition);
}

int32_t RegOpenKeyExA(HKEY parent, const char* subKey, DWORD /*options*/, REGSAM access,
                      HKEY* result) {
    return OpenOrCreate(parent, subKey, access, false, result, nullptr);
}

int32_t RegCloseKey(HKEY key) {
    if (key == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (!IsRoot(key)) {
        delete key;
    }
    return ERROR_SUCCESS;
}

// Reads the values file afresh on every call, and a null name matches the value stored under the
// empty name. With data null only the size is reported; with a buffer too small, e.g. 2 bytes for
// a REG_DWORD, *size becomes 4 and ERROR_MORE_DATA is returned without copying.
int32_t RegQueryValueExA(HKEY key, const char* name, DWORD* type, uint8_t* data, DWORD* size) {
    if (key == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    const std::string wanted = name != nullptr ? name : "";
    for (const Value& v : ReadValues(FolderOf(key))) {
        if (!SameName(v.name, wanted)) {
            continue;
        }
        if (type != nullptr) {
            *type = v.type;
        }
        const auto needed = static_cast<DWORD>(v.data.size());
        if (data == nullptr) {
            if (size != nullptr) *size = needed;
            return ERROR_SUCCESS;
        }
        if (size == nullptr) {
            return ERROR_INVALID_HANDLE;
        }
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::copy(v.data.begin(), v.data.end(), data);
        *size = needed;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

int32_t RegSetValueExA(HKEY key, const char* name, DWORD type, const uint8_t* data, DWORD size) {
    if (key == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (!key->writable || (data == nullptr && size != 0)) {
        return ERROR_ACCESS_DENIED;
    }
    const std::string folder = FolderOf(key);
    if (!IsFolder(folder)) {
        return ERROR_FILE_NOT_FOUND;
    }
    // Null data with size 0 gives an empty value.
    Value value{name != nullptr ? name : "", type, std::vector<uint8_t>(data, data + size)};
    std::vector<Value> values = ReadValues(folder);
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const Value& v) { return SameName(v.name, value.name); });
    if (it != values.end()) {
        value.name = it->name;  // keeps the spelling it was first written with
        *it = std::move(value);
    } else {
        values.push_back(std::move(value));
    }
    return WriteValues(folder, values) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

int32_t RegQueryInfoKeyA(HKEY key, DWORD* subKeyCount) {
    if (key == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    const std::string folder = FolderOf(key);
    if (!IsFolder(folder)) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (subKeyCount != nullptr) {
        *subKeyCount = static_cast<DWORD>(SubKeys(folder).size());
    }
    return ERROR_SUCCESS;
}

// The buffer needs the name's length plus one for its terminator; on success *nameSize is set to
// the length without it, and it is left unchanged on ERROR_MORE_DATA.
int32_t RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize) {
    if (key == nullptr || name == nullptr || nameSize == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    const std::vector<SubKey> keys = SubKeys(FolderOf(key));
    if (index >= keys.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const std::string& found = keys[index].name;
    if (found.size() + 1 > *nameSize) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameSize = static_cast<DWORD>(found.size());
    return ERROR_SUCCESS;
}

// Opens the sub key first so that it is found under any spelling or case on disk. Only a key
// without sub keys is deleted: its values file is removed, and rmdir then succeeds only when no
// other file remains.
int32_t RegDeleteKeyA(HKEY key, const char* subKey) {
    if (key == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    HKEY target = nullptr;
    int32_t result = RegOpenKeyExA(key, subKey, 0, KEY_READ, &target);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    const std::string folder = target->folder;
    RegCloseKey(target);
    if (SplitPath(subKey).empty()) {
        return ERROR_ACCESS_DENIED;  // a key does not delete itself through an empty path
    }
    if (!SubKeys(folder).empty()) {
        return ERROR_KEY_HAS_CHILDREN;
    }
    BeforeFileChange();
    unlink((folder + "/" + kValuesFile).c_str());
    return rmdir(folder.c_str()) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace platform
