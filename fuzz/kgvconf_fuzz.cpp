// The character viewer's kgv.conf from any bytes, read from data.fpk as the viewer reads it, and
// every picture, background, face and name looked up the way the viewer steps through them:
// each level from one before its first entry to one past its last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "Keep.h"
#include "ScratchFolder.h"
#include "screens/KGViewConf.h"
#include "tools/lib/FpkWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScratchFolder scratch("vxkgvconffuzz");
    // A scrambled index keeps the stored flags: the file is read as it stands.
    tools::FpkOptions options;
    options.scrambled = true;
    tools::FpkWriter writer(options);
    writer.Add("kgv.conf", std::span<const uint8_t>(data, size));
    if (!writer.WriteTo("data.fpk")) std::abort();

    if (!LoadKGViewConf()) return 0;
    const KGViewConf& conf = KGViewTables();
    size_t found = 0;
    // The viewer has six character slots; a few of each level are enough to walk its edges.
    for (int k = -1; k <= 6; ++k) {
        for (int s = -1; s <= conf.SizeCount(k) && s < 4; ++s) {
            for (int c = -1; c <= conf.ClothesCount(k, s) && c < 4; ++c) {
                for (int e = -1; e <= conf.ExpressionCount(k, s, c) && e < 8; ++e) {
                    const std::string* name = conf.Picture(k, s, c, e);
                    if (name) found += name->size();
                }
            }
        }
    }
    for (int speaker = -1; speaker <= static_cast<int>(conf.faces.size()); ++speaker)
        found += static_cast<size_t>(conf.FaceCount(speaker));
    for (const std::string& b : conf.backgrounds) found += b.size();
    for (const std::string& n : conf.names) found += n.size();
    Keep(found);
    return 0;
}
