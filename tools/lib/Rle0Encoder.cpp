/*
 * Compresses a byte span into RLE0 operations. At each position it measures how far runs of 1-, 2-
 * and 3-byte units repeat and takes the unit that saves the most bytes. When no unit saves
 * anything, the byte joins a pending literal stretch, which is flushed before the next repeat and
 * at the end.
 */
#include "tools/lib/Rle0Encoder.h"

#include <cstring>

#include "engine/FpkFormat.h"

namespace tools {
namespace {

constexpr size_t kMaxCount = fpk::kRle0MaxCount;
constexpr size_t kMaxRepeats = kMaxCount + 1;  // a repeat writes n + 1 copies

}  // namespace

std::vector<uint8_t> PackRle0Runs(std::span<const uint8_t> data) {
    const uint8_t* src = data.data();
    const size_t n = data.size();
    std::vector<uint8_t> out;
    size_t literalStart = 0;
    size_t literalLen = 0;
    auto flushLiterals = [&] {
        while (literalLen > 0) {
            size_t k = literalLen < kMaxCount ? literalLen : kMaxCount;
            out.push_back(static_cast<uint8_t>(k & fpk::kRle0CountMask));
            out.insert(out.end(), src + literalStart, src + literalStart + k);
            literalStart += k;
            literalLen -= k;
        }
    };

    size_t i = 0;
    while (i < n) {
        size_t bestUnit = 0;
        size_t bestRepeats = 0;
        long bestGain = 0;
        // Example: at "ABABAB" unit 1 finds one copy and is ignored, while unit 2 finds three
        // copies (gain 6 - 3 = 3). Two equal bytes gain 2 - 2 = 0 and so stay literal. On equal
        // gains the smaller unit is kept, because the gain must be strictly greater.
        for (size_t unit = 1; unit <= 3; ++unit) {
            size_t repeats = 1;
            while (repeats < kMaxRepeats && i + (repeats + 1) * unit <= n &&
                   std::memcmp(src + i, src + i + repeats * unit, unit) == 0)
                ++repeats;
            // Bytes saved against writing them as literals.
            const long gain = static_cast<long>(repeats * unit) - static_cast<long>(1 + unit);
            if (repeats >= 2 && gain > bestGain) {
                bestGain = gain;
                bestUnit = unit;
                bestRepeats = repeats;
            }
        }
        if (bestUnit == 0) {
            if (literalLen == 0) literalStart = i;
            ++literalLen;
            ++i;
            continue;
        }
        flushLiterals();
        // The unit (1-3) goes in bits 6-7 and repeats - 1 in the count bits, followed by a single
        // copy of the unit.
        out.push_back(
            static_cast<uint8_t>((bestUnit << 6) | ((bestRepeats - 1) & fpk::kRle0CountMask)));
        out.insert(out.end(), src + i, src + i + bestUnit);
        i += bestUnit * bestRepeats;
    }
    flushLiterals();
    return out;
}

}  // namespace tools
