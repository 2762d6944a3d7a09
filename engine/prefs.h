#pragma once
// Preferences store: small named values kept in a JSON file in the user's config folder.
#include <string>

namespace engine {

class Prefs {
 public:
  // Binds the store to a file and reads it; a file that is not a preferences document is kept
  // aside (each under a name of its own) and the store starts empty. A file that exists but cannot
  // be opened (no permission) is left alone: the defaults serve this run and nothing is written
  // over it. Called by the main program; until then the store lives in memory only.
  static void Open(const std::string& filePath);
  static void Close();

  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  static int GetInt(const std::string& key, int defaultValue = 0);
  static float GetFloat(const std::string& key, float defaultValue = 0.f);
  static std::string GetString(const std::string& key, const std::string& defaultValue = {});
  // The stored value when it lies in [lo, hi], else the default (a hand-edited or damaged value
  // falls back by itself, the rest of the file is kept).
  static int GetIntInRange(const std::string& key, int lo, int hi, int defaultValue);
  static float GetFloatInRange(const std::string& key, float lo, float hi, float defaultValue);
  // False when the file could not be opened and is being left alone this run.
  static bool IsWritable();
  static void SetInt(const std::string& key, int value);
  static void SetFloat(const std::string& key, float value);
  static void SetString(const std::string& key, const std::string& value);
  // Writes the file now; setters also write, so a crash loses nothing already set.
  static bool Save();
};

}  // namespace engine
