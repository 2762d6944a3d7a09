#pragma once
// Everything the game remembers about the player between runs. GameDataManager owns the one
// instance; other code reads and changes it through these operations.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/arena_save_data.h"
#include "data/inven_data.h"
#include "data/skill_info.h"
#include "data/unit_save_data.h"

class GameData {
 public:
  // Inventory limit: a supply box gives no item from here on.
  static constexpr int kMaxInvenItemCount = 100;
  static constexpr int kUnitSlotCount = 3;
  // The six starting items of a new player: head, body, arms, leg, main gun, sword.
  static constexpr std::array<int, 6> kStartItemIDs{11001, 12001, 13001, 14001, 16101, 18001};

  // The empty record: tutorial pending, three empty mech places, everything else zero or none.
  GameData() = default;

  // The new player's items, mechs and skills; coins, progress and online state are kept.
  void ResetGameData();

  // Progress and money.
  bool GetTutorialState() const { return isTutorialState; }
  void SetTutorialEndState() { isTutorialState = false; }
  int64_t GetCoinValue() const { return coin; }
  void AddCoinValue(int64_t addCoin);  // never below 0; spending passes a negative amount
  int GetRemainBoxCount() const { return remainBoxCount; }
  void AddRemainBoxCount(int add) { remainBoxCount += add; }
  void SetRemainBoxCount(int count) { remainBoxCount = count; }
  int GetCurrentLevel() const { return level; }
  void AddCurrentLevel(int addValue) { level += addValue; }
  void SetCurrentLevel(int value) { level = value; }
  int64_t GetCurrentExpPoint() const { return exp; }
  void SetCurrentExpPoint(int64_t value) { exp = value; }
  void CalculationMaxExpPoint();
  int64_t GetMaxExpPoint();
  // Adds experience; when it reaches maxExp, takes maxExp off once and returns true. The caller
  // raises the level and asks for the new maxExp.
  bool AddCurrentExpPoint(int64_t addPoint);
  int GetSelectUnitIndex() const { return selectUnitIndex; }
  void SetSelectUnitIndex(int index) { selectUnitIndex = index; }
  int GetLastPoint() const { return lastPoint; }
  void SetLastPoint(int point) { lastPoint = point; }
  void SetBestLastPoint(int point);
  int GetRanking() const { return ranking; }
  void SetRanking(int value) { ranking = value; }
  int GetBestWave() const { return bestWave; }
  void SetBestWave(int wave);

  // Mech slots; none for an index outside 0..2 or a place not yet filled.
  UnitSaveDataPtr GetSelectUnitSaveData() const { return GetSelectUnitSaveData(selectUnitIndex); }
  UnitSaveDataPtr GetSelectUnitSaveData(int index) const;

  // Items.
  std::vector<InvenDataPtr>& GetInvenItemList() { return invenItemList; }
  const std::vector<InvenDataPtr>& GetInvenItemList() const { return invenItemList; }
  int GetInvenItemCount() const { return static_cast<int>(invenItemList.size()); }
  void AddInvenItemData(InvenDataPtr item);
  void RemoveInvenItemData(const InvenDataPtr& item);  // that object, first occurrence
  void SortInvenItemList();                            // by item id
  bool IsOverInvenCount() const { return GetInvenItemCount() >= kMaxInvenItemCount; }
  void ClearInvenNewGetState();

  // Skills.
  std::vector<SkillInfoPtr>& GetActiveSkillList() { return activeSkillList; }
  std::vector<SkillInfoPtr>& GetPassiveSkillList() { return passiveSkillList; }
  const std::vector<SkillInfoPtr>& GetActiveSkillList() const { return activeSkillList; }
  const std::vector<SkillInfoPtr>& GetPassiveSkillList() const { return passiveSkillList; }
  void AddActiveSkill(SkillInfoPtr info);  // appends, then keeps the list in type order
  void AddPassiveSkill(SkillInfoPtr info);
  SkillInfoPtr FindActiveSkillInfo(int skillType) const;
  SkillInfoPtr FindPassiveSkillInfo(int skillType) const;

  // Online identity.
  bool GetCloudLoginState() const { return isCloudLogin; }
  const std::string& GetCloudAccessKey() const { return cloudAccessKey; }
  void SaveCloudLoginInfo(const std::string& email);
  void ClearCloudLoginInfo() { isCloudLogin = false; }  // the e-mail stays
  const std::optional<std::string>& GetNickName() const { return nickname; }
  void SetNickName(std::optional<std::string> name) { nickname = std::move(name); }
  const std::optional<std::string>& GetArenaID() const { return arenaID; }
  void SetArenaID(std::optional<std::string> id) { arenaID = std::move(id); }
  const std::optional<std::string>& GetCountryCode() const { return countryCode; }
  // The device's default-locale country in lower case, or none when the device has none.
  void SetCountryCode();
  void SetBanState(bool ban) { isBan = ban; }
  bool GetBanState() const { return isBan; }

  // The player's mech as sent to the arena: the selected slot itself (wrongly filled slots
  // emptied) and the player's own skill entries.
  ArenaSaveData GetArenaSaveData() const;

  bool isTutorialState = true;
  int64_t coin = 0;
  int remainBoxCount = 0;
  int level = 0;
  int64_t exp = 0;
  int64_t maxExp = 0;
  int selectUnitIndex = 0;
  int lastPoint = 0;
  int ranking = 0;  // 0 = no rank yet
  int bestWave = 0;
  std::array<UnitSaveDataPtr, kUnitSlotCount> unitDataList;
  std::vector<InvenDataPtr> invenItemList;
  std::vector<SkillInfoPtr> activeSkillList;
  std::vector<SkillInfoPtr> passiveSkillList;
  bool isCloudLogin = false;
  std::string cloudAccessKey;  // e-mail of the last signed-in cloud account
  std::optional<std::string> nickname;
  std::optional<std::string> arenaID;
  std::optional<std::string> countryCode;
  bool isBan = false;
};
