// Requests from outside to end the program: SIGTERM (a session manager, kill), SIGINT (Ctrl+C in
// a terminal), SIGHUP (the terminal went away) and the program's window destroyed by another
// program. The handlers only note the request; the game takes it from its main loop and leaves
// the way a confirmed exit does, within the bounds the end watch holds it to
// (platform/ProcessEnd.h).
#pragma once

namespace platform {

// Installs the handlers in place of SDL's own, which would turn SIGINT and SIGTERM into the
// desktop's close request (the one that asks first) and leave SIGHUP to end the process at
// once. A request while a crash owns the end ends the process at once, nothing written. False
// when a handler could not be installed.
bool CatchTerminationSignals();

// True when a request arrived since the last call. Taking one puts the program on its way out:
// the way out is the main thread's own (MainThreadEnds).
bool TakeTerminationRequest();

// A request noted on the main thread itself, which it wakes from any wait: the program's window
// was destroyed by another program, and nothing is left for the player to answer or look at.
void RequestTermination();

// Test hook: forgets every request, taken or not, and who owns the end, as a fresh process would.
void ResetTerminationForTest();

}  // namespace platform
