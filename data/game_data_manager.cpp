/*
 * Loads the player's record at start-up, writes it back on request and queues notices for the
 * player when either goes wrong. LoadGameData must run before the first save, because it decides
 * whether saving is allowed at all in this run. The skill checks join two sources: the player's
 * levels from gameData and the level limits from the catalogue in gameTempData.
 */
#include "data/game_data_manager.h"

#include "engine/log.h"
#include "engine/platform.h"

namespace {

const char* BatteryStatusName(engine::BatteryStatus s) {
  switch (s) {
    case engine::BatteryStatus::Charging:
      return "Charging";
    case engine::BatteryStatus::Discharging:
      return "Discharging";
    case engine::BatteryStatus::NotCharging:
      return "NotCharging";
    case engine::BatteryStatus::Full:
      return "Full";
    default:
      return "Unknown";
  }
}

// A type without a catalogue entry has a limit of -1, so an owned skill of that type counts as
// being at its maximum. A skill the player has no entry for gives false.
bool IsOverMaxLevel(const SkillInfoPtr& entry, int maxLevel) { return entry && entry->level >= maxLevel; }

}  // namespace

std::string GameDataManager::SaveFilePath() const {
  return engine::Platform::Get().PersistentDataPath() + "/" + kSaveFileName;
}

void GameDataManager::LoadGameData() {
  SaveFile file(SaveFilePath());
  SaveFile::LoadResult result = file.Load();
  m_lastLoadSource = result.source;
  // Set before anything below can save: the new-player branch ends in SaveGameData, which must
  // already know that an unreadable file is still in place.
  m_saveBlocked = result.keepAsideFailed;
  if (m_saveBlocked) {
    engine::LogError(
        "[GameDataManager::LoadGameData] an unreadable save could not be moved aside; saving is off "
        "for this run so that it is not overwritten");
    PostNotice(kTextSavingOff);
  }
  const std::string kept = fmt::format("{}", fmt::join(result.keptAside, ", "));
  if (result.data) {
    gameData = std::move(*result.data);
    engine::LogInfo("[GameDataManager::LoadGameData] loaded {}",
                    result.source == SaveFile::Source::main ? file.path() : file.backupPath());
    if (result.source == SaveFile::Source::backup) PostNotice(kTextBackupLoaded, kept);
    return;
  }
  if (!result.keptAside.empty()) PostNotice(kTextNewPlayerAfterDamage, kept);
  if (!result.keptAside.empty()) {
    engine::LogError(
        "[GameDataManager::LoadGameData] no readable save; starting a new player (the unreadable "
        "files are kept: {})",
        fmt::join(result.keptAside, ", "));
  } else {
    engine::LogInfo("[GameDataManager::LoadGameData] no save file; starting a new player");
  }
  // Starting from an empty record matters, because ResetGameData alone would keep coins and other
  // progress from whatever was in memory.
  gameData = GameData();
  gameData.ResetGameData();
  SaveGameData();
}

void GameDataManager::PostNotice(int textIndex, std::string detail) {
  m_notices.push_back(PlayerNotice{textIndex, std::move(detail)});
}

bool GameDataManager::TakeNotice(PlayerNotice& out) {
  // When the queue is empty, `out` is left as it was.
  if (m_notices.empty()) return false;
  out = std::move(m_notices.front());
  m_notices.erase(m_notices.begin());
  return true;
}

std::vector<PlayerNotice> GameDataManager::TakeNotices() {
  std::vector<PlayerNotice> out;
  // The swap empties the queue in the same step, so a notice is handed out once.
  out.swap(m_notices);
  return out;
}

bool GameDataManager::SaveGameData(int failureText) {
  engine::Platform& platform = engine::Platform::Get();
  const float battery = platform.BatteryLevel();
  const engine::BatteryStatus status = platform.GetBatteryStatus();
  engine::LogInfo("SaveGameData");
  engine::LogInfo("Battery Rate: {}", battery);
  engine::LogInfo("Battery Status: {}", BatteryStatusName(status));
  // A level of -1 passes as well as one above the limit; exactly 0.05 does not. Below that nothing
  // is written: the result is false when discharging or not charging and true for the other
  // states, and no notice is posted.
  if (!(battery > kMinBatteryLevel || battery == -1.f)) {
    // A nearly empty battery could die in the middle of the write; the data stays in memory.
    return !(status == engine::BatteryStatus::Discharging || status == engine::BatteryStatus::NotCharging);
  }
  if (m_saveBlocked) {
    engine::LogError("[GameDataManager::SaveGameData] refused: an unreadable save is still in place");
    // The general text is left out because LoadGameData has already announced that saving is off.
    // A specific text, such as the one for the account, is still posted each time.
    if (failureText != kTextSaveFailed) PostNotice(failureText);
    return false;
  }
  if (!SaveFile(SaveFilePath()).Write(gameData)) {
    // The record stays in memory and goes out whole with the next save.
    if (!m_failureTold || failureText != kTextSaveFailed) PostNotice(failureText);
    m_failureTold = true;
    return false;
  }
  m_failureTold = false;
  return true;
}

bool GameDataManager::IsOverMaxLevelCheckActiveSkill(int skillType) const {
  return IsOverMaxLevel(gameData.FindActiveSkillInfo(skillType), gameTempData.GetActiveSkillMaxLevel(skillType));
}

bool GameDataManager::IsOverMaxLevelCheckPassiveSkill(int skillType) const {
  return IsOverMaxLevel(gameData.FindPassiveSkillInfo(skillType), gameTempData.GetPassiveSkillMaxLevel(skillType));
}

bool GameDataManager::IsAbleLearnMoreActiveSkill() const {
  for (const SkillInfoPtr& s : gameData.GetActiveSkillList()) {
    // A limit of -1 for an unknown type is below every level from 0 up, so such an entry never
    // makes this true.
    if (s && s->level < gameTempData.GetActiveSkillMaxLevel(s->skillIndex)) return true;
  }
  return false;
}

bool GameDataManager::IsAbleLearnMorePassiveSkill() const {
  for (const SkillInfoPtr& s : gameData.GetPassiveSkillList()) {
    if (s && s->level < gameTempData.GetPassiveSkillMaxLevel(s->skillIndex)) return true;
  }
  return false;
}
