// The crash report: when the program faults or an exception escapes, a report is appended to
// "VARENTIOEXdump.txt" in the Documents folder (else the desktop, else the current folder), the
// player is told where it is, and the process ends with status 0.
#pragma once

#include "platform/BaseTypes.h"
#include "platform/Crash.h"

// Chooses the report file, installs the fault and terminate handlers. Call once, early.
void InstallCrashReport();
// The game's display name (DISPLAY of id.ddf) for the report's header and the message.
void SetCrashReportDisplayName(const char* displayName);

// The abnormal-end box is shown by this program started afresh (see ShowCrashBoxIfAsked), since
// nothing that shows a box is safe where the fault came. Without this, as in the tests, the
// box's text goes to standard error. `programName` is its argv[0].
void UseOwnProgramForCrashBox(const char* programName);
// The game's window, which the box is kept over so that a window manager shows it there, also
// when it holds that window in full screen: once the window is made, and whenever its device
// is, which may make it again.
void KeepCrashBoxOver(HWND window);
// With the arguments the crash report starts this program with: shows the abnormal-end box and
// returns true; it touches nothing of the game's.
bool ShowCrashBoxIfAsked(int argc, char* argv[]);

// The three steps of a report; each is async-signal-safe. Writes are skipped while no file is
// open.
void WriteCrashDumpHeader(const char* applicationLine);
void WriteCrashDumpContext(const platform::CrashInfo& context);
void CloseCrashDump();

// Writes the whole report, shows the abnormal-end box, waits for it to be answered and ends the
// process with status 0. The caller has claimed the end for it (platform::ClaimEndForCrash).
[[noreturn]] void EndWithCrashReport(const platform::CrashInfo& context);

// The file name of the report.
inline constexpr const char kCrashDumpFileName[] = "VARENTIOEXdump.txt";
