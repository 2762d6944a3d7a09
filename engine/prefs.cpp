/*
 * Keeps preferences as one JSON object in memory and writes the whole object back after every
 * change. Open must come first for anything to reach disk; before it, and after Close, the same
 * calls work on memory alone. Getters return the caller's default when a key is missing or holds
 * the wrong type.
 */
#include "engine/prefs.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/file_util.h"
#include "engine/log.h"

namespace engine {
namespace {

struct Store {
  std::string path;
  nlohmann::json values = nlohmann::json::object();
};

Store& S() {
  static Store s;
  return s;
}

}  // namespace

void Prefs::Open(const std::string& filePath) {
  Store& s = S();
  // Path and values are reset before reading, so a missing file leaves an empty store that the
  // first setter will create on disk.
  s.path = filePath;
  s.values = nlohmann::json::object();
  auto text = ReadFile(filePath);
  if (!text) return;
  // With exceptions off, broken text yields a discarded value, which fails is_object just as a
  // valid array or number does.
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_object()) {
    s.values = std::move(parsed);
    return;
  }
  std::string aside = filePath + ".unreadable";
  std::error_code ec;
  // Moved away because the next setter would otherwise write over it.
  std::filesystem::rename(filePath, aside, ec);
  LogWarning("[Prefs::Open] {} is not a preferences file; kept as {}, starting with defaults", filePath, aside);
}

void Prefs::Close() {
  S().path.clear();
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
    const auto u = it->get<uint64_t>();
    return u <= static_cast<uint64_t>(INT32_MAX) ? static_cast<int>(u) : defaultValue;
  }
  const auto v = it->get<int64_t>();
  return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : defaultValue;
}

float Prefs::GetFloat(const std::string& key, float defaultValue) {
  auto it = S().values.find(key);
  // Integers pass too, so a hand-written 1 reads as 1.0.
  if (it == S().values.end() || !it->is_number()) return defaultValue;
  return it->get<float>();
}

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
  if (S().path.empty()) return true;
  return WriteFileAtomic(S().path, S().values.dump(2) + "\n");
}

}  // namespace engine
