// RLE0 entries of an FPK archive: a 24-byte header, then the packed bytes, unpacked at once.
#pragma once

#include <cstdint>

// Decodes the packed data of an RLE0 header into unpacked-size bytes. The source holds the
// header's packed size; a stream that would read or write outside either is refused.
bool DecodeRle0(const uint8_t* header, const uint8_t* source, uint8_t* destination);
