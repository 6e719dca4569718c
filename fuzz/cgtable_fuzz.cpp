// The CG gallery table from any CG.DEF bytes; the first byte picks the number of sections.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Keep.h"
#include "core/ErrorBox.h"
#include "core/GameGlobals.h"
#include "screens/CGTable.h"
#include "screens/SpecialScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The name map is built once for the process and shared by every input: twenty names EV0 to
    // EV19, each mapped to seven times its number (EV3 gives 21). Error boxes are silenced in the
    // same one-time step.
    static const CgNameMap names = [] {
        SetErrorBoxHandler([](const char*, const char*) {});
        CgNameMap map;
        for (int i = 0; i < 20; ++i) map["EV" + std::to_string(i)] = i * 7;
        return map;
    }();
    if (size == 0) return 0;
    // The settings are reset first, so a count set by an earlier input never carries over. The
    // first byte modulo 16 then picks the count (0x23 gives 3).
    SST::Reset();
    SST::Parse("cgcharcount=" + std::to_string(data[0] % 16));
    // The table is cleared so the sums below see only this input's entries.
    ResetCGTable();
    // The file is the bytes after the first one. A one-byte input gives an empty view.
    ParseCGTable(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), names);
    int64_t sum = 0;
    for (const auto& section : g_cgTable)
        for (const auto& page : section)
            for (const CGTableEntry& e : page) sum += int64_t{e.cg} + e.count;
    for (int32_t pages : g_cgPages) sum += pages;
    Keep(sum);
    return 0;
}
