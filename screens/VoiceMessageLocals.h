// The voice message screen between its ticks: the character shown and the one sliding out.
#pragma once

#include "screens/ScreenPattern.h"

struct VoiceMessageLocals {
    int current = 0;
    int previous = -1;
    int point = -1;
    HeldSprite picture;
    HeldSprite plate;
    HeldSprite outgoingPicture;
    HeldSprite outgoingPlate;
};
