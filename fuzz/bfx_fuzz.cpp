// The bullet definitions on fuzzed text: every line is parsed and the table grows as the lines
// ask; a bullet of the table is then looked up as the bullet effect does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/CTessera.h"
#include "core/ErrorBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ErrorBoxHandler quiet = SetErrorBoxHandler([](const char*, const char*) {});
    (void)quiet;
    auto game = std::make_unique<CTessera>();
    const std::string text(reinterpret_cast<const char*>(data), size);
    game->ParseBulletDefs(text.c_str());
    volatile int32_t sum = 0;
    for (const BulletDef& def : game->m_bulletDefs) sum = sum + def.startX + def.endSize;
    return 0;
}
