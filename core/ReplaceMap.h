// The replace map of the add-on archives: file names (upper case) that are read from an add-on
// archive instead of the archive a loader would use. Filled at start-up from every add-on's
// "replace.txt"; the first add-on to list a name keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CQnString.h"

// Section kinds of replace.txt ("!CHAR" ... "!CHIP"); 0 before the first tag.
enum ReplaceSection : int {
    kReplaceNone = 0,
    kReplaceChar = 1,
    kReplaceBmp = 2,
    kReplaceBgm = 3,
    kReplaceSe = 4,
    kReplaceMovie = 5,
    kReplaceData = 6,
    kReplaceFace = 7,
    kReplaceChip = 8,
};

struct ReplaceEntry {
    int sectionKind = kReplaceNone;
    int sourceId = 0;
    CQnString name;
};

// A chained hash map keyed by upper-case file names, hashed with 32-bit FNV-1a. It starts with
// 8 buckets and grows when the load factor would pass 1.0 (eightfold while small, then double).
class ReplaceMap {
public:
    ReplaceMap();

    // Adds the entry under its name unless the name is already there; true when added.
    bool Insert(const std::string& upperName, const ReplaceEntry& entry);
    const ReplaceEntry* Find(std::string_view upperName) const;
    void Clear();
    size_t Size() const { return m_size; }
    size_t BucketCount() const { return m_buckets.size(); }

    // Loads the replace.txt of one archive ("" reads a loose file) under the given source id.
    bool LoadReplaceList(const char* archivePath, int sourceId);
    // Adds the names of one replace.txt text.
    void AddReplaceList(CQnString text, int sourceId);
    // The lists of items 0-9, then that of the patch. Always true.
    bool LoadAllReplaceLists();

    // When the name (any case) is listed, the archive path becomes the path of its source.
    void Apply(CQnString& archivePath, const CQnString& name) const;

    static uint32_t HashName(std::string_view name);

private:
    struct Node {
        std::string key;
        ReplaceEntry entry;
    };

    void Grow(size_t bucketCount);

    std::vector<std::vector<Node>> m_buckets;
    size_t m_size = 0;
};

// The map ApplyReplaceMap consults: the game object installs its own; none installed means no
// name is redirected.
void SetActiveReplaceMap(const ReplaceMap* map);

// Every loader passes its archive path and file name through this before opening the file:
// a listed name redirects the archive path to its add-on. The result is always false.
bool ApplyReplaceMap(CQnString& archivePath, const CQnString& name);
// The entry of the installed map listed under exactly this name, or null.
const ReplaceEntry* FindReplaceEntry(std::string_view upperName);
