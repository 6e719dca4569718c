#include "engine/Zlc2Decoder.h"

#include <cstring>

#include "engine/FpkFormat.h"

namespace {

constexpr int kHistorySize = static_cast<int>(fpk::kZlc2Window);
constexpr int kInputSize = 65536;
// A block takes items while more than this many bytes of it are free (an item is at most 18).
constexpr int kBlockReserve = 24;
// The packed input is topped up after an item that leaves fewer unread bytes than this.
constexpr int kRefillBelow = 64;
// One flag byte and eight items take at most 17 input bytes and give at most 144 output bytes.
constexpr int kGroupInputMax = 1 + 8 * 2;
constexpr int kGroupOutputMax = 8 * static_cast<int>(fpk::kZlc2MaxMatch);

}  // namespace

bool Zlc2Decoder::Start(platform::File& file) {
    m_file = &file;
    if (!m_input) m_input = std::make_unique_for_overwrite<uint8_t[]>(kInputSize);
    m_inputPos = 0;
    m_inputFill = 0;
    if (FillInput() == 0) return false;
    m_flags = m_input[m_inputPos++];
    m_mask = 0xFF;
    return true;
}

void Zlc2Decoder::Release() {
    m_input.reset();
    m_inputPos = 0;
    m_inputFill = 0;
}

// Moves the unread input to the front and tops it up from the archive; the bytes read.
int Zlc2Decoder::FillInput() {
    uint8_t* in = m_input.get();
    const int unread = m_inputFill - m_inputPos;
    if (unread > 0 && m_inputPos > 0)
        std::memmove(in, in + m_inputPos, static_cast<size_t>(unread));
    m_inputPos = 0;
    m_inputFill = unread;
    const int64_t got = m_file->Read(in + unread, static_cast<size_t>(kInputSize - unread));
    if (got <= 0) return 0;
    m_inputFill += static_cast<int>(got);
    return static_cast<int>(got);
}

int Zlc2Decoder::DecodeBlock(uint8_t* block, int capacity) {
    uint8_t* const out = block;
    const uint8_t* const in = m_input.get();
    const int limit = capacity - kBlockReserve;
    int pos = 0;

    // One back reference; the window lies in the block and, across its start, in the history
    // area in front of it. Writing 18 bytes is safe: the block keeps more than 24 free.
    auto copyReference = [&](uint8_t b1, uint8_t b2) {
        int distance = ((b2 & 0xF0) << 4) | b1;
        if (distance == 0) distance = kHistorySize;
        const int length = (b2 & 0x0F) + static_cast<int>(fpk::kZlc2MinMatch);
        uint8_t* dst = out + pos;
        const uint8_t* src = dst - distance;
        if (distance >= static_cast<int>(fpk::kZlc2MaxMatch)) {
            std::memcpy(dst, src, fpk::kZlc2MaxMatch);
        } else if (distance == 1) {
            std::memset(dst, src[0], fpk::kZlc2MaxMatch);
        } else {
            for (int i = 0; i < length; ++i) dst[i] = src[i];
        }
        pos += length;
    };

    while (pos < limit) {
        // A whole group with room and input to spare: no refill can fall due inside it.
        if (m_mask == 0xFF && m_inputFill - m_inputPos >= kRefillBelow + kGroupInputMax &&
            pos + kGroupOutputMax < limit) {
            int ip = m_inputPos;
            uint8_t flags = m_flags;
            for (int k = 0; k < 8; ++k, flags = static_cast<uint8_t>(flags << 1)) {
                if (flags & 0x80) {
                    copyReference(in[ip], in[ip + 1]);
                    ip += 2;
                } else {
                    out[pos++] = in[ip++];
                }
            }
            m_flags = in[ip++];
            m_inputPos = ip;
            continue;
        }
        if (m_mask == 0) {
            // The flag byte owed since the input ran dry at the end of a group.
            if (m_inputPos >= m_inputFill) break;
            m_flags = in[m_inputPos++];
            m_mask = 0xFF;
        }
        if (m_flags & 0x80) {
            if (m_inputFill - m_inputPos < 2) break;
            copyReference(in[m_inputPos], in[m_inputPos + 1]);
            m_inputPos += 2;
        } else {
            if (m_inputPos >= m_inputFill) break;
            out[pos++] = in[m_inputPos++];
        }
        m_flags = static_cast<uint8_t>(m_flags << 1);
        m_mask = static_cast<uint8_t>(m_mask << 1);
        if (m_mask == 0 && m_inputPos < m_inputFill) {
            m_flags = in[m_inputPos++];
            m_mask = 0xFF;
        }
        if (m_inputFill - m_inputPos < kRefillBelow && FillInput() == 0) break;
    }
    return pos;
}
