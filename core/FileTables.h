// The definition tables of data.fpk: rows that turn the numbers the script and the screens use
// into file names, what kind of file each is and which archive it comes from.
#pragma once

#include <cstdint>

#include "engine/CQnString.h"

// One row of a definition table.
struct TableEntry {
    CQnString name;      // the file name inside its archive
    int32_t kind = 0;    // TableKind; 0 = empty row
    int32_t source = 0;  // 0 first archive, 1 second archive (BGM, SE), 50-59 item, 99 patch
};

enum TableKind : int32_t {
    kTableEmpty = 0,
    kTableStill = 1,    // still picture
    kTableKG = 2,       // KG picture
    kTableWave = 3,     // WAV sound
    kTableOgg = 4,      // Ogg Vorbis sound
    kTableMovie = 5,    // movie file (".MPG" in the CG table, every movie.tbl row)
    kTableMovieBg = 6,  // movie background (".WMV")
    kTableChara = 7,    // character
    kTableEmt = 8,      // ".EMT"
    kTableEmtKG = 9,    // ".EMT" whose name starts with 'K'
};

inline constexpr int kCharaTableSize = 300;
inline constexpr int kCgTableSize = 20000;
inline constexpr int kSeTableSize = 700;
inline constexpr int kBgmTableSize = 100;
inline constexpr int kMovieTableSize = 40;

// The parsers fill rows [0, count) from a table's text; rows without a line keep what they hold
// (the loader empties them first). Each returns the number of rows it set.

// Character table: lines split at LF (a CR before it is dropped); the row whose name contains
// "ナレーション" is stored in *narratorId (the last such row wins).
int ParseCharaTable(CQnString text, TableEntry* rows, int count, int32_t* narratorId);
// CG table: lines split at CR only (an LF right after it belongs to the break); names
// upper-cased, kinds from the extension, sources from the replace map.
int ParseCgTable(const CQnString& text, TableEntry* rows, int count);
// SE and BGM tables: ".OGG" rows are kind 4 from the first archive, the others kind 3 from the
// second; a name listed (as written) in the replace map comes from its add-on.
int ParseSoundTable(CQnString text, TableEntry* rows, int count);
// Movie table: kind 5 rows from the first archive, one for every line, an empty one too.
int ParseMovieTable(CQnString text, TableEntry* rows, int count);

// The kind of a CG-table name (upper case) by its extension.
int32_t CgKindOfName(const CQnString& upperName);
