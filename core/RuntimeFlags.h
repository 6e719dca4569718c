// Switches of the running play that are not saved: auto and skip, the kind of play, the recorded
// choices, the auto deadline and the choice handed to the choice screen.
#pragma once

#include <cstdint>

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
