// The decoration definitions (def.json) parsed from any bytes, and every record placed on a
// character picture.
#include <cstddef>
#include <cstdint>

#include "script/Decorations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecorationTable table;
    table.Parse(reinterpret_cast<const char*>(data), size);
    for (const DecorationRecord& record : table.Records()) {
        DecorationTable::AnchorOffset(&record, 400, 800);
        DecorationTable::AnchorOffset(&record, -7, 0);
        table.Find(record.id);
    }
    return 0;
}
