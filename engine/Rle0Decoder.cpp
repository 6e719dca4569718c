/*
 * Unpacks an RLE0 entry. The header gives the packed size, the unpacked size and the method:
 * stored bytes copied as they are, or a stream of runs. In each control byte the top two bits give
 * a unit length. A unit of 0 copies a literal run of the given count, and a unit of 1 to 3 repeats
 * one unit of bytes.
 */
#include "engine/Rle0Decoder.h"

#include <cstddef>
#include <cstring>

#include "engine/ByteReader.h"
#include "engine/FpkFormat.h"

bool DecodeRle0(const uint8_t* header, const uint8_t* source, uint8_t* destination) {
    if (std::memcmp(header, fpk::kRle0Magic.data(), 4) != 0) return false;
    const size_t packed = ByteReader::LoadU32LE(header + fpk::kRle0PackedSizeAt);
    const size_t unpacked = ByteReader::LoadU32LE(header + fpk::kRle0UnpackedSizeAt);
    const uint32_t method = ByteReader::LoadU32LE(header + fpk::kRle0MethodAt);
    if (method == fpk::kRle0MethodStored) {
        if (packed < unpacked) return false;
        if (unpacked) std::memcpy(destination, source, unpacked);
        return true;
    }
    if (method != fpk::kRle0MethodRuns) return false;
    size_t in = 0;
    size_t out = 0;
    // Stops when either side is used up; output left short still returns true.
    while (out < unpacked && in < packed) {
        const uint8_t c = source[in++];
        size_t n = c & fpk::kRle0CountMask;
        // A count of 0 stands for the largest count.
        if (n == 0) n = fpk::kRle0MaxCount;
        const size_t unit = c >> 6;
        if (unit == 0) {
            if (n > packed - in || n > unpacked - out) return false;
            std::memcpy(destination + out, source + in, n);
            in += n;
            out += n;
            continue;
        }
        // The unit is repeated n + 1 times: a unit of 2 with n = 3 writes 8 bytes from a 2-byte
        // pattern.
        const size_t total = unit * (n + 1);
        if (unit > packed - in || total > unpacked - out) return false;
        if (unit == 1) {
            std::memset(destination + out, source[in], total);
        } else {
            for (size_t i = 0; i < total; ++i) destination[out + i] = source[in + i % unit];
        }
        in += unit;
        out += total;
    }
    return true;
}
