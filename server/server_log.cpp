#include "server/server_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace server {

namespace {

std::atomic<int> g_level{int(LogLevel::info)};

// Lines are gathered and written in blocks: a write and a flush per request line cost more than
// the request. Warnings and errors go out at once; the rest within a tenth of a second.
class LogBuffer {
 public:
  LogBuffer() : flusher_([this] { Run(); }) { flusher_.detach(); }
  void Add(const std::string& line, bool urgent) {
    std::lock_guard lock(mutex_);
    buffer_ += line;
    buffer_ += '\n';
    if (urgent || buffer_.size() > (64u << 10)) WriteLocked();
  }
  void Flush() {
    std::lock_guard lock(mutex_);
    WriteLocked();
  }

 private:
  void WriteLocked() {
    if (buffer_.empty()) return;
    std::fwrite(buffer_.data(), 1, buffer_.size(), stderr);
    std::fflush(stderr);
    buffer_.clear();
  }
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait_for(lock, std::chrono::milliseconds(100));
      WriteLocked();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string buffer_;
  std::thread flusher_;
};

// Never destroyed: request threads may log until the very end; what is left goes out at exit.
LogBuffer& Buffer() {
  static LogBuffer* buffer = [] {
    auto* b = new LogBuffer;
    std::atexit([] { Buffer().Flush(); });
    return b;
  }();
  return *buffer;
}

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
  if (int(level) < g_level.load()) return;
  nlohmann::json line = {{"ts", UtcNow()}, {"level", LevelName(level)}, {"event", std::string(event)}};
  if (fields.is_object()) {
    for (auto& [k, v] : fields.items()) line[k] = std::move(v);
  }
  // Replace invalid UTF-8 rather than throw: a log line must never take a request down.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  Buffer().Add(text, level >= LogLevel::warn);
}

void FlushLog() { Buffer().Flush(); }

}  // namespace server
