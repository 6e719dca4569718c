// One record of a command file ("%c%04d_%02d.spt"): a u32 count followed by that many
// 32-byte records, little-endian. Shared by the loader and the scenario assembler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ByteReader.h"

inline constexpr size_t kScriptCommandSize = 32;

// Command kinds. Kinds 16, 17, 28, 31 and 32 have no meaning.
enum ScriptCommandKind : uint32_t {
    SC_MESSAGE = 1,
    SC_CG = 2,
    SC_CGOFF = 3,
    SC_CHARAMOVE = 4,
    SC_BRIDGEMOVIE = 5,
    SC_BGMCHANGE = 6,
    SC_BGM = 7,
    SC_BGMFADEOUT = 8,
    SC_BGMSTOP = 9,
    SC_SE = 10,
    SC_SELOOP = 11,
    SC_SE2 = 12,
    SC_SESTOP = 13,
    SC_SESTOP2 = 14,
    SC_MOVIE = 15,
    SC_EFFECT = 18,
    SC_CGEFFECT = 19,
    SC_EFUNC = 20,
    SC_WHITE = 21,
    SC_BLACK = 22,
    SC_CGFADE = 23,
    SC_WHITEFADE = 24,
    SC_CGFADE2 = 25,
    SC_BLACKFADE = 26,
    SC_PICINSERT = 27,
    SC_WAIT = 29,
    SC_NOTICE = 30,
    SC_SETFLAG = 33,
    SC_JUMP = 34,
    SC_GOTO = 35,
    SC_END = 36,
    SC_CHARAWAIT = 37,
    SC_NOP = 38,
    SC_FUNC = 39,
    SC_COMP = 40,
    SC_BGVOICE = 41,
    SC_FACE = 42,
};

// Field use per kind: for a message, aType is the voice number (0 = none), aValue the index of
// its first scene-text line and bValue its line count (name line included); for picture and
// standing commands bType is the position key; for a movie bType is the skip condition.
struct ScriptCommand {
    uint32_t kind = 0;
    int32_t speaker = 0;
    int32_t aType = 0;  // 0 flag reference, 1 immediate
    int32_t bType = 0;
    int32_t aValue = 0;
    int32_t bValue = 0;
    int32_t reserved = 0;
    int32_t n = 0;  // main number: CG, BGM, SE, movie, wait, function or operator number
};

inline bool ReadScriptCommand(ByteReader& reader, ScriptCommand& out) {
    return reader.ReadU32LE(out.kind) && reader.ReadS32LE(out.speaker) &&
           reader.ReadS32LE(out.aType) && reader.ReadS32LE(out.bType) &&
           reader.ReadS32LE(out.aValue) && reader.ReadS32LE(out.bValue) &&
           reader.ReadS32LE(out.reserved) && reader.ReadS32LE(out.n);
}
