/*
 * Turns the game data into checksummed JSON and back, and keeps one backup beside the main file.
 * Load clears leftover temporary files, then tries the main file and, only if that gives no data,
 * the backup. Both go through ReadOne, which decodes the text and moves an unreadable file aside,
 * noting it in the shared LoadResult. Write copies the current file to the backup before replacing
 * it, so the older record is stored before the newer one takes its place.
 */
#include "data/save_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "data/record_json.h"
#include "engine/file_util.h"
#include "engine/log.h"

namespace fs = std::filesystem;

SaveFile::SaveFile(std::string path) : m_path(std::move(path)) {}

// The checksum covers gameData alone, in compact form, so the tab indentation written here does
// not affect it. Both dumps replace invalid UTF-8 instead of throwing, and in the same way, so the
// sum still matches when the file is read back.
std::string SaveFile::Encode(const GameData& data) {
  RecordJson::Json j = RecordJson::Json::object();
  j["format"] = kFormatName;
  j["version"] = kFormatVersion;
  j["gameData"] = RecordJson::ToJson(data);
  j["checksum"] = Checksum(j["gameData"]);
  return j.dump(1, '\t', false, RecordJson::Json::error_handler_t::replace) + "\n";
}

std::string SaveFile::Checksum(const nlohmann::ordered_json& gameData) {
  // Over the compact form, which reading the file and writing it again reproduces exactly.
  const std::string canonical = gameData.dump(-1, ' ', false, RecordJson::Json::error_handler_t::replace);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(canonical.data()),
                          static_cast<uInt>(canonical.size()));
  char hex[16];
  // Padding to eight lower-case digits gives one spelling per value, which Decode relies on when
  // it compares strings.
  std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc & 0xffffffffUL));
  return std::string("crc32:") + hex;
}

// Checks run from the outside in: JSON, format name, version, field names, checksum, and only then
// the record itself. Each failure sets its own reason in error.
std::optional<GameData> SaveFile::Decode(std::string_view text, std::string& error) {
  auto j = RecordJson::ParseText(text, error);
  if (!j) {
    error = "not a JSON document (truncated or damaged)";
    return std::nullopt;
  }
  if (!j->is_object()) {
    error = "not a save file";
    return std::nullopt;
  }
  auto format = j->find("format");
  if (format == j->end() || !format->is_string() || format->get<std::string>() != kFormatName) {
    error = "not a save file of this game";
    return std::nullopt;
  }
  auto version = j->find("version");
  // Only a JSON integer counts, so 1.0 or a quoted 1 is treated as missing.
  if (version == j->end() || !version->is_number_integer()) {
    error = "the format version is missing";
    return std::nullopt;
  }
  // Older versions would be migrated here; a newer one comes from a later game and is kept.
  if (version->get<int64_t>() != kFormatVersion) {
    error = "unknown format version " + version->dump();
    return std::nullopt;
  }
  auto record = j->find("gameData");
  if (record == j->end()) {
    error = "the game data is missing";
    return std::nullopt;
  }
  // A damaged field name would otherwise be ignored, and with it a damaged checksum's name.
  for (auto it = j->begin(); it != j->end(); ++it) {
    if (it.key() != "format" && it.key() != "version" && it.key() != "gameData" && it.key() != "checksum") {
      error = "unexpected field \"" + it.key() + "\" (damaged)";
      return std::nullopt;
    }
  }
  auto checksum = j->find("checksum");
  // A missing checksum is accepted; one that is present must be a string equal to the recomputed
  // value.
  if (checksum != j->end() && (!checksum->is_string() || checksum->get<std::string>() != Checksum(*record))) {
    error = "the checksum does not match the content (damaged)";
    return std::nullopt;
  }
  GameData data;
  if (!RecordJson::FromJson(*record, data, error)) return std::nullopt;
  return data;
}

std::optional<GameData> SaveFile::ReadOne(const std::string& path, LoadResult& result) const {
  const engine::PathKind kind = engine::KindOfPath(path);
  // A missing file is normal for a new player, so nothing is logged, moved or added to the result.
  if (kind == engine::PathKind::Missing) return std::nullopt;
  std::string error;
  std::optional<GameData> data;
  if (kind == engine::PathKind::Other) {
    // Something else in the save's place would make every later save fail.
    error = "it is " + engine::DescribeNonFile(path) + ", not a file";
  } else if (auto text = engine::ReadFile(path)) {
    data = Decode(*text, error);
  } else {
    // Read straight after the failed read, before another call can change errno.
    error = std::string("cannot be opened: ") + std::strerror(errno);
  }
  if (data) return data;
  engine::LogError("[SaveFile::Load] {} cannot be read: {}", path, error);
  if (!KeepAside(path, error, result)) result.keepAsideFailed = true;
  return std::nullopt;
}

// The new path and its reason are added together, so equal indexes in the two lists belong
// together. On failure neither is added, and ReadOne sets keepAsideFailed.
bool SaveFile::KeepAside(const std::string& path, const std::string& reason, LoadResult& result) const {
  std::optional<std::string> target = engine::KeepAside(path, ".unreadable");
  if (!target) {
    engine::LogError("[SaveFile::Load] cannot keep {} aside", path);
    return false;
  }
  engine::LogWarning("[SaveFile::Load] kept the unreadable file as {}", *target);
  result.keptAside.push_back(*target);
  result.reasons.push_back(reason);
  return true;
}

void SaveFile::RemoveStaleTemporaries() const {
  // engine::WriteFileAtomic writes "<target>.tmp<pid>"; one left behind is an interrupted write
  // whose target is still whole.
  fs::path target(m_path);
  // A bare file name has no parent path, so the current directory is searched.
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefixes[] = {target.filename().string() + ".tmp", target.filename().string() + ".bak.tmp"};
  std::error_code ec;
  // With ec, a directory that cannot be opened gives an empty loop instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    for (const std::string& prefix : prefixes) {
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      // Only digits may follow the prefix: for a save named a.json, a.json.tmp123 is removed,
      // while a.json.tmp and a.json.tmp12x stay.
      if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
      std::error_code rmEc;
      fs::remove(entry.path(), rmEc);
    }
  }
}

SaveFile::LoadResult SaveFile::Load() const {
  LoadResult result;
  RemoveStaleTemporaries();
  if ((result.data = ReadOne(m_path, result))) {
    result.source = Source::main;
    return result;
  }
  // An unreadable main file has normally been moved away by now, so the next Write finds nothing
  // to copy and leaves this good backup alone.
  if ((result.data = ReadOne(backupPath(), result))) {
    result.source = Source::backup;
    engine::LogWarning("[SaveFile::Load] loaded the backup {}", backupPath());
  }
  return result;
}

bool SaveFile::Write(const GameData& data) const {
  std::string text = Encode(data);
  if (engine::FileExists(m_path)) {
    auto previous = engine::ReadFile(m_path);
    // Copies the old file's bytes as they are, without decoding them. This must come before the
    // main write, which replaces them.
    if (!previous || !engine::WriteFileAtomic(backupPath(), *previous)) {
      // Still write: the new record is the one the player has now.
      engine::LogWarning("[SaveFile::Write] could not keep the backup {}", backupPath());
    }
  }
  if (!engine::WriteFileAtomic(m_path, text)) {
    engine::LogError("[SaveFile::Write] could not write {}", m_path);
    return false;
  }
  return true;
}
