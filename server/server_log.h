// Structured logs: one JSON object per line on stderr. Callers pass only fields that are safe to
// keep (never a body, token, password or account id).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace server {

enum class LogLevel { debug = 0, info = 1, warn = 2, error = 3 };

void SetLogLevel(LogLevel level);
bool ParseLogLevel(std::string_view text, LogLevel* out);
void Log(LogLevel level, std::string_view event, nlohmann::json fields = nlohmann::json::object());
// Writes out the lines still buffered (they go out by themselves within 100 ms).
void FlushLog();

}  // namespace server
