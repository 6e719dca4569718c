/*
 * Builds the add-on replace map: each archive's replace.txt is read line by line, its names are
 * sorted under the section tags and stored upper-cased in a chained hash table. Insert refuses
 * names already present, so the order of LoadAllReplaceLists decides which source keeps a name.
 * Loaders reach the map only through the atomic pointer set by SetActiveReplaceMap; until a map is
 * installed, ApplyReplaceMap changes nothing and FindReplaceEntry returns null.
 */
#include "core/ReplaceMap.h"

#include <atomic>

#include "core/AddonArchives.h"
#include "core/GameGlobals.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"

namespace {

// Starting at 8 and growing only by factors of 8 or 2 keeps the bucket count a power of two, which
// the hash masks in Insert, Find and Grow rely on.
constexpr size_t kInitialBuckets = 8;
// Below this many buckets the table grows eightfold, from there on it doubles.
constexpr size_t kSmallTableBuckets = 512;

struct SectionTag {
    const char* tag;
    int kind;
};
// A tag must equal the whole trimmed line, ignoring case: "!bmp" selects the bitmap section, but
// "!BMP x" is traced as unknown.
constexpr SectionTag kSectionTags[] = {
    {"!CHAR", kReplaceChar}, {"!BMP", kReplaceBmp},     {"!BGM", kReplaceBgm},
    {"!SE", kReplaceSe},     {"!MOVIE", kReplaceMovie}, {"!DATA", kReplaceData},
    {"!FACE", kReplaceFace}, {"!CHIP", kReplaceChip},
};

}  // namespace

ReplaceMap::ReplaceMap() : m_buckets(kInitialBuckets) {}

uint32_t ReplaceMap::HashName(std::string_view name) {
    uint32_t h = 0x811C9DC5u;
    for (char c : name) {
        // The byte is taken as unsigned, so characters above 0x7F hash the same whatever the
        // signedness of char.
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

// Nodes are moved into freshly built bucket vectors, so a pointer returned by Find before a
// growing Insert no longer points into the map.
void ReplaceMap::Grow(size_t bucketCount) {
    std::vector<std::vector<Node>> buckets(bucketCount);
    for (auto& bucket : m_buckets)
        for (Node& node : bucket)
            buckets[HashName(node.key) & (bucketCount - 1)].push_back(std::move(node));
    m_buckets = std::move(buckets);
}

// The lookup comes first, so a duplicate leaves the stored entry and the size untouched. Growth
// example: with 8 names in 8 buckets, the ninth gives 9 > 8 and the table grows to 64; at 512
// buckets, the 513th name doubles it to 1024.
bool ReplaceMap::Insert(const std::string& upperName, const ReplaceEntry& entry) {
    if (Find(upperName)) return false;
    if (m_size + 1 > m_buckets.size())
        Grow(m_buckets.size() * (m_buckets.size() < kSmallTableBuckets ? 8 : 2));
    m_buckets[HashName(upperName) & (m_buckets.size() - 1)].push_back({upperName, entry});
    ++m_size;
    return true;
}

// Matching is case-sensitive; callers must pass the name already upper-cased, as Apply does.
const ReplaceEntry* ReplaceMap::Find(std::string_view upperName) const {
    for (const Node& node : m_buckets[HashName(upperName) & (m_buckets.size() - 1)])
        if (node.key == upperName) return &node.entry;
    return nullptr;
}

void ReplaceMap::Clear() {
    // Going back to 8 buckets keeps the power-of-two rule.
    m_buckets.assign(kInitialBuckets, {});
    m_size = 0;
}

void ReplaceMap::AddReplaceList(CQnString text, int sourceId) {
    // Names listed before the first tag are stored under kReplaceNone, and an unknown tag leaves
    // the current section in force.
    int section = kReplaceNone;
    for (CQnString line = text.GetFirstLine(); !text.IsEndOfLines(); line = text.GetNextLine()) {
        line.Trim(" \t\n");
        if (line.IsEmpty() || line[0] == '#') continue;
        if (line[0] == '!') {
            bool known = false;
            for (const SectionTag& t : kSectionTags) {
                if (line.EqualNoCase(t.tag)) {
                    section = t.kind;
                    known = true;
                    break;
                }
            }
            if (!known) Trace("Unknown TBL Type: %s", line.GetString());
            continue;
        }
        // The stored entry name is the upper-cased line, the same as its key; a repeated name is
        // dropped without a trace.
        line.MakeUpper();
        Insert(line.GetString(), ReplaceEntry{section, sourceId, line});
    }
}

bool ReplaceMap::LoadReplaceList(const char* archivePath, int sourceId) {
    Trace("Replace file: %s", archivePath);
    CQnString text;
    // A missing list is traced and reported as false, but LoadAllReplaceLists ignores that result.
    if (!text.LoadFromArchive("replace.txt", archivePath)) {
        Trace("%s", "パッチ情報ファイルの読み込みが失敗"_sj);
        return false;
    }
    AddReplaceList(text, sourceId);
    return true;
}

bool ReplaceMap::LoadAllReplaceLists() {
    // Add-on items come first in index order, then the patch, so for the same name a
    // lower-numbered add-on wins over later ones and over the patch.
    for (int n = 0; n < kAddonItemCount; ++n)
        LoadReplaceList(g_addonArchivePaths[n], kAddonFirstSourceId + n);
    LoadReplaceList(g_patchArchivePath, kPatchSourceId);
    return true;
}

void ReplaceMap::Apply(CQnString& archivePath, const CQnString& name) const {
    CQnString upper;
    upper.Copy(name);
    upper.MakeUpper();
    // An unlisted name leaves archivePath as it was; a listed one replaces the whole path, while
    // the file name itself is unchanged.
    if (const ReplaceEntry* entry = Find(upper.GetString()))
        archivePath = GetAddonSourcePath(entry->sourceId);
}

void SetActiveReplaceMap(const ReplaceMap* map) {
    g_activeReplaceMap.store(map);
}

// The map pointer is read atomically on each call; the return value never reflects whether a
// redirect took place.
bool ApplyReplaceMap(CQnString& archivePath, const CQnString& name) {
    if (const ReplaceMap* map = g_activeReplaceMap.load()) map->Apply(archivePath, name);
    return false;
}

const ReplaceEntry* FindReplaceEntry(std::string_view upperName) {
    const ReplaceMap* map = g_activeReplaceMap.load();
    return map ? map->Find(upperName) : nullptr;
}
