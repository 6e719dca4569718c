// The ending list, stage 23: the two movie chapters of the story, played again from here.
#pragma once

class CTessera;

// Scene mark n (0-999) of the system data is set; false for any other n.
bool IsEndingSeen(CTessera& game, int n);
