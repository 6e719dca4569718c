// Requests from outside to end the program: SIGTERM (a session manager, kill), SIGINT (Ctrl+C in
// a terminal), SIGHUP (the terminal went away) and the program's window destroyed by another
// program. The handlers only note the request; the game takes it from its main loop and leaves
// the way a confirmed exit does. One the main loop does not take in time has the last words said
// for it (platform/ProcessEnd.h).
#pragma once

namespace platform {

// Installs the handlers in place of SDL's own, which would turn SIGINT and SIGTERM into the
// desktop's close request (the one that asks first) and leave SIGHUP to end the process at
// once. A request while a crash owns the end ends the process at once, nothing written. False
// when a handler could not be installed.
bool CatchTerminationSignals();

// Starts watching the requests: one the main loop has not taken within a few seconds (the main
// thread waits for good in a call, for a window manager that never shows its window, say) has
// the last words said on the watch's own thread, unless another way owns the end by then. Once;
// a request that came before counts from now.
void StartTerminationWatch();

// True when a request arrived since the last call. Taking one puts the program on its way out:
// from then on TerminationRequested stays true, and the way out is the main thread's own
// (MainThreadEnds).
bool TakeTerminationRequest();

// A request noted on the main thread itself, which it wakes from any wait: the program's window
// was destroyed by another program, and nothing is left for the player to answer or look at.
void RequestTermination();

// Whether the program is asked to end: a request waits for the main loop, the main loop has
// taken one and is carrying it out, or last words are said. Nobody is there to answer a box then.
bool TerminationRequested();

// Test hook: forgets every request, taken or not, and who owns the end, as a fresh process would.
void ResetTerminationForTest();

}  // namespace platform
