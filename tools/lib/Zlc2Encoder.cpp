/*
 * Packs bytes into an LZSS stream of groups: a flag byte, then up to eight items, each a literal
 * byte or a two-byte back-reference. Hash3 buckets each position by its next three bytes; head
 * holds the newest position per bucket and prev links each position to the one before it, so
 * CompressZlc2Stream walks a bucket from newest to oldest and keeps the longest match. Input is
 * read once, front to back, and each position is hashed in as it is passed.
 */
#include "tools/lib/Zlc2Encoder.h"

#include <cstring>

#include "engine/FpkFormat.h"

namespace tools {
namespace {

constexpr size_t kWindow = fpk::kZlc2Window;
constexpr size_t kMinMatch = fpk::kZlc2MinMatch;
constexpr size_t kMaxMatch = fpk::kZlc2MaxMatch;
constexpr int kHashBits = 14;
constexpr int kMaxChain = 48;  // candidates tried per position: enough for demo data, still fast

// Multiplicative hash of three little-endian bytes, keeping the top kHashBits bits, so heads has
// 16384 buckets. It reads p[0..2], so callers need three bytes left.
uint32_t Hash3(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

std::vector<uint8_t> CompressZlc2Stream(std::span<const uint8_t> data) {
    const uint8_t* src = data.data();
    const size_t n = data.size();
    std::vector<uint8_t> out;
    // Worst case is all literals: n bytes plus one flag byte per eight, which n / 8 + 16 covers.
    out.reserve(n + n / 8 + 16);
    // Chains of earlier positions with the same 3-byte hash; only the last window is kept.
    std::vector<int64_t> head(size_t{1} << kHashBits, -1);
    std::vector<int64_t> prev(kWindow, -1);
    auto insert = [&](size_t i) {
        // Skips positions with fewer than kMinMatch bytes left, which also keeps Hash3 inside the
        // input.
        if (i + kMinMatch > n) return;
        uint32_t h = Hash3(src + i);
        prev[i % kWindow] = head[h];
        head[h] = static_cast<int64_t>(i);
    };

    size_t flagPos = 0;
    int item = 8;
    size_t i = 0;
    while (i < n) {
        // A flag byte is only written when an item follows, so empty input gives an empty stream.
        // A short last group leaves its unused bits zero.
        if (item == 8) {
            flagPos = out.size();
            out.push_back(0);
            item = 0;
        }
        size_t bestLen = 0;
        size_t bestDist = 0;
        const size_t maxLen = n - i < kMaxMatch ? n - i : kMaxMatch;
        if (maxLen >= kMinMatch) {
            int64_t cand = head[Hash3(src + i)];
            for (int chain = 0; chain < kMaxChain && cand >= 0; ++chain) {
                const size_t c = static_cast<size_t>(cand);
                const size_t dist = i - c;
                if (dist > kWindow) break;
                // A candidate can only beat bestLen if it also matches at offset bestLen, so
                // checking that byte first skips most candidates.
                if (src[c + bestLen] == src[i + bestLen] || bestLen == 0) {
                    size_t len = 0;
                    while (len < maxLen && src[c + len] == src[i + len]) ++len;
                    if (len > bestLen) {
                        bestLen = len;
                        bestDist = dist;
                        if (len == maxLen) break;
                    }
                }
                const int64_t next = prev[c % kWindow];
                // Chains must go strictly back in position; a larger or equal value means the slot
                // now belongs to a newer position.
                if (next >= cand) break;  // the ring slot was reused by a newer position
                cand = next;
            }
        }
        if (bestLen >= kMinMatch) {
            // Bits run from the most significant down: item 0 sets 0x80, item 7 sets 0x01.
            out[flagPos] |= static_cast<uint8_t>(0x80 >> item);
            const size_t d = bestDist & (kWindow - 1);  // 4096 is written as 0
            out.push_back(static_cast<uint8_t>(d & 0xFF));
            // The second byte holds distance bits 8 to 11 in its high nibble and the length minus
            // kMinMatch in its low nibble. For distance 0x234 and length 5 the bytes are 0x34,
            // 0x22.
            out.push_back(static_cast<uint8_t>(((d >> 4) & 0xF0) | (bestLen - kMinMatch)));
            // Hashes every position the match covers, so later matches can start inside it.
            for (size_t k = 0; k < bestLen; ++k) insert(i + k);
            i += bestLen;
        } else {
            out.push_back(src[i]);
            insert(i);
            ++i;
        }
        ++item;
    }
    return out;
}

}  // namespace tools
