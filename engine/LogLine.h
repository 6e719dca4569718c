// The engine log: time-stamped lines in a file that nothing in the game opens (so the lines go
// nowhere in play); a developer or a test opens it to see them.
#pragma once

#include <string_view>

// Opens (appending) or closes the log file; false when it cannot be opened.
bool OpenLogStream(std::string_view gamePath);
void CloseLogStream();

// "YYYY-MM-DD hh:mm:ss : " in local time, then the message (at most 233 bytes of it), then a
// line break. Writes nothing while the log is closed.
void WriteLogLine(const char* message);
