// Steps of the ADV stage (GameState::step[kStageAdv]).
#pragma once

#include <cstdint>

// The ADV stage's step word. AdvStage dispatches on these values, and any value not listed leaves
// the stage idle. Each ask step (510, 700, 750) leads on a yes answer to the step ten above it.
enum AdvStep : int32_t {
    kAdvStepStart = 0,
    kAdvStepAfterJump = 10,
    kAdvStepSystemVoice = 50,
    kAdvStepWaitSystemVoice = 55,
    kAdvStepSceneStart = 60,
    kAdvStepPass = 100,
    kAdvStepWaitEffect = 105,
    kAdvStepWaitChara = 106,
    kAdvStepBuildPage = 110,
    kAdvStepVoice = 120,
    kAdvStepTyping = 150,
    kAdvStepInput = 200,
    kAdvStepSlideStart = 250,
    kAdvStepSlide = 260,
    kAdvStepHideWindow = 300,
    kAdvStepHidden = 310,
    kAdvStepShowWindow = 350,
    kAdvStepBackFromScreen = 400,
    kAdvStepEndOfFile = 500,
    kAdvStepReturnAsk = 510,
    kAdvStepReturn = 520,
    kAdvStepBackFromBacklog = 600,
    kAdvStepQuickSaveAsk = 700,
    kAdvStepQuickSave = 710,
    kAdvStepQuickLoadAsk = 750,
    kAdvStepQuickLoad = 760,
    kAdvStepBackFromBoss = 800,
    kAdvStepTimedWait = 1000,
    kAdvStepCutIn = 1200,
};
