// The game's sound calls.
#pragma once

// The per-character voice setting slot (0-3) of a voice character, -1 for none.
int GetVoiceSlot(int voiceCharacter);
