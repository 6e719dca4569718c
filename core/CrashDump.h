// The crash report: when the program faults or an exception escapes, a report is appended to
// "VARENTIOEXdump.txt" in the Documents folder (else the desktop, else the current folder), the
// player is told where it is, and the process ends with status 0.
#pragma once

#include "platform/Crash.h"

// Chooses the report file, installs the fault and terminate handlers. Call once, early.
void InstallCrashReport();
// The game's display name (DISPLAY of id.ddf) for the report's header and the message.
void SetCrashReportDisplayName(const char* displayName);

// The three steps of a report; each is async-signal-safe. Writes are skipped while no file is
// open.
void WriteCrashDumpHeader(const char* applicationLine);
void WriteCrashDumpContext(const platform::CrashInfo& context);
void CloseCrashDump();

// Writes the whole report, shows the abnormal-end box and ends the process with status 0.
[[noreturn]] void EndWithCrashReport(const platform::CrashInfo& context);

// The file name of the report.
inline constexpr const char kCrashDumpFileName[] = "VARENTIOEXdump.txt";
