#pragma once
// One line per event; game code logs with "[Class::Operation]" in front where the game does.
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

// Replaces the sink (stderr by default); returns the previous one so tests can restore it.
LogSink SetLogSink(LogSink sink);
void LogLine(LogLevel level, std::string_view text);

// Debug lines (per hit, per shot) are written only when switched on: by SetDebugLog or by the
// environment variable STEELRANK_DEBUG_LOG=1 at start. Off, they cost no formatting.
bool DebugLogEnabled();
void SetDebugLog(bool enabled);

template <typename... Args>
void LogDebug(fmt::format_string<Args...> f, Args&&... args) {
  if (DebugLogEnabled()) LogLine(LogLevel::Debug, fmt::format(f, std::forward<Args>(args)...));
}

template <typename... Args>
void LogInfo(fmt::format_string<Args...> f, Args&&... args) {
  LogLine(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void LogWarning(fmt::format_string<Args...> f, Args&&... args) {
  LogLine(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void LogError(fmt::format_string<Args...> f, Args&&... args) {
  LogLine(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace engine
