// Requests from outside to end the program: SIGTERM (a session manager, kill), SIGINT (Ctrl+C in
// a terminal), SIGHUP (the terminal went away) and the program's window destroyed by another
// program. The handlers only note the request; the game takes it from its main loop and leaves
// the way a confirmed exit does. And the display going away under the program, which cannot wait
// for the main loop.
#pragma once

namespace platform {

// Installs the handlers in place of SDL's own, which would turn SIGINT and SIGTERM into the
// desktop's close request (the one that asks first) and leave SIGHUP to end the process at
// once. False when a handler could not be installed.
bool CatchTerminationSignals();

// True when a request arrived since the last call. Taking one puts the program on its way out:
// from then on TerminationRequested stays true, and the main thread ends the process itself
// (MainThreadEnds).
bool TakeTerminationRequest();

// A request noted on the main thread itself, which it wakes from any wait: the program's window
// was destroyed by another program, and nothing is left for the player to answer or look at.
void RequestTermination();

// The main thread is on its own way out: its message loop got WM_QUIT, or start-up failed and
// the platform shuts down. What is left it does itself; no request that comes now has the last
// words said on another thread. Never returns when they are said already: the process ends with
// them.
void MainThreadEnds();

// Whether the program is asked to end: a request waits for the main loop, or the main loop has
// taken one and is carrying it out. Nobody is there to answer a box then.
bool TerminationRequested();

// The display went away (the X server ended with the session, a remote link dropped). Xlib would
// end the process with exit(), whose handlers tear down objects that other threads still use.
// Instead, from this call on, the program is put on its way out (TerminationRequested() is true,
// so no box waits), `lastWords` runs once, on the thread that found the display gone, and the
// process ends at once with status 0, without exit handlers. Set it before any window opens.
// From this call on, too, an X protocol error no longer ends the process as Xlib's own handler
// does: it is told on standard error and the program goes on. And a termination request the
// main loop has not taken within a few seconds (the main thread waits for good in a call, for a
// window manager that never shows its window, say) ends the process the same way: the last words
// on a thread of their own, then status 0, unless the main thread is on its own way out by then.
void SetDisplayLostHandler(void (*lastWords)());

// Test hook: forgets every request, taken or not, as a fresh process would have none.
void ResetTerminationForTest();

}  // namespace platform
