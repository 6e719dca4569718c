// The state of play: the running stage and each stage's step, the stages to return to, the
// display registers from which the screen is rebuilt, the script's result register and the game
// flags. Copied whole into the render copy every frame and into every backlog entry.
#pragma once

#include <cstdint>
#include <vector>

struct GameState {
    static constexpr int kStepCount = 33;  // index 0 has no stage
    static constexpr int kPositions = 6;   // standing positions
    static constexpr int kFlagCount = 1000;
    static constexpr int32_t kBlackScreen = static_cast<int32_t>(0x80000000u);
    static constexpr int32_t kWhiteScreen = static_cast<int32_t>(0x80000001u);

    // The registers from which the screen is rebuilt. Copied whole with the state; a save slot
    // keeps most of them (see SaveRecord).
    struct DisplayRegisters {
        int32_t bgCg = 0;
        int32_t kgNo[kPositions] = {};
        int32_t charaId[kPositions] = {};
        int32_t drawOrder[kPositions] = {};
        int32_t positionSpare[kPositions] = {};
        int32_t kgFlags[kPositions] = {};  // bit 0 shake, bit 1 aura
        int32_t kgSlot14 = 0;
        int32_t bgm = 0;
        uint8_t bgmLoop = 0;
        int32_t movie = 0;
        uint8_t movieSkippable = 0;
        int32_t loopSe = 0;
        int32_t bgVoice = 0;
        int32_t fcg = 0;
        int32_t fcgParam = 0;
        int32_t bgOffset[2] = {};
    };

    std::vector<int32_t> stageStack;
    int32_t stage = 0;
    int32_t step[kStepCount] = {};
    DisplayRegisters display;
    // Live state: the first three are cleared by the reset. Backlog snapshots: act, scene, jump
    // key and command position to resume from.
    int32_t reserved[4] = {};
    int32_t result = 0;
    int32_t flags[kFlagCount] = {};
};
