#include "script/GameSound.h"

int GetVoiceSlot(int voiceCharacter) {
    if (voiceCharacter == 1) return 0;
    if (voiceCharacter == 2) return 1;
    if (voiceCharacter >= 3 && voiceCharacter <= 20) return 2;
    if (voiceCharacter >= 21 && voiceCharacter <= 61) return 3;
    return -1;
}
