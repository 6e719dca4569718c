/*
 * Finds this game's add-on archives and records them in global slots. ScanPatchArchives clears the
 * names, paths and patch version, then hands each matching file that is not a directory to
 * ReadContentDef. That parses the archive's content.def, then stores an item's name or takes over
 * the patch, and the lookups serve the recorded paths.
 */
#include "core/AddonArchives.h"

#include <climits>
#include <cstring>

#include "core/GameGlobals.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace {

constexpr char kGameId[] = "VARENTIOEX";

// Copies text into a fixed slot, cut before the terminator without splitting a double-byte
// character.
void CopyToSlot(char* slot, size_t slotSize, const char* text) {
    // Example with a 4-byte slot and "ab" followed by a double-byte character: at n 2 the step of
    // 2 needs 5 bytes with the terminator, so only "ab" is kept.
    size_t n = 0;
    while (text[n] && n + 1 < slotSize) {
        size_t step = platform::IsLeadByte(text[n]) && text[n + 1] ? 2 : 1;
        if (n + step + 1 > slotSize) break;
        n += step;
    }
    std::memcpy(slot, text, n);
    slot[n] = '\0';
}

std::string UpperCopy(CQnString text) {
    text.MakeUpper();
    return text.GetString();
}

}  // namespace

ContentDef ParseContentDef(CQnString text) {
    ContentDef def;
    for (CQnString line = text.GetFirstLine(); !text.IsEndOfLines(); line = text.GetNextLine()) {
        int eq = line.Find('=', 0);
        if (eq <= 0) continue;
        std::string key = UpperCopy(line.Left(eq));
        const char* p = line.GetString() + eq;
        while (*p == '=') ++p;
        // Every '=' after the key is skipped and the value stops at a space, tab or newline:
        // "dlcName==extra two" gives "EXTRA"; a repeated key keeps its last value.
        size_t len = std::strcspn(p, " \t\n");
        std::string value = UpperCopy(CQnString(std::string(p, len).c_str()));
        if (key == "GAMETITLE")
            def.gameTitle = value;
        else if (key == "TYPE")
            def.type = value;
        else if (key == "DLCID")
            def.dlcId = value;
        else if (key == "DLCNAME")
            def.dlcName = value;
        else if (key == "PATCHVER")
            def.patchVer = value;
    }
    return def;
}

int ParseDecimal(const CQnString& text) {
    const char* p = text.GetString();
    if (!*p) return -1;
    long long value = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        // Checked after each digit, so the long long never overflows: "2147483648" gives -1 while
        // "007" gives 7.
        if (value > INT_MAX) return -1;
    }
    return static_cast<int>(value);
}

int ReadContentDef(const char* archivePath) {
    CQnString text;
    if (!text.LoadFromArchive("content.def", archivePath)) return -1;
    ContentDef def = ParseContentDef(text);
    if (def.gameTitle != kGameId) return -1;
    if (def.type == "DLC") {
        int n = ParseDecimal(def.dlcId.c_str());
        // An id of 10 or more comes back unchanged with no name stored; the scan's range check
        // then drops it.
        if (n < 0 || n >= kAddonItemCount) return n < 0 ? -1 : n;
        CopyToSlot(g_dlcNames[n], kDlcNameSize, def.dlcName.c_str());
        return n;
    }
    if (def.type == "PATCH") {
        // A bad version gives -1, below the 0 a scan starts from, so it is never taken.
        int v = ParseDecimal(def.patchVer.c_str());
        // An equal version found later wins.
        if (v >= g_patchVersion) {
            g_patchVersion = v;
            CopyToSlot(g_patchArchivePath, kAddonPathSize, archivePath);
        }
    }
    return -1;
}

int ScanPatchArchives(int (&addonFound)[kAddonItemCount]) {
    std::memset(addonFound, 0, sizeof addonFound);
    std::memset(g_dlcNames, 0, sizeof g_dlcNames);
    std::memset(g_addonArchivePaths, 0, sizeof g_addonArchivePaths);
    // A scan starts from no patch, so a patch that is gone is not kept from an earlier scan.
    std::memset(g_patchArchivePath, 0, sizeof g_patchArchivePath);
    g_patchVersion = 0;
    for (const std::string& name : platform::FindFiles("", "patch*.chs")) {
        if (platform::DirectoryExists(name)) continue;
        int r = ReadContentDef(name.c_str());
        if (r >= 0 && r < kAddonItemCount) {
            addonFound[r] = 1;
            // When two archives share an item number, the one found later keeps the slot.
            CopyToSlot(g_addonArchivePaths[r], kAddonPathSize, name.c_str());
        }
    }
    return 0;
}

// An item in range that was not found gives its cleared slot, an empty string, not null.
const char* GetPatchArchivePath(int item) {
    return item >= 0 && item < kAddonItemCount ? g_addonArchivePaths[item] : nullptr;
}

const char* GetAddonSourcePath(int sourceId) {
    if (sourceId >= kAddonFirstSourceId && sourceId < kAddonFirstSourceId + kAddonItemCount)
        return g_addonArchivePaths[sourceId - kAddonFirstSourceId];
    if (sourceId == kPatchSourceId) return g_patchArchivePath;
    return "";
}
