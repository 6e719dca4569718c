// The add-on text tables: content.def, replace.txt and cvdiv.txt, parsed from any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/AddonArchives.h"
#include "core/ReplaceMap.h"
#include "core/VoiceDivision.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CQnString text(bytes.c_str());

    ContentDef def = ParseContentDef(text);
    // Both fields of the parsed definition are read as decimals, whatever text they hold.
    ParseDecimal(def.dlcId.c_str());
    ParseDecimal(def.patchVer.c_str());

    ReplaceMap map;
    map.AddReplaceList(text, kPatchSourceId);
    CQnString lines(bytes.c_str());
    // The test comes after each fetch, so the line fetched when the end is reached is never
    // applied.
    for (CQnString line = lines.GetFirstLine(); !lines.IsEndOfLines(); line = lines.GetNextLine()) {
        CQnString archive("data.fpk");
        map.Apply(archive, line);
    }

    VoiceDivision division;
    division.Parse(text);
    // Every voice character is asked for its pack at the same fixed value.
    for (int c = 0; c < kVoiceCharacterCount; ++c) division.GetPack(c, 1000);
    return 0;
}
