#pragma once
// The local save file of the player's game data, written so that no crash or power loss leaves
// the player without a readable copy:
// - every write goes to a temporary file, is flushed to disk and renamed over the old file;
// - the file being replaced is first copied to "<name>.bak", one generation back;
// - a file that cannot be read, or anything else in the file's place (a folder, a FIFO), is
//   renamed to "<name>.unreadable-<time>" (never overwritten or deleted) and the backup is tried,
//   so nothing the player had is silently destroyed and the next save can be written;
// - the record carries a checksum, so a file damaged on the disk is not taken for another record.
// The content is one JSON object: {"format": "steelrank-save", "version": 1, "gameData": {...},
// "checksum": "crc32:<hex>"}; a file without the checksum (written by an older game) still loads.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/game_data.h"

class SaveFile {
 public:
  static constexpr const char* kFormatName = "steelrank-save";
  static constexpr int kFormatVersion = 1;

  enum class Source { none, main, backup };
  struct LoadResult {
    std::optional<GameData> data;  // none: no readable file, start a new player
    Source source = Source::none;
    std::vector<std::string> keptAside;  // paths of unreadable files moved out of the way
    std::vector<std::string> reasons;    // why each was unreadable, in the same order
    bool keepAsideFailed = false;        // an unreadable file is still in place
  };

  explicit SaveFile(std::string path);

  const std::string& path() const { return m_path; }
  std::string backupPath() const { return m_path + ".bak"; }

  // Reads the file, else the backup; unreadable ones are kept aside. Leftover temporary files of
  // an interrupted write are removed first.
  LoadResult Load() const;
  // Keeps the current file as the backup, then replaces it. False when the disk refused.
  bool Write(const GameData& data) const;

  static std::string Encode(const GameData& data);
  // The checksum field's value for a record's JSON form.
  static std::string Checksum(const nlohmann::ordered_json& gameData);
  // None (with the reason) for a file that is not a whole, valid save of a version we know.
  static std::optional<GameData> Decode(std::string_view text, std::string& error);

 private:
  std::optional<GameData> ReadOne(const std::string& path, LoadResult& result) const;
  bool KeepAside(const std::string& path, const std::string& reason, LoadResult& result) const;
  void RemoveStaleTemporaries() const;

  std::string m_path;
};
