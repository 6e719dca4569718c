// The engine's one trace function. Texts carry the prefixes "INFO: ", "情報：", "警告：",
// "失敗：", "failed: " and "[ERROR] ". Nothing is printed unless a sink is installed
// (tests install one to see what happened).
#pragma once

#include <functional>
#include <string>

using TraceSink = std::function<void(const std::string& text)>;

// Installs the sink that receives every trace text (CP932); an empty sink turns tracing off.
// Returns the previous sink.
TraceSink SetTraceSink(TraceSink sink);

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
