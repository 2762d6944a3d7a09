#pragma once
// Owns the player's game data and the run's temporary data for the whole process; loads the save
// file at start-up and writes it on request.
#include <string>
#include <vector>

#include "core/singleton.h"
#include "data/game_data.h"
#include "data/game_temp_data.h"
#include "data/save_file.h"

// Something about the player's progress the player must be told, not only the log: a damaged
// save, a backup loaded, saving off, a save that failed. Shown by the scene's pop-up stack.
struct PlayerNotice {
  int textIndex = 0;
  std::string detail;  // formatted into the text as {0}, where it has one; also logged
};

class GameDataManager : public Singleton<GameDataManager> {
 public:
  // Texts of the notices.
  static constexpr int kTextBackupLoaded = 7701;
  static constexpr int kTextNewPlayerAfterDamage = 7702;
  static constexpr int kTextSavingOff = 7703;
  static constexpr int kTextSaveFailed = 7704;
  static constexpr int kTextAccountNotSaved = 7705;

  static constexpr const char* kSaveFileName = "SaveData.es3";
  // Saving stops at this battery level or below while the device runs on its battery.
  static constexpr float kMinBatteryLevel = 0.05f;

  // The save file, else its backup, else a new player who is saved at once.
  void LoadGameData();
  // False when the save was refused for a low, discharging battery or the disk refused the write.
  // While charging, a low battery skips the save but reports true.
  // A failure tells the player once until a save succeeds again, with `failureText` (the general
  // text by default; the account flow names the account).
  bool SaveGameData(int failureText = kTextSaveFailed);

  // Notices waiting to be shown, oldest first; each is taken once, when it is shown.
  void PostNotice(int textIndex, std::string detail = {});
  std::vector<PlayerNotice> TakeNotices();
  bool TakeNotice(PlayerNotice& out);
  bool HasNotices() const { return !m_notices.empty(); }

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
  bool m_failureTold = false;  // the player knows the last save failed
  std::vector<PlayerNotice> m_notices;
};
