/*
 * Sends each log line to one replaceable sink and holds the debug switch, both created on first
 * use.
 */
#include "engine/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

void DefaultSink(LogLevel level, std::string_view text) {
  const char* tag = level == LogLevel::Info    ? ""
                    : level == LogLevel::Debug ? "debug: "
                    : level == LogLevel::Warning ? "warning: "
                                                 : "error: ";
  // A string_view need not end in a null character, so the length is passed explicitly.
  std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
}

LogSink& Sink() {
  static LogSink sink = DefaultSink;
  return sink;
}

bool& DebugFlag() {
  // The environment is read once, on the first call; later changes to the variable have no effect.
  static bool enabled = [] {
    const char* v = std::getenv("STEELRANK_DEBUG_LOG");
    return v && std::strcmp(v, "1") == 0;
  }();
  return enabled;
}

}  // namespace

bool DebugLogEnabled() { return DebugFlag(); }
void SetDebugLog(bool enabled) { DebugFlag() = enabled; }

LogSink SetLogSink(LogSink sink) {
  LogSink old = std::move(Sink());
  // An empty sink brings back the default, so LogLine can call the sink unchecked.
  Sink() = sink ? std::move(sink) : LogSink(DefaultSink);
  return old;
}

void LogLine(LogLevel level, std::string_view text) { Sink()(level, text); }

}  // namespace engine
