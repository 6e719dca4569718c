// The game stages: everything the game shows is one of them. The current stage is
// GameState::stage; each stage's handler steps its own word GameState::step[stage].
#pragma once

#include <cstdint>
#include <vector>

#include "core/GameState.h"

enum GAMESTAGE : int32_t {
    kStageStart = 1,
    kStageLogo = 2,
    kStageTitle = 3,
    kStageAdv = 4,
    kStageSelect = 5,
    kStageMap = 6,
    kStageVoiceMessage = 7,
    kStageConfig = 8,
    kStagePopup = 9,
    kStageNotice = 11,
    kStageQuery = 12,
    kStageExit = 13,
    kStagePictureInsert = 14,
    kStageDateChange = 15,
    kStageBacklog = 16,
    kStageSaveLoad = 17,
    kStageSong = 18,
    kStageMinimize = 19,
    kStageCGMode = 20,
    kStageReminiscence = 21,
    kStageTutorial = 22,
    kStageEndList = 23,
    kStageMovie = 24,
    kStageKGView = 25,
    kStageMovieCG = 29,
    kStageStatus = 30,
    kStageAppendScenario = 31,
    kStageStorySelect = 32,
};

// Steps of the exit sequence (stage 13).
enum ExitStep : int32_t {
    kExitStepAsk = 0,
    kExitStepAnswer = 100,
    kExitStepFarewell = 500,
    kExitStepWaitVoice = 510,
    kExitStepRelease = 520,
    kExitStepDone = 900,
};

// The stage part of the state kept by the backlog screen, put back by
// CTessera::RestoreStageSnapshot.
struct StageSnapshot {
    int32_t stage = 0;
    int32_t step[GameState::kStepCount] = {};
    std::vector<int32_t> stageStack;
};
