// Feeds arbitrary bytes to CKG as a loose KG file and unpacks every row of what loads.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ScratchFile.h"
#include "engine/CKG.h"
#include "engine/KgFormat.h"

namespace {

// Rows may share data, so a tiny file can describe 65535 × 65535 pixels; unpack only this many.
constexpr size_t kPixelLimit = size_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteScratchFile("kg_fuzz", data, size);
    if (path.empty()) return 0;

    CKG kg;
    if (kg.Load(path.c_str(), "")) {
        std::vector<uint32_t> row(kg.GetWidth());
        size_t pixels = 0;
        for (int y = 0; y < kg.GetHeight() && pixels < kPixelLimit; ++y, pixels += row.size())
            kg::DecodeRow(kg.GetData() + kg.GetRowOffset(y), kg.GetWidth(), row.data());
        kg.GetRowOffset(kg.GetHeight());
    }
    unlink(path.c_str());
    return 0;
}
