// system.dat from arbitrary bytes: the reader must never read outside the file, and whatever it
// accepts must survive writing and reading back unchanged.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/SystemData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SystemDataImage image;
    std::span<const uint8_t> file(data, size);
    if (DecodeSystemData(file, "VARENTIOEX", "RETAIN", image) != SystemDataStatus::Ok) return 0;
    std::vector<uint8_t> written = EncodeSystemData(image, 0x2468ACE0u);
    SystemDataImage again;
    if (DecodeSystemData(written, "VARENTIOEX", "RETAIN", again) != SystemDataStatus::Ok ||
        EncodeSystemData(again, 0x2468ACE0u) != written)
        __builtin_trap();
    return 0;
}
