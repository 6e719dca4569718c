/*
 * Keeps one function-static log file that OpenLogStream reopens in append mode. WriteLogLine
 * formats each message into a single time-stamped line and writes it in one call.
 */
#include "engine/LogLine.h"

#include <cstdio>
#include <ctime>

#include "platform/File.h"
#include "platform/Time.h"

namespace {

constexpr size_t kLogLineSize = 256;

platform::File& LogStream() {
    // As a function-local static, the file is constructed on first use rather than at program
    // start.
    static platform::File stream;
    return stream;
}

}  // namespace

bool OpenLogStream(std::string_view gamePath) {
    CloseLogStream();
    return LogStream().Open(gamePath, platform::OpenMode::Append);
}

void CloseLogStream() {
    LogStream().Close();
}

void WriteLogLine(const char* message) {
    platform::File& stream = LogStream();
    if (!stream.IsOpen()) return;
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char line[kLogLineSize + 1];  // with room for the line break
    const int n = snprintf(line, kLogLineSize, "%04d-%02d-%02d %02d:%02d:%02d : %s",
                           local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, message ? message : "");
    // snprintf returns the length it wanted, and a longer line is cut to kLogLineSize - 1 bytes.
    // The length is clamped to match, and the terminator's place then takes the line break. For
    // example, the 22-byte prefix plus a 300-byte message gives 255 bytes plus the break.
    size_t length = n < 0 ? 0 : (static_cast<size_t>(n) < kLogLineSize ? n : kLogLineSize - 1);
    // The file is unbuffered: one write puts the whole line out at once.
    line[length++] = '\n';
    stream.Write(line, length);
    platform::Sleep(1);
}
