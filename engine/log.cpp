#include "engine/log.h"

#include <cstdio>

namespace engine {
namespace {

void DefaultSink(LogLevel level, std::string_view text) {
  const char* tag = level == LogLevel::Info ? "" : level == LogLevel::Warning ? "warning: " : "error: ";
  std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
}

LogSink& Sink() {
  static LogSink sink = DefaultSink;
  return sink;
}

}  // namespace

LogSink SetLogSink(LogSink sink) {
  LogSink old = std::move(Sink());
  Sink() = sink ? std::move(sink) : LogSink(DefaultSink);
  return old;
}

void LogLine(LogLevel level, std::string_view text) { Sink()(level, text); }

}  // namespace engine
