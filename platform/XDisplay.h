// What the window layer needs of the X display beneath SDL where SDL has no call for it. Under
// other video drivers it leaves everything to SDL.
#pragma once

struct SDL_Window;

namespace platform {

// From now on the display's word that one of the program's windows was destroyed (it can only be
// another program: the program's own destruction has forgotten the window by then) marks the
// window gone and asks the program to end. Once SDL's event subsystem runs; again after each
// start of it.
void HearOfDestroyedWindows();

// SDL hides a window before it destroys it and waits for the display's word that it is unmapped,
// which a window another program destroyed never gets: this gives SDL that word beforehand.
void StandInForUnmap(SDL_Window* window);

}  // namespace platform
