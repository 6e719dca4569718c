// The bullet definitions on fuzzed text: every line is parsed and the table grows as the lines
// ask; a bullet of the table is then looked up as the bullet effect does. The game object is made
// once; the table, the only thing parsing changes, starts each input as a new game has it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Keep.h"
#include "core/CTessera.h"
#include "core/ErrorBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<CTessera> game = [] {
        SetErrorBoxHandler([](const char*, const char*) {});
        return std::make_unique<CTessera>();
    }();
    static const std::vector<BulletDef> fresh = game->m_bulletDefs;
    game->m_bulletDefs = fresh;
    const std::string text(reinterpret_cast<const char*>(data), size);
    game->ParseBulletDefs(text.c_str());
    int64_t sum = 0;
    for (const BulletDef& def : game->m_bulletDefs) sum += int64_t{def.startX} + def.endSize;
    Keep(sum);
    return 0;
}
