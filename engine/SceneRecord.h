// One record of a scene table ("ACT_%c.DAT"): a u32 count followed by that many 156-byte
// records, little-endian. Shared by the loader and the scenario assembler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ByteReader.h"

inline constexpr size_t kSceneRecordSize = 156;
inline constexpr size_t kSceneReservedSize = 88;
inline constexpr int kSceneJumpCount = 10;

// The act that, with kEndScene, marks the end of the story as a next key.
inline constexpr int kEndAct = 25;
inline constexpr int kEndScene = 9999;

enum SceneType : int32_t {
    kSceneScript = 0,
    kSceneChoice = 1,
    kScenePassOver = 2,  // a script passed over when reached through a next key
    kSceneMap = 3,
};

struct SceneRecord {
    uint8_t reserved[kSceneReservedSize] = {};
    int32_t act = 0;
    int32_t scene = 0;
    int32_t jump = 0;
    int32_t type = kSceneScript;
    // Choice: time limit in seconds (0 = not timed); map: the map number.
    int32_t parameter = 0;
    // The following scene; for a choice or map, the act and scene of every target.
    int32_t nextAct = 0;
    int32_t nextScene = 0;
    // [0] is the next jump; choice and map: the targets' jumps. -1 ends the list.
    int32_t jumps[kSceneJumpCount] = {};
};

inline bool ReadSceneRecord(ByteReader& reader, SceneRecord& out) {
    if (!reader.ReadBytes(out.reserved, kSceneReservedSize)) return false;
    if (!(reader.ReadS32LE(out.act) && reader.ReadS32LE(out.scene) && reader.ReadS32LE(out.jump) &&
          reader.ReadS32LE(out.type) && reader.ReadS32LE(out.parameter) &&
          reader.ReadS32LE(out.nextAct) && reader.ReadS32LE(out.nextScene)))
        return false;
    for (int32_t& j : out.jumps)
        if (!reader.ReadS32LE(j)) return false;
    return true;
}
