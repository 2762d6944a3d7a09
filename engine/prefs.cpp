/*
 * Keeps one process-wide JSON object in memory and mirrors it to a single file. Open fills the
 * object and decides whether the file may be written; getters then read memory alone, while
 * setters and deletes change memory first and rewrite the whole file through Save. With an empty
 * path, before Open or after Close, the same calls work but nothing reaches the disk.
 */
#include "engine/prefs.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/file_util.h"
#include "engine/log.h"

namespace engine {
namespace {

struct Store {
  std::string path;
  nlohmann::json values = nlohmann::json::object();
  bool readOnly = false;  // the file is there but could not be opened: never written over
};

// Built on first use, so a call made during another file's static initialisation still finds a
// constructed store.
Store& S() {
  static Store s;
  return s;
}

}  // namespace

void Prefs::Open(const std::string& filePath) {
  Store& s = S();
  s.path = filePath;
  s.values = nlohmann::json::object();
  s.readOnly = false;
  const PathKind kind = KindOfPath(filePath);
  // The store is already empty and writable here, so the first setter creates the file.
  if (kind == PathKind::Missing) return;
  std::optional<std::string> text;
  if (kind == PathKind::File) {
    text = ReadFile(filePath);
    if (!text) {
      s.readOnly = true;
      LogWarning("[Prefs::Open] {} cannot be opened ({}); the defaults are used this run and the file is left as it is",
                 filePath, std::strerror(errno));
      return;
    }
    // With exceptions off, broken text gives a discarded value that is not an object. It falls
    // through to be set aside, just as valid JSON such as [1, 2] does.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_object()) {
      s.values = std::move(parsed);
      return;
    }
  }
  if (std::optional<std::string> aside = KeepAside(filePath, ".unreadable")) {
    LogWarning("[Prefs::Open] {} is not a preferences file; kept as {}, starting with defaults", filePath, *aside);
  } else {
    // The original still sits at this path, so writing is barred to keep the next setter from
    // replacing it.
    s.readOnly = true;
    LogWarning("[Prefs::Open] {} is not a preferences file and cannot be moved; the defaults are used this run",
               filePath);
  }
}

void Prefs::Close() {
  S().path.clear();
  S().readOnly = false;
  S().values = nlohmann::json::object();
}

bool Prefs::HasKey(const std::string& key) { return S().values.contains(key); }

void Prefs::DeleteKey(const std::string& key) {
  S().values.erase(key);
  Save();
}

void Prefs::DeleteAll() {
  S().values = nlohmann::json::object();
  Save();
}

int Prefs::GetInt(const std::string& key, int defaultValue) {
  auto it = S().values.find(key);
  if (it == S().values.end() || !it->is_number_integer()) return defaultValue;
  // A hand-edited number beyond int is as unusable as a wrong type.
  if (it->is_number_unsigned()) {
    // The parser stores non-negative integers as unsigned, so 3000000000 arrives here, exceeds
    // 2147483647 and gives the default. Negative numbers and values put in by SetInt take the
    // signed path below.
    const auto u = it->get<uint64_t>();
    return u <= static_cast<uint64_t>(INT32_MAX) ? static_cast<int>(u) : defaultValue;
  }
  const auto v = it->get<int64_t>();
  return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : defaultValue;
}

float Prefs::GetFloat(const std::string& key, float defaultValue) {
  auto it = S().values.find(key);
  if (it == S().values.end() || !it->is_number()) return defaultValue;
  return it->get<float>();
}

int Prefs::GetIntInRange(const std::string& key, int lo, int hi, int defaultValue) {
  // A missing key yields the default, which passes quietly when it lies in range. With range 0 to
  // 10 and default 5, a stored 42 logs a warning and returns 5.
  const int v = GetInt(key, defaultValue);
  if (v >= lo && v <= hi) return v;
  LogWarning("[Prefs] {} = {} is out of range; using {}", key, v, defaultValue);
  return defaultValue;
}

float Prefs::GetFloatInRange(const std::string& key, float lo, float hi, float defaultValue) {
  const float v = GetFloat(key, defaultValue);
  if (v >= lo && v <= hi) return v;  // false for NaN
  LogWarning("[Prefs] {} is out of range; using {}", key, defaultValue);
  return defaultValue;
}

bool Prefs::IsWritable() { return !S().readOnly; }

std::string Prefs::GetString(const std::string& key, const std::string& defaultValue) {
  auto it = S().values.find(key);
  if (it == S().values.end() || !it->is_string()) return defaultValue;
  return it->get<std::string>();
}

void Prefs::SetInt(const std::string& key, int value) {
  S().values[key] = value;
  Save();
}

void Prefs::SetFloat(const std::string& key, float value) {
  S().values[key] = value;
  Save();
}

void Prefs::SetString(const std::string& key, const std::string& value) {
  S().values[key] = value;
  Save();
}

bool Prefs::Save() {
  // Having no file counts as success. Setters drop this result, so a caller that must know whether
  // the write worked calls Save itself.
  if (S().path.empty()) return true;
  if (S().readOnly) return false;
  return WriteFileAtomic(S().path, S().values.dump(2) + "\n");
}

}  // namespace engine
