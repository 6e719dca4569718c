// What the ADV stage keeps besides the state of play: the background change pending in the
// running execution pass, the switches of that pass and the values kept between its steps.
#pragma once

#include <cstdint>

#include "core/GameState.h"

// Button contexts of the message bar and of the hidden window.
inline constexpr char kMessageContext[] = "Message";
inline constexpr char kMessageHideContext[] = "Message Hide";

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
