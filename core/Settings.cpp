/*
 * Reads the data definition id.ddf, works out the install and save folders, and loads the ini
 * switches; it also holds the hexadecimal and adapter-identifier parsers those steps use.
 * ApplyDataDefinition fills the ddf fields of Settings and refuses data of another game or mode,
 * or a SAVEDIR that leaves the data folder. InitAppPaths reads ddfRegistry, ddfSaveDir and
 * ddfDisplay, so it must run after the definition is loaded. LoadSystemIni reads Tessera.ini from
 * installFolder, so it must run after InitAppPaths.
 */
#include "core/Settings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/CTessera.h"
#include "core/CrashDump.h"
#include "core/TesseraIni.h"
#include "engine/CRegProfile.h"
#include "engine/Cp932Literal.h"
#include "engine/PathUtil.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace {

// Every ini key below is read from this one section.
constexpr const char kIniSection[] = "general";

// Folder paths of the host in the game's own form, with '\' separators. A CP932 trail byte is
// never '/', so a plain replacement is safe.
std::string ToGamePath(std::string path) {
    // For example "/home/p/game" becomes "\home\p\game".
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

CQnString JoinPathText(const CQnString& folder, const char* file) {
    char buffer[PATH_MAX];
    JoinPath(buffer, sizeof buffer, folder.GetString(), file);
    return CQnString(buffer);
}

bool ReadIniBool(const char* key, uint8_t current, const TesseraIni& ini) {
    // The default text mirrors the current value, so a missing key keeps it; any text other than
    // "true" in any case, such as "1" or "yes", reads as false.
    std::string text = ini.GetString(kIniSection, key, current ? "true" : "false");
    return CQnString(text.c_str()).EqualNoCase("true");
}

}  // namespace

// Valid results are never negative, which is why -1 can mark a bad character or too many digits.
int64_t ParseHexNumber(const char* text) {
    int64_t value = 0;
    for (const char* p = text; *p; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            return -1;
        // Beyond 15 digits the value cannot be any field of an identifier.
        if (value > (INT64_MAX >> 4)) return -1;
        // For example "1aF": 0*16+1 = 1, 1*16+10 = 26, 26*16+15 = 431.
        value = value * 16 + digit;
    }
    return value;
}

int ParseGuid(GUID* out, const char* text) {
    std::vector<StringSpan> parts;
    // Exactly five "-" separated groups are required; the casts below narrow each group's value to
    // its field's width.
    if (!out || SplitString(text, '-', &parts) != 5) return 0;
    auto part = [&](int i, size_t from, size_t count) {
        // Gives the value of up to count characters of group i, starting at from; from is clamped
        // to the group's length, so a group too short for a byte yields an empty text, which
        // parses as 0.
        std::string_view p(text + parts[i].start, static_cast<size_t>(parts[i].length));
        return ParseHexNumber(std::string(p.substr(std::min(from, p.size()), count)).c_str());
    };
    GUID guid = {};
    int64_t v = part(0, 0, std::string::npos);
    if (v < 0) return 0;
    guid.Data1 = static_cast<uint32_t>(v);
    for (int i = 1; i <= 2; ++i) {
        if ((v = part(i, 0, std::string::npos)) < 0) return 0;
        (i == 1 ? guid.Data2 : guid.Data3) = static_cast<uint16_t>(v);
    }
    // Whole groups must be hexadecimal, then each byte is two digits of its group.
    if (part(3, 0, std::string::npos) < 0 || part(4, 0, std::string::npos) < 0) return 0;
    // Group 3 gives bytes 0 and 1, group 4 bytes 2 to 7, two digits each: "0123" gives 0x01 and
    // 0x23.
    for (int b = 0; b < 2; ++b) guid.Data4[b] = static_cast<uint8_t>(part(3, 2 * b, 2));
    for (int b = 0; b < 6; ++b) guid.Data4[2 + b] = static_cast<uint8_t>(part(4, 2 * b, 2));
    *out = guid;
    return 1;
}

std::optional<std::string> SaveFolderBelowDataFolder(const char* saveDir) {
    const std::string_view text = saveDir != nullptr ? saveDir : "";
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Running to i == size ends the last part, which has no separator after it.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\\' || text[i] == '/') {
            const std::string_view part = text.substr(start, i - start);
            // For example "a\..\..\b": "a" is pushed, the first ".." pops it, and the second finds
            // nothing to pop and refuses the whole text.
            if (part == "..") {
                if (parts.empty()) return std::nullopt;
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = i + 1;
        } else if (platform::IsLeadByte(text[i]) && i + 1 < text.size()) {
            ++i;  // a trail byte may be 0x5C and is no separator
        }
    }
    std::string folder;
    for (std::string_view part : parts) {
        if (!folder.empty()) folder += '\\';
        folder += part;
    }
    return folder;
}

// Clearing before the archive read means a failed read leaves title, mode and version empty
// instead of values from an earlier load.
bool CTessera::LoadDataDefinition() {
    m_settings.ddfTitle.Clear();
    m_settings.ddfMode.Clear();
    m_settings.ddfVersion.Clear();
    CQnString text;
    if (!text.LoadFromArchive("id.ddf", "data.fpk")) return false;
    return ApplyDataDefinition(text);
}

bool CTessera::ApplyDataDefinition(CQnString text) {
    m_settings.ddfTitle.Clear();
    m_settings.ddfMode.Clear();
    m_settings.ddfVersion.Clear();
    std::map<CQnString, CQnString> values;
    for (CQnString line = text.GetFirstLine(); !text.IsEndOfLines(); line = text.GetNextLine()) {
        // Only the first '=' splits, so the value may hold further '=' characters; a line without
        // one is reported and skipped, and loading goes on.
        int eq = line.Find('=', 0);
        if (eq < 0) {
            CQnString message;
            message.Format("DDF Error: 文法エラー %s"_sj, line.GetString());
            ShowSystemError(message.GetString());
            continue;
        }
        CQnString key = line.Left(eq);
        // Keys match in any case: "Title=VARENTIOEX" is stored under "TITLE"; a repeated key keeps
        // its last value.
        key.MakeUpper();
        values[key] = line.Mid(eq + 1);
    }
    // A missing key gives an empty value.
    m_settings.ddfTitle = values["TITLE"];
    m_settings.ddfMode = values["MODE"];
    m_settings.ddfVersion = values["VER"];
    m_settings.ddfRegistry = values["REGISTRY"];
    m_settings.ddfSaveDir = values["SAVEDIR"];
    m_settings.ddfDisplay = values["DISPLAY"];
    // Set before the checks below, so a crash report names the game even when this data is
    // refused.
    SetCrashReportDisplayName(m_settings.ddfDisplay.GetString());

    // Both checks compare without regard to case.
    if (!m_settings.ddfTitle.EqualNoCase(kGameId)) {
        ShowSystemError("異なるゲームのデータを使用することはできません"_sj);
        return false;
    }
    if (!m_settings.ddfMode.EqualNoCase(kDataMode)) {
        ShowSystemError("異なるゲームモードのデータを使用することはできません"_sj);
        return false;
    }
    // Refused before any folder is made: such a name would create folders and write the
    // system data outside the user's data folder.
    if (!SaveFolderBelowDataFolder(m_settings.ddfSaveDir.GetString())) {
        constexpr auto& kBadSaveDir = "DDF Error: SAVEDIRが不正です "_sj;
        // The message is built as a std::string so that SAVEDIR's text can follow the literal.
        const std::string message = kBadSaveDir + std::string(m_settings.ddfSaveDir.GetString());
        ShowSystemError(message.c_str());
        return false;
    }
    return true;
}

bool CTessera::GetSaveFolder(CQnString& out) {
    // The base folder is the application data folder, else the Documents folder when it exists,
    // else the current directory.
    std::string base = platform::GetAppDataFolder();
    if (base.empty()) {
        std::string documents = platform::GetUserFolder(platform::UserFolder::Documents);
        if (!documents.empty() && platform::DirectoryExists(documents)) base = documents;
    }
    if (base.empty()) base = platform::GetCurrentDirectory();
    const std::optional<std::string> saveDir =
        SaveFolderBelowDataFolder(m_settings.ddfSaveDir.GetString());
    if (base.empty() || !saveDir) return false;
    char path[PATH_MAX];
    // The base is converted to '\' separators so the joined path uses one separator throughout.
    JoinPath(path, sizeof path, ToGamePath(base).c_str(), saveDir->c_str());
    // An empty result from JoinPath counts as failure.
    if (!path[0]) return false;
    CreateDirectoryRecursive(path);
    out = path;
    return true;
}

bool CTessera::InitAppPaths() {
    constexpr const char kInstallValue[] = "Install folder";
    char folder[PATH_MAX] = {};
    CRegProfile registry;
    // The "Install folder" value is looked up first under ddfRegistry in the registry profile's
    // default root.
    bool found = registry.Open(m_settings.ddfRegistry.GetString()) &&
                 registry.GetString(kInstallValue, folder, sizeof folder);
    if (!found) {
        // The read-only store shared by every user.
        registry.Close();
        found = registry.SetRoot(platform::HKEY_USERS, ".DEFAULT\\Software") &&
                registry.OpenReadOnly(m_settings.ddfRegistry.GetString()) &&
                registry.GetString(kInstallValue, folder, sizeof folder);
    }
    registry.Close();
    if (found) {
        m_settings.installFolder = folder;
    } else {
        // Without an installer, the game lives in the program's own folder.
        std::string program = platform::GetProgramDirectory();
        // Only an absolute host path, one starting with '/', is accepted as the install folder.
        if (program.empty() || program[0] != '/') {
            CQnString message;
            message.Format(
                "「%s」が正しくインストールされていません\nインストールしてから実行してください"_sj,
                m_settings.ddfDisplay.GetString());
            ShowSystemError(message.GetString());
            return false;
        }
        m_settings.installFolder = ToGamePath(platform::HostPathToGame(program)).c_str();
    }

    CQnString save;
    // Without a usable data folder, saves go to SAVE inside the install folder.
    if (!GetSaveFolder(save)) save = JoinPathText(m_settings.installFolder, "SAVE");
    m_settings.saveFolder = save;
    CreateDirectoryRecursive(save.GetString());
    // Done last, so later relative names such as data.fpk are found in the install folder.
    platform::SetCurrentDirectory(m_settings.installFolder.GetString());
    return true;
}

bool CTessera::LoadSystemIni() {
    // The defaults are set again here, so every call starts from the same values; the screen size
    // is never read from the ini and stays 1280 x 720.
    Settings& s = m_settings;
    s.window = 1;
    s.ddemu = 0;
    s.singletex = 0;
    s.singlelayer = 0;
    s.hicolor = 0;
    s.guidGiven = 0;
    s.screenWidth = 1280;
    s.screenHeight = 720;
    s.pool = 1;
    s.movelimit = 0;
    s.dsemu = 1;
    s.economy = 0;
    s.vmr9 = 0;
    s.d3dxfont = 0;
    s.useima = 0;
    s.copymethod = 0;
    s.adapter = -1;

    const TesseraIni ini(s.installFolder.GetString());
    const struct {
        const char* key;
        uint8_t* field;
    } switches[] = {{"window", &s.window},
                    {"ddemu", &s.ddemu},
                    {"hicolor", &s.hicolor},
                    {"singletex", &s.singletex},
                    {"singlelayer", &s.singlelayer},
                    {"dsemu", &s.dsemu},
                    {"economy", &s.economy},
                    {"pool", &s.pool},
                    {"movelimit", &s.movelimit},
                    {"d3dxfont", &s.d3dxfont},
                    {"vmr9", &s.vmr9},
                    {"useima", &s.useima}};
    // Each switch's default is the value set just above.
    for (const auto& sw : switches) *sw.field = ReadIniBool(sw.key, *sw.field, ini) ? 1 : 0;
    s.copymethod = ini.GetInt(kIniSection, "copymethod", s.copymethod);
    s.adapter = ini.GetInt(kIniSection, "adapter", s.adapter);
    // The "!" default tells a missing key apart: guidGiven then keeps 0. Any other text, even an
    // empty one, is handed to ParseGuid, whose result sets guidGiven.
    std::string guid = ini.GetString(kIniSection, "ddguid", "!", 64);
    if (guid.empty() || guid[0] != '!') s.guidGiven = ParseGuid(&s.ddGuid, guid.c_str()) ? 1 : 0;
    return true;
}
