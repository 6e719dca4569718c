#include "screens/CGTable.h"

#include <algorithm>
#include <cstdlib>

#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "core/ReplaceMap.h"
#include "engine/Cp932Literal.h"
#include "screens/SpecialScene.h"
#include "screens/TextLines.h"

namespace {

void Report(const char* format, std::string_view text) {
    std::string message(format);
    message.replace(message.find("%s"), 2, text);
    ShowSystemError(message.c_str());
}

// The C library's atoi: leading blanks, a sign, the digits; 0 without any. Saturates instead of
// overflowing.
int32_t AtoI(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (s[i] - '0'), int64_t{INT32_MAX} + 1);
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Blanks, tabs and LFs removed at both ends.
std::string_view TrimDefinitionLine(std::string_view s) {
    constexpr std::string_view kTrimmed = " \t\n";
    const size_t start = s.find_first_not_of(kTrimmed);
    if (start == std::string_view::npos) return {};
    return s.substr(start, s.find_last_not_of(kTrimmed) - start + 1);
}

// The first two fields of "name,count": a run of commas is one separator, leading commas are
// skipped.
void SplitEntry(std::string_view line, std::string_view& name, std::string_view& count) {
    std::string_view fields[2];
    size_t pos = 0;
    for (std::string_view& field : fields) {
        while (pos < line.size() && line[pos] == ',') ++pos;
        const size_t end = std::min(line.find(',', pos), line.size());
        field = line.substr(pos, end - pos);
        pos = end;
    }
    name = fields[0];
    count = fields[1];
}

}  // namespace

void ResetCGTable() {
    g_cgSectionCount = std::min(SST::GetValue(SST::kCgCharCount), kCgSections);
    for (int s = 0; s < kCgSections; ++s) {
        g_cgPages[s] = 1;
        for (auto& page : g_cgTable[s])
            for (CGTableEntry& entry : page) entry = CGTableEntry{};
    }
}

void ParseCGTable(std::string_view text, const CgNameMap& names) {
    int section = 0, page = 0, entry = 0, lines = 0;
    bool stop = false;
    ForEachLine(text, [&](std::string_view raw) {
        if (stop) return;
        // Only the CR of a CR LF ends a line; any other CR is part of it and is not trimmed.
        const bool endedByLf = raw.data() + raw.size() < text.data() + text.size();
        if (endedByLf && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view line = TrimDefinitionLine(raw);
        if (line.empty() || line[0] == '/' || line[0] == '#' || line[0] == ';') return;
        if (line[0] == '*') {
            g_cgPages[section] = (lines + 8) / 9;
            ++section;
            page = entry = lines = 0;
            stop = section >= g_cgSectionCount;
            return;
        }
        if (page >= kCgPagesPerSection || entry >= kCgEntriesPerPage) {
            stop = true;
            return;
        }
        std::string_view name, countField;
        SplitEntry(line, name, countField);
        if (name.empty() || countField.empty()) {
            Report("MakeCGTable:Error: %s\n", line);
        } else {
            // Upper case as the CG table's names: double-byte characters stay as they are.
            CQnString upperName(std::string(name).c_str());
            upperName.MakeUpper();
            const std::string upper(upperName.GetString());
            const int32_t count = AtoI(countField);
            const auto found = names.find(upper);
            if (found == names.end())
                Report("MakeCGTable:Unknown CG Filename: %s\n", upper);
            else if (count == 0)
                Report("MakeCGTable:Needs of at least 1 : %s\n", line);
            else
                g_cgTable[section][page][entry] = {found->second, count};
        }
        ++lines;
        if (++entry >= kCgEntriesPerPage) {
            entry = 0;
            if (++page == kCgPagesPerSection)
                ShowSystemError("MakeCGTable:Error ページの最大数を超えています\n"_sj);
        }
    });
}

void MakeCGTable(CTessera& game) {
    ResetCGTable();

    // The names of CG.DEF are numbers of the first table set, whichever set is in use.
    const int32_t useBmp2 = game.m_sysData.useBmp2;
    game.m_sysData.useBmp2 = 0;
    game.LoadFileTables();
    CgNameMap names;
    for (int32_t n = 0; n < kCgTableSize; ++n) {
        const TableEntry& row = game.m_cgTable[n];
        if (row.kind == kTableStill || row.kind == kTableKG) names[row.name.GetString()] = n;
    }
    game.m_sysData.useBmp2 = useBmp2;
    game.LoadFileTables();

    CQnString archive("data.fpk");
    const CQnString entry("CG.DEF");
    ApplyReplaceMap(archive, entry);
    CQnString text;
    if (!text.LoadFromArchive(entry.GetString(), archive.GetString())) return;
    ParseCGTable(text.GetString(), names);
}
