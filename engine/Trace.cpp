#include "engine/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Both never destroyed: archives held by static objects (the game's) trace as they close,
// after every function-local static has gone.
std::mutex& SinkMutex() {
    static auto* m = new std::mutex;
    return *m;
}

TraceSink& Sink() {
    static auto* sink = new TraceSink;
    return *sink;
}

}  // namespace

TraceSink SetTraceSink(TraceSink sink) {
    std::lock_guard lock(SinkMutex());
    TraceSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

void Trace(const char* format, ...) {
    std::lock_guard lock(SinkMutex());
    if (!Sink()) return;
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    Sink()(buf);
}
