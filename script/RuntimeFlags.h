// What belongs to one play and is never saved: the auto and skip switches, the kind of play,
// the recorded choices, the auto deadline and the choice handed to the choice screen. Also the
// background change pending in the running execution pass.
#pragma once

#include <cstdint>

#include "core/GameState.h"

struct RuntimeFlags {
    static constexpr int kRecordedChoiceCount = 8;
    static constexpr int kChoiceCount = 5;

    uint8_t autoMode = 0;
    uint8_t skipMode = 0;
    uint8_t replaying = 0;  // a scene replay from the extras runs
    uint8_t extraPlay = 0;  // play started from an extras screen: no saving or loading
    uint8_t noCgSeenMark = 0;
    uint8_t restartAtEnd = 0;  // 1: the end of the story resets to the start stage
    uint8_t skipBlocked = 0;   // unread pages are not skipped while set
    int32_t recordedChoices[kRecordedChoiceCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t recordedChoiceIndex = 0;
    uint32_t autoDeadline = 0;  // frame after which auto mode turns an unvoiced page
    int32_t chosenIndex = 0;
    int32_t choiceAct = 0;
    int32_t choiceScene = 0;
    int32_t choiceTargets[kChoiceCount] = {-1, -1, -1, -1, -1};
};

// The background the running execution pass asks for; loaded when the pass ends.
struct DisplayDelta {
    static constexpr int32_t kNone = -1;

    int32_t previousBg = 0;
    int32_t pendingBg = kNone;  // kNone, GameState::kBlackScreen, kWhiteScreen or a CG number
    int32_t previousKg[GameState::kPositions] = {};
    int32_t pendingKg[GameState::kPositions] = {-1, -1, -1, -1, -1, -1};
};

// The switches of one execution pass.
struct ExecutionPass {
    bool waitForEffect = false;  // step 105 after the pass unless a command set the step
    bool keepViewport = false;
    bool stepSet = false;
    bool sePlayed = false;  // at most one SE command sounds per pass
};

// Values the ADV stage keeps between its steps.
struct AdvStageLocals {
    int32_t overlayKind = 0;   // copy of game flag 48
    int32_t overlayParam = 0;  // copy of game flag 49
    bool arrivedByJump = false;
    bool replayedVoicePlaying = false;
    uint32_t systemVoiceDeadline = 0;  // milliseconds
    bool waitSkippable = false;
    uint32_t waitEnd = 0;  // frame
    uint32_t slideStart = 0;
};
