// Who ends the process. Three ways lead out: the main thread's exit step, which writes what the
// program keeps; last words said for a main thread that cannot (the display went away, a
// termination request it has not taken in time); and a crash, which writes its report. Exactly
// one of them owns the end, claimed before it writes anything; the others only wait for it, or
// end the process without writing. After a crash nothing but the report is written.
#pragma once

#include <chrono>

namespace platform {

// How long last words wait for a write of the main thread to end (a disk that no longer answers
// ends the process without them rather than beside it).
inline constexpr auto kMainThreadWriteBound = std::chrono::seconds(10);

// The main thread is on its own way out: its main loop has ended, it took a termination request,
// or start-up failed and the platform shuts down. The rest of the way is its own. Never returns
// when another way owns the end: the process ends with that one.
void MainThreadEnds();

// What the last words write (the system data). Set before any window opens.
void SetLastWords(void (*lastWords)());

// Says the last words on the calling thread, once, and ends the process at once with status 0,
// without exit handlers (they would tear down objects that other threads still use). A write of
// the main thread in progress is waited for first (kMainThreadWriteBound at most), so that no file
// is ever written from two threads at once. When another way owns the end: a crash ends the
// process as EndIfCrashed does; a main thread on its own way out is left to end it, unless the
// caller is that thread. Called where the display's connection broke and by the termination
// watch.
[[noreturn]] void SayLastWordsAndEnd();

// Whether last words are being said: nobody is there to answer a box.
bool SayingLastWords();

// Whether some way owns the end.
bool EndIsOwned();

// A fault or an escaping exception claims the end for its report, before anything else runs.
// Returns when the calling thread's report owns it; a second fault on this thread (inside its
// own report) ends the process at once by that signal's default action (SIGABRT for 0), and one
// on another thread waits for the first report to end the process. Async-signal-safe.
void ClaimEndForCrash(int signal);
// The report is on disk and its box is about to be shown. False when a termination request or
// the lost display came while it was written: the caller ends the process at once, without box.
// Async-signal-safe.
bool CrashReportWritten();
// When a crash owns the end: ends the process at once (status 0) once its report is written, or
// leaves it to the report to end it when written, and returns true; the caller writes nothing.
// False when no crash owns the end. Async-signal-safe.
bool EndIfCrashed();

// Waits for good: another way owns the end and ends the process. A termination signal still
// reaches this thread.
[[noreturn]] void WaitForTheEnd();

// A write of the player's files by the main thread (the system data, a save slot, a thumbnail).
// Last words wait for it to end. One that would begin after another way has claimed the end
// never begins: the thread waits for the end instead (inside a write already begun, nested
// writes go on, so that it completes).
class MainThreadWrite {
public:
    MainThreadWrite();
    ~MainThreadWrite();
    MainThreadWrite(const MainThreadWrite&) = delete;
    MainThreadWrite& operator=(const MainThreadWrite&) = delete;
};

// Test hook: forgets the owner and the last words' state, as a fresh process has none.
void ResetProcessEndForTest();

}  // namespace platform
