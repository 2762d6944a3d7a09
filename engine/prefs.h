#pragma once
// Preferences store: small named values kept in a JSON file in the user's config folder.
#include <string>

namespace engine {

class Prefs {
 public:
  // Binds the store to a file and reads it; an unreadable file is kept aside and the store starts
  // empty. Called by the main program; until then the store lives in memory only.
  static void Open(const std::string& filePath);
  static void Close();

  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  static int GetInt(const std::string& key, int defaultValue = 0);
  static float GetFloat(const std::string& key, float defaultValue = 0.f);
  static std::string GetString(const std::string& key, const std::string& defaultValue = {});
  static void SetInt(const std::string& key, int value);
  static void SetFloat(const std::string& key, float value);
  static void SetString(const std::string& key, const std::string& value);
  // Writes the file now; setters also write, so a crash loses nothing already set.
  static bool Save();
};

}  // namespace engine
