// The message bar's functions in the ADV stage's input step, by the ids of the bar's buttons.
#pragma once

#include <cstdint>

enum AdvFunction : int32_t {
    kFnNone = -1,
    kFnBacklog = 1,
    kFnAuto = 2,
    kFnSkip = 3,
    kFnHide = 4,
    kFnQuickSave = 5,
    kFnQuickLoad = 6,
    kFnMenu = 7,
    kFnConfig = 8,
    kFnVoiceReplay = 9,
    kFnStatus = 10,
    kFnCalendarIn = 11,
    kFnCalendarOut = 12,
    kFnSave = 13,
    kFnLoad = 14,
    kFnBarToggle = 15,
    kFnJump = 16,
    kFnReturn = 17,
    kFnTweet = 18,
};
