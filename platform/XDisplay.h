// What the window layer needs of the X display beneath SDL where SDL has no call for it. Under
// other video drivers it leaves everything to SDL.
#pragma once

struct SDL_Window;

namespace platform {

// Waits until the display has something for `window`'s connection, or `timeoutMs` passes. Not
// in SDL's event wait: while that waits, every event pushed (by any thread, and by SDL itself as
// it reads the display) sends a wake-up to the newest window through a second connection, and
// a wake-up that reaches the server after the window has gone is an X error.
void WaitForDisplayInput(SDL_Window* window, int timeoutMs);

// From now on the display's word that one of the program's windows was destroyed (it can only be
// another program: the program's own destruction has forgotten the window by then) marks the
// window gone and asks the program to end. Once SDL's event subsystem runs; again after each
// start of it.
void HearOfDestroyedWindows();

// SDL hides a window before it destroys it and waits for the display's word that it is unmapped,
// which a window another program destroyed never gets: this gives SDL that word beforehand.
void StandInForUnmap(SDL_Window* window);

// The size `window` has on the display. SDL keeps a size of its own, which a window manager that
// refuses a resize leaves wrong: SDL 2.26 takes the size it asked for as the window's when the
// window does not change, and no event tells it otherwise. False when the display cannot tell
// (not X11).
bool GetDisplayedWindowSize(SDL_Window* window, int* width, int* height);

// Waits until the display has sent `window`'s connection something, `timeoutMs` at most, and
// hands SDL what it sent. False when the display is not X11, which has nothing to wait for here.
bool AwaitDisplayEvents(SDL_Window* window, int timeoutMs);

}  // namespace platform
