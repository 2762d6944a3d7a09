/*
 * Turns log calls into single-line JSON records on stderr. The threshold is atomic, so Log can
 * test it without the mutex, which is held just for the write and keeps records from different
 * threads from mixing.
 */
#include "server/server_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace server {

namespace {

std::atomic<int> g_level{int(LogLevel::info)};
std::mutex g_mutex;

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::warn: return "warn";
    case LogLevel::error: return "error";
  }
  return "info";
}

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The remainder keeps the milliseconds within the second: 1700000000123 gives 123.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
  return buf;
}

}  // namespace

void SetLogLevel(LogLevel level) { g_level = int(level); }

// The match is exact and in lower case; *out is unchanged when nothing matches.
bool ParseLogLevel(std::string_view text, LogLevel* out) {
  for (LogLevel l : {LogLevel::debug, LogLevel::info, LogLevel::warn, LogLevel::error}) {
    if (text == LevelName(l)) {
      *out = l;
      return true;
    }
  }
  return false;
}

void Log(LogLevel level, std::string_view event, nlohmann::json fields) {
  // Runs before the record is built: at warn (2), an info call (1) returns here.
  if (int(level) < g_level.load()) return;
  nlohmann::json line = {{"ts", UtcNow()}, {"level", LevelName(level)}, {"event", std::string(event)}};
  if (fields.is_object()) {
    // Added last, so a caller's field named "level" or "ts" would replace the standard one.
    for (auto& [k, v] : fields.items()) line[k] = std::move(v);
  }
  // Replace invalid UTF-8 rather than throw: a log line must never take a request down.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard lock(g_mutex);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace server
