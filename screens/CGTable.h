// The CG gallery table: which CG numbers the gallery shows, by character section, page and
// place, read once at start-up from CG.DEF of data.fpk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class CTessera;

// One thumbnail of the gallery: a run of consecutive CG numbers (the variations of a picture).
struct CGTableEntry {
    int32_t cg = -1;    // first CG number; -1 empty
    int32_t count = 0;  // CG numbers in the run; 0 empty
};

inline constexpr int kCgSections = 12;
inline constexpr int kCgPagesPerSection = 8;
inline constexpr int kCgEntriesPerPage = 9;

// Upper-case picture names of the first CG table set -> CG number.
using CgNameMap = std::unordered_map<std::string, int32_t>;

// Empties the table for the special-scene table's cgcharcount sections.
void ResetCGTable();
// Fills the table from CG.DEF text; every bad line is reported in the system error box.
void ParseCGTable(std::string_view text, const CgNameMap& names);
// The start-up step: the name map from the first table set, then CG.DEF.
void MakeCGTable(CTessera& game);
