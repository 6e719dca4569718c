// Who ends the process. Three ways lead out: the main thread's exit step, which writes what the
// program keeps; last words said for a main thread that cannot (the display went away, a
// termination request it has not taken or carried out in time); and a crash, which writes its
// report. Exactly one of them owns the end, claimed before it writes anything; the others only
// wait for it, or end the process without writing. After a crash nothing but the report is
// written. Once an end is requested, a watch holds every way to the bounds of EndSchedule.h,
// whoever owns the end, and a kernel timer ends the process at the last of them whatever its
// threads do, the watch's included. A bound that gives a write up says so on standard error.
#pragma once

namespace platform {

// Starts the watch and the thread that says the last words for it. Once, before any window
// opens; a request that came before counts from when it came.
void StartEndWatch();

// A request to end came: a termination signal, the window destroyed by another program, the
// display gone. The first one starts the bounds. Async-signal-safe.
void NoteEndRequested();

// Whether an end was requested (nobody is there to answer a box).
bool EndRequested();
// A descriptor that becomes readable at the first request to end and stays so, for a wait on
// something the game does not own (a dialog program) to end with the game. -1 before
// StartEndWatch.
int EndRequestedDescriptor();

// The main thread is on its own way out: its main loop has ended, it took a termination request,
// or start-up failed and the platform shuts down. The rest of the way is its own, within the
// bounds once an end is requested. Never returns when another way owns the end: the process ends
// with that one.
void MainThreadEnds();

// What the last words write (the system data). Set before any window opens.
void SetLastWords(void (*lastWords)());

// Says the last words on the calling thread, once, and ends the process at once with status 0,
// without exit handlers (they would tear down objects that other threads still use). A write of
// the main thread in progress is waited for first (within the bounds), so that no file is ever
// written from two threads at once. When another way owns the end: a crash ends the process as
// EndIfCrashed does; a main thread on its own way out is left to end it, unless the caller is
// that thread. Called where the display's connection broke.
[[noreturn]] void SayLastWordsAndEnd();

// A fault or an escaping exception claims the end for its report, before anything else runs.
// Returns when the calling thread's report owns it; a second fault on this thread (inside its
// own report) ends the process at once by that signal's default action (SIGABRT for 0), and one
// on another thread waits for the first report to end the process. Async-signal-safe.
void ClaimEndForCrash(int signal);
// The report is on disk and its box may be shown. False when an end was requested, before the
// fault or while the report was written: nobody is there to answer the box, and the caller ends
// the process at once (EndProcessNow) with the box's text on standard error. Async-signal-safe.
bool CrashReportWritten();
// When a crash owns the end: ends the process at once (status 0) once its report is written, or
// leaves it to the report to end it when written, and returns true; the caller writes nothing.
// False when no crash owns the end. Async-signal-safe.
bool EndIfCrashed();

// Ends the process at once with status 0, without exit handlers, touching no file: a write cut
// short leaves the file it was to replace whole, and its temporary file to the next start's
// cleaning. Async-signal-safe.
[[noreturn]] void EndProcessNow();

// Names the file the exit's save and the last words replace (the system data, a host path), for
// the line a bound says on standard error when it gives their write up. The first name counts.
void NameSavedFile(const char* hostPath);
// The line a bound says on standard error when it gives up the crash report (ending in a line
// break); it lives as long as the process. Async-signal-safe.
void SetCrashReportGivenUpLine(const char* line);

// Waits for good: another way owns the end and ends the process. A termination signal still
// reaches this thread.
[[noreturn]] void WaitForTheEnd();

// Every change to a file (a write, a creation, a rename, a link, a removal, a folder made) passes
// here first.
// Once another way owns the end, a thread that may not write any more waits for the end instead:
// after a crash only the report is written, and while last words are said only they and the
// write of the main thread they wait for go on.
void BeforeFileChange();

// A write of the player's files by the main thread (the system data, a save slot, a thumbnail,
// a photo, the deletions of the initialisation). Last words wait for it to end. One that would
// begin after another way has claimed the end never begins: the thread waits for the end instead
// (inside a write already begun, nested writes go on, so that it completes). On the main
// thread's own way out it is the exit's write, bounded once an end is requested.
class MainThreadWrite {
public:
    MainThreadWrite();
    ~MainThreadWrite();
    MainThreadWrite(const MainThreadWrite&) = delete;
    MainThreadWrite& operator=(const MainThreadWrite&) = delete;
};

// Test hook: forgets the owner, the request and the last words' state, as a fresh process has
// none, and disarms the last bound.
void ResetProcessEndForTest();

}  // namespace platform
