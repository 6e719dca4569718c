/*
 * Reads a settings text of name=value lines into one process-wide table of integers and lists, and
 * answers lookups on it. Reset fills in the defaults from kVariables. Parse applies lines in order
 * over the table, and every lookup goes through Ready, which resets a table never reset. Reset is
 * to be called before Parse, because otherwise the first lookup discards what Parse stored. Each
 * name's kind in kVariables decides how its value is read, and a count line resets its mask list,
 * so mask lines must follow their count line.
 */
#include "screens/SpecialScene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Cp932Literal.h"
#include "engine/LogLine.h"
#include "screens/TextLines.h"

namespace {

enum class Kind { kNone, kAct, kNumber, kCharCount, kCountList, kMaskList, kAppendItem };

struct Variable {
    const char* name;
    int32_t defaultValue;
    Kind kind;
};

// Indexed by SST value id. Entries without a name cannot be set from text but still receive their
// default. The defaults of act entries are character codes, as kAct lines store one.
constexpr Variable kVariables[SST::kValueCount] = {
    {nullptr, 'A', Kind::kNone},
    {nullptr, 0, Kind::kNone},
    {nullptr, 0, Kind::kNone},
    {"cgcharcount", 0, Kind::kCharCount},
    {"cgflagmask", 0, Kind::kMaskList},
    {"remicharcount", 8, Kind::kCountList},
    {"remiact", 'W', Kind::kAct},
    {"remiscenebase", 1000, Kind::kNumber},
    {"remisceneparchar", 1000, Kind::kNumber},
    {"remichapterbase", 0, Kind::kNumber},
    {"remichapterparitem", 10, Kind::kNumber},
    {"remiflagbase", 100, Kind::kNumber},
    {"remiflagparchar", 20, Kind::kNumber},
    {"remiflagparitem", 1, Kind::kNumber},
    {"remiflagmask", 0, Kind::kMaskList},
    {"moviecount", 1, Kind::kNumber},
    {"movieact", 'W', Kind::kAct},
    {"moviescenebase", 10, Kind::kNumber},
    {"moviechapterbase", 0, Kind::kNumber},
    {"moviechapterparitem", 10, Kind::kNumber},
    {"movieflagbase", 50, Kind::kNumber},
    {"movieflagparitem", 1, Kind::kNumber},
    {"endingcount", 1, Kind::kNumber},
    {"endingact", 'W', Kind::kAct},
    {"endingscenebase", 0, Kind::kNumber},
    {"endingchapterbase", 0, Kind::kNumber},
    {"endingchapterparitem", 10, Kind::kNumber},
    {"endingflagbase", 0, Kind::kNumber},
    {"endingflagparitem", 1, Kind::kNumber},
    {"sscount", 1, Kind::kCountList},
    {"ssact", 'W', Kind::kAct},
    {"ssscenebase", 100, Kind::kNumber},
    {"sssceneparchar", 10, Kind::kNumber},
    {"sschapterbase", 0, Kind::kNumber},
    {"sschapterparitem", 10, Kind::kNumber},
    {"ssflagbase", 300, Kind::kNumber},
    {"ssflagparchar", 60, Kind::kNumber},
    {"ssflagparitem", 1, Kind::kNumber},
    {"ssflagmask", 0, Kind::kMaskList},
    {"tutcount", 1, Kind::kNumber},
    {"tutact", 'W', Kind::kAct},
    {"tutscene", 20, Kind::kNumber},
    {"tutchapterbase", 0, Kind::kNumber},
    {"tutchapterparitem", 10, Kind::kNumber},
    {"appendact", 'W', Kind::kAct},
    {"appendscenebase", 500, Kind::kNumber},
    {"appendsceneparchar", 10, Kind::kNumber},
    {"appendchapterbase", 0, Kind::kNumber},
    {"appendchapterparitem", 10, Kind::kNumber},
    {"appenditem", 1, Kind::kAppendItem},
};

// The list lookups go through Entry, which returns -1 past the stored part of a list.
struct Table {
    bool initialised = false;
    int32_t values[SST::kValueCount] = {};
    std::vector<int32_t> remiCharCount, remiFlagMask, ssCount, ssFlagMask, cgFlagMask;
    std::vector<AppendItem> appendItems;
};

Table& TheTable() {
    static Table table;
    return table;
}

Table& Ready() {
    if (!TheTable().initialised) SST::Reset();
    return TheTable();
}

// Entries without a name are skipped, and the name passed must already be lowercase.
int FindVariable(const std::string& lowerName) {
    for (int id = 0; id < SST::kValueCount; ++id)
        if (kVariables[id].name && lowerName == kVariables[id].name) return id;
    return -1;
}

void Log(const char* format, std::string_view argument, const char* second = nullptr) {
    // A formatted line longer than the buffer is cut short by snprintf. The view is copied into a
    // std::string so that %s gets a terminated string.
    char line[512];
    std::string a(argument);
    if (second)
        snprintf(line, sizeof line, format, a.c_str(), second);
    else
        snprintf(line, sizeof line, format, a.c_str());
    WriteLogLine(line);
}

// The runtime's decimal conversion: leading blanks, optional sign, digits; nothing else read.
// Out of range it gives the nearest 32-bit value, as the runtime's atoi does.
int64_t AtoI(std::string_view text) {
    std::string s(text);
    return std::clamp<int64_t>(std::strtoll(s.c_str(), nullptr, 10), INT32_MIN, INT32_MAX);
}

// A number of the file: 0 only when written as exactly "0"; negatives only when allowed (and
// then never -1, which marks a missing field).
bool ReadNumber(std::string_view text, bool allowNegative, int32_t& out) {
    // For example, "12x" reads as 12, while "abc" and "00" are rejected, because each reads as 0
    // without being exactly "0". A line of "-1" is rejected even when negatives are allowed.
    int64_t v = AtoI(text);
    if (v == 0 && text != "0") return false;
    if (v < 0 && (!allowNegative || v == -1)) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Comma-separated items; a run of commas counts as one separator.
std::vector<std::string_view> SplitItems(std::string_view value) {
    std::vector<std::string_view> items;
    size_t pos = 0;
    while (pos < value.size()) {
        while (pos < value.size() && value[pos] == ',') ++pos;
        if (pos >= value.size()) break;
        size_t end = value.find(',', pos);
        if (end == std::string_view::npos) end = value.size();
        items.push_back(TrimBlanks(value.substr(pos, end - pos)));
        pos = end;
    }
    return items;
}

void ParseCountList(std::string_view value, std::vector<int32_t>& list, std::vector<int32_t>& masks,
                    int32_t& variable) {
    // Reading stops at the first empty or invalid item, which includes any negative. For example,
    // "3,5,x,7" gives the list {3, 5}, a variable of 2 and the masks {-1, -1}.
    list.clear();
    for (std::string_view item : SplitItems(value)) {
        int32_t n = 0;
        if (item.empty() || !ReadNumber(item, false, n)) break;
        list.push_back(n);
    }
    variable = static_cast<int32_t>(list.size());
    masks.assign(list.size(), -1);
}

// Entries of a mask list that no item sets are -1, as are those past its stored part, so only
// the items given are kept: a count of two billion costs nothing.
void ParseMaskList(std::string_view value, std::vector<int32_t>& masks, size_t length) {
    std::vector<std::string_view> items = SplitItems(value);
    // Only the first min(length, item count) entries are stored, and invalid items become -1. For
    // example, length 3 with "4,x,6,8" gives {4, -1, 6}.
    masks.assign(std::min(length, items.size()), -1);
    for (size_t i = 0; i < masks.size(); ++i) {
        int32_t n = -1;
        if (!ReadNumber(items[i], false, n)) n = -1;
        masks[i] = n;
    }
}

void ParseAppendItem(std::string_view value, Table& t) {
    // The fields are character, sheet, thumbnail, act letter, scene and jump; fields past the
    // sixth are ignored.
    std::vector<std::string_view> f = SplitItems(value);
    AppendItem item;
    int32_t character = 0;
    // The character is counted from 1; one below the smallest number has no section.
    bool ok = f.size() >= 6 && ReadNumber(f[0], true, character) && character != INT32_MIN &&
              ReadNumber(f[1], true, item.sheet) && ReadNumber(f[2], true, item.thumbnail) &&
              !f[3].empty() && ReadNumber(f[4], true, item.scene) &&
              ReadNumber(f[5], true, item.jump);
    if (ok) {
        // The act letter is mapped to 0..25 without regard to case. For example, "2,0,5,b,10,3"
        // stores act 1 and character 1.
        item.act = AsciiUpper(f[3][0]) - 'A';
        ok = item.act >= 0 && item.act <= 25;
    }
    if (!ok) {
        Log("AppendItem: Error: %s", value);
        return;
    }
    item.character = character - 1;
    t.appendItems.push_back(item);
}

void ParseLine(std::string_view line, Table& t) {
    // The name is whatever lies before the first '='. The value lies after the run of '=' up to
    // the next '=', trimmed and unquoted. For example, "RemiAct == w = x" sets remiact from "w",
    // and a line without '=' is logged as empty.
    line = TrimBlanks(line);
    if (line.empty() || line[0] == '#') return;
    size_t eq = line.find('=');
    std::string_view name = TrimBlanks(line.substr(0, eq));
    if (name.empty()) return;
    std::string_view value;
    if (eq != std::string_view::npos) {
        std::string_view rest = line.substr(eq + 1);
        // Runs of '=' separate like any run of delimiters.
        size_t start = rest.find_first_not_of('=');
        rest = start == std::string_view::npos ? std::string_view() : rest.substr(start);
        value = Unquote(TrimBlanks(rest.substr(0, rest.find('='))));
    }
    if (value.empty()) {
        Log("SST::Parse Warning 空の項目がありました %s"_sj, name);
        return;
    }
    std::string lower(name);
    for (char& c : lower) c = AsciiLower(c);
    int id = FindVariable(lower);
    if (id < 0) {
        std::string v(value);
        Log("SST::Parse Error 未登録の変数名 %s in %s"_sj, name, v.c_str());
        return;
    }
    int32_t& variable = t.values[id];
    switch (kVariables[id].kind) {
        case Kind::kAct:
            // Only the value's first character counts, stored as its uppercase code.
            variable = static_cast<unsigned char>(AsciiUpper(value[0]));
            break;
        case Kind::kNumber:
        case Kind::kCharCount: {
            int32_t n = 0;
            if (!ReadNumber(value, false, n)) break;
            variable = n;
            // After a cgcharcount line every CG mask reads -1 until a later cgflagmask line.
            if (kVariables[id].kind == Kind::kCharCount) t.cgFlagMask.clear();  // all -1
            break;
        }
        case Kind::kCountList:
            if (id == SST::kRemiCharCount)
                ParseCountList(value, t.remiCharCount, t.remiFlagMask, variable);
            else
                ParseCountList(value, t.ssCount, t.ssFlagMask, variable);
            break;
        case Kind::kMaskList:
            // Mask lengths come from the current counts. Before any count line, the CG count
            // defaults to 0 and the count lists start empty, so the mask line stores nothing.
            if (id == SST::kCgFlagMask)
                ParseMaskList(value, t.cgFlagMask,
                              static_cast<size_t>(t.values[SST::kCgCharCount]));
            else if (id == SST::kRemiFlagMask)
                ParseMaskList(value, t.remiFlagMask, t.remiCharCount.size());
            else
                ParseMaskList(value, t.ssFlagMask, t.ssCount.size());
            break;
        case Kind::kAppendItem:
            ParseAppendItem(value, t);
            break;
        case Kind::kNone:
            break;
    }
}

int32_t Entry(const std::vector<int32_t>& list, int i) {
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[i] : -1;
}

}  // namespace

// The whole table, lists and append items included, is replaced before the defaults are filled in.
void SST::Reset() {
    Table& t = TheTable();
    t = Table();
    for (int id = 0; id < kValueCount; ++id) t.values[id] = kVariables[id].defaultValue;
    t.initialised = true;
}

void SST::Parse(std::string_view text) {
    Table& t = TheTable();
    // Parse does not clear the table first, so several texts layer over each other and later lines
    // win.
    ForEachLine(text, [&t](std::string_view line) { ParseLine(line, t); });
}

// Matching items are appended to out without clearing it. The return value is the number added,
// and character is the zero-based number, one less than written in the file.
int SST::GetAppendItems(int32_t character, std::vector<AppendItem>& out) {
    int count = 0;
    for (const AppendItem& item : Ready().appendItems) {
        if (item.character != character) continue;
        out.push_back(item);
        ++count;
    }
    return count;
}

bool SST::IsInitialised() {
    return TheTable().initialised;
}

int32_t SST::GetValue(int id) {
    // An out-of-range id returns 0 without initialising the table.
    if (id < 0 || id >= kValueCount) return 0;
    return Ready().values[id];
}

int32_t SST::RemiCharCount(int i) {
    return Entry(Ready().remiCharCount, i);
}
int32_t SST::RemiFlagMask(int i) {
    return Entry(Ready().remiFlagMask, i);
}
int32_t SST::SsCount(int i) {
    return Entry(Ready().ssCount, i);
}
int32_t SST::SsFlagMask(int i) {
    return Entry(Ready().ssFlagMask, i);
}
int32_t SST::CgFlagMask(int i) {
    return Entry(Ready().cgFlagMask, i);
}
