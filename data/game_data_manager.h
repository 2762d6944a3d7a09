#pragma once
// Owns the player's game data and the run's temporary data for the whole process; loads the save
// file at start-up and writes it on request.
#include <string>

#include "core/singleton.h"
#include "data/game_data.h"
#include "data/game_temp_data.h"
#include "data/save_file.h"

class GameDataManager : public Singleton<GameDataManager> {
 public:
  static constexpr const char* kSaveFileName = "SaveData.es3";
  // Saving stops at this battery level or below while the device runs on its battery.
  static constexpr float kMinBatteryLevel = 0.05f;

  // The save file, else its backup, else a new player who is saved at once.
  void LoadGameData();
  // False when the save was refused for a low, discharging battery or the disk refused the write.
  // While charging, a low battery skips the save but reports true.
  bool SaveGameData();

  bool IsOverMaxLevelCheckActiveSkill(int skillType) const;
  bool IsOverMaxLevelCheckPassiveSkill(int skillType) const;
  bool IsAbleLearnMoreActiveSkill() const;
  bool IsAbleLearnMorePassiveSkill() const;

  std::string SaveFilePath() const;
  // Where the last LoadGameData found the record (none = new player).
  SaveFile::Source lastLoadSource() const { return m_lastLoadSource; }

  GameTempData gameTempData;
  GameData gameData;

 private:
  friend class Singleton<GameDataManager>;
  GameDataManager() = default;

  SaveFile::Source m_lastLoadSource = SaveFile::Source::none;
  // An unreadable save that could not be moved aside stays in place and must not be overwritten.
  bool m_saveBlocked = false;
};
