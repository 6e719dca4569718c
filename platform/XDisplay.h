// What the window layer needs of the X display beneath SDL where SDL has no call for it. Under
// other video drivers it leaves everything to SDL.
#pragma once

#include "platform/WindowTypes.h"

struct SDL_Window;

namespace platform {

// From now on an X protocol error no longer ends the process as Xlib's own handler does (exit(),
// on whichever thread read it, under the render and sound threads): it is told on standard error
// and the program goes on. And the display's connection breaking (the X server ended with the
// session, a remote link dropped) has the last words said, on the thread that found it
// (SayLastWordsAndEnd), instead of Xlib's exit(). Before any window opens.
void InstallXErrorHandlers();

// From now on the display's word that one of the program's windows was destroyed (it can only be
// another program: the program's own destruction has forgotten the window by then) marks the
// window gone and asks the program to end. And its word that the window manager let go of one
// of them while none runs any more (it ended or was killed, taking the requests it had not
// carried out with it) gives the window what it last asked for, its size or full screen, on the
// screen, with the focus. Once SDL's event subsystem runs; again after each start of it.
void HearOfDestroyedWindows();

// SDL hides a window before it destroys it and waits for the display's word that it is unmapped,
// which a window another program destroyed never gets: this gives SDL that word beforehand.
void StandInForUnmap(SDL_Window* window);

// The X window of `window`, by which another program on the display knows it; 0 when the display
// is not X11.
unsigned long DisplayWindowOf(SDL_Window* window);

// Has the window manager keep `window` over `owner`, a window of this program's or of another's
// on the same display (ICCCM WM_TRANSIENT_FOR): a manager shows a window over its owner, also over
// an owner it holds in full screen, where it would show no other window (i3) or show it beneath.
void KeepOver(SDL_Window* window, unsigned long owner);

// Where the pointer is on `window`'s display (its root window's coordinates, the desktop's),
// wherever it is: SDL knows it only inside the program's windows and keeps one that left a window
// at the window's edge. False when the display is not X11.
bool PointerOnDisplay(SDL_Window* window, POINT* at);

// Asks the window manager for a client area of width × height and waits, `timeoutMs` at most,
// for its answer (ICCCM: a real ConfigureNotify when the window is resized, a synthetic one with
// the geometry the window keeps otherwise; without a window manager the server resizes at once).
// The request is not made through SDL: SDL 2.26 takes the asked size for the window's own after
// 100 ms whatever the window has, and a refusal, which leaves the window as it was, tells it
// nothing. SDL hears of the size as of any resize, from the display, so its idea of the window
// (its renderer's surface, the layer's client area) never runs ahead of the window, however late
// the answer comes. A window manager that goes away meanwhile ends the wait: the window is then
// given the size without it. False when the display is not X11: then SDL has to be asked.
bool RequestWindowSize(SDL_Window* window, int width, int height, int timeoutMs);

// Asks the window manager to hold `window` in the desktop's full screen (EWMH
// _NET_WM_STATE_FULLSCREEN) or to let it go, and returns without waiting: the window manager
// answers by resizing the window, whenever it does. Not through SDL: SDL 2.26 takes the display's
// size for the window's own at once, and a window that gets that size later then tells it
// nothing, so its renderer keeps drawing for the size the window had. A window not shown yet, or
// with no window manager to ask, says it in its own state for a manager that takes it later;
// with none, it covers the display itself. False when the display is not X11: then SDL has to be
// asked.
bool RequestFullScreen(SDL_Window* window, bool fullScreen);

// Waits until the display has sent `window`'s connection something, `timeoutMs` at most, and
// hands SDL what it sent. Not in SDL's event wait: while that waits, every event pushed (by any
// thread, and by SDL itself as it reads the display) sends a wake-up to the newest window through
// a second connection, and a wake-up that reaches the server after the window has gone is an X
// error. False when the display is not X11: SDL's own wait stood in.
bool AwaitDisplayEvents(SDL_Window* window, int timeoutMs);

// Whether a window manager manages `window`'s X display; false when the display is not X11.
bool WindowManagerRunning(SDL_Window* window);

}  // namespace platform

namespace platform {

// The connection to the X display of the program's windows, for a wait on something else (a
// dialog program) to watch; -1 when no window of the program is on an X display.
int DisplayConnection();

// Hands SDL everything the display has sent, so that the window layer hears of its windows
// meanwhile (one destroyed by another program asks the program to end). On the main thread.
void ReadDisplayEvents();

}  // namespace platform
