// The definition tables (charaid.tbl, bmp.tbl, se.tbl and bgm.tbl, movie.tbl) parsed from any
// bytes, with a replace list from the same bytes supplying the sources.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/AddonArchives.h"
#include "core/FileTables.h"
#include "core/ReplaceMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CQnString text(bytes.c_str());
    ReplaceMap map;
    map.AddReplaceList(text, kPatchSourceId);
    SetActiveReplaceMap(&map);

    // Small tables, so that the row limits are met by short inputs too.
    std::vector<TableEntry> rows(16);
    int32_t narrator = -1;
    ParseCharaTable(text, rows.data(), static_cast<int>(rows.size()), &narrator);
    ParseCgTable(text, rows.data(), static_cast<int>(rows.size()));
    ParseSoundTable(text, rows.data(), static_cast<int>(rows.size()));
    ParseMovieTable(text, rows.data(), static_cast<int>(rows.size()));
    for (const TableEntry& row : rows) CgKindOfName(row.name);

    SetActiveReplaceMap(nullptr);
    return 0;
}
