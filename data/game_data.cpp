/*
 * Holds the rules for changing the player's record: what a new player starts with, how coins and
 * experience add up, and how the item and skill lists are ordered and searched. Items, mech slots
 * and skills are held by shared pointers, so a lookup hands out the live object and a change made
 * through it changes the record. Experience is measured against the stored maxExp, which has to be
 * recomputed after each level change.
 */
#include "data/game_data.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "engine/platform.h"

namespace {

// Null entries count as type 0 and so come before the real types, which start at 1. The stable
// sort keeps entries of equal type in the order they were added, so FindSkill goes on returning
// the older one.
void SortBySkillIndex(std::vector<SkillInfoPtr>& list) {
  std::stable_sort(list.begin(), list.end(), [](const SkillInfoPtr& a, const SkillInfoPtr& b) {
    return (a ? a->skillIndex : 0) < (b ? b->skillIndex : 0);
  });
}

SkillInfoPtr FindSkill(const std::vector<SkillInfoPtr>& list, int skillType) {
  for (const SkillInfoPtr& s : list) {
    if (s && s->skillIndex == skillType) return s;
  }
  return nullptr;
}

}  // namespace

void GameData::ResetGameData() {
  invenItemList.clear();
  for (int id : GameData::kStartItemIDs) invenItemList.push_back(std::make_shared<InvenData>(id));
  // The six items are not copied for each mech: the same objects are marked as fitted in all three
  // slots.
  for (int k = 0; k < kUnitSlotCount; ++k) {
    // Set directly: the equip flag stays false, as the lobby has not fitted anything yet.
    for (const InvenDataPtr& item : invenItemList) item->equipMechSlot[static_cast<size_t>(k)] = 1;
    unitDataList[static_cast<size_t>(k)] = std::make_shared<UnitSaveData>();
  }

  activeSkillList.clear();
  passiveSkillList.clear();
  activeSkillList.push_back(std::make_shared<SkillInfo>(static_cast<int>(ActiveSkillType::gunshot), 1, 0));
  activeSkillList.push_back(std::make_shared<SkillInfo>(static_cast<int>(ActiveSkillType::swing), 1, 0));
  // The remaining types are entered at level 0, so a lookup finds an entry for each type from the
  // start.
  for (int t = static_cast<int>(ActiveSkillType::guard); t < static_cast<int>(ActiveSkillType::max); ++t) {
    activeSkillList.push_back(std::make_shared<SkillInfo>(t, 0, 0));
  }
  for (int t = 1; t < static_cast<int>(PassiveSkillType::max); ++t) {
    passiveSkillList.push_back(std::make_shared<SkillInfo>(t, 0, 0));
  }

  nickname.reset();
  arenaID.reset();
  countryCode.reset();
  level = 1;
  // Matches the formula in CalculationMaxExpPoint for level 1: 185 + 135 = 320.
  maxExp = 320;
  SetCountryCode();
}

void GameData::AddCoinValue(int64_t addCoin) {
  int64_t sum = 0;
  // A sum too large for 64 bits stops at the largest value, or at 0 when the amount is negative.
  // Without overflow the next line sets the floor: 50 coins and -80 give -30, stored as 0.
  if (__builtin_add_overflow(coin, addCoin, &sum)) sum = addCoin > 0 ? std::numeric_limits<int64_t>::max() : 0;
  coin = sum < 0 ? 0 : sum;
}

// Grows by 185 a level: 320 at level 1, 505 at level 2. The cast comes before the multiplication
// so that it runs in 64 bits.
void GameData::CalculationMaxExpPoint() { maxExp = static_cast<int64_t>(level) * 185 + 135; }

int64_t GameData::GetMaxExpPoint() {
  CalculationMaxExpPoint();
  return maxExp;
}

bool GameData::AddCurrentExpPoint(int64_t addPoint) {
  exp += addPoint;
  // With 300 points and a maxExp of 320, adding 50 leaves 30 and returns true. The level itself is
  // not touched here.
  if (exp >= maxExp) {
    exp -= maxExp;
    return true;
  }
  return false;
}

void GameData::SetBestLastPoint(int point) {
  if (point > lastPoint) lastPoint = point;
}

void GameData::SetBestWave(int wave) {
  if (wave > bestWave) bestWave = wave;
}

UnitSaveDataPtr GameData::GetSelectUnitSaveData(int index) const {
  if (index < 0 || index >= kUnitSlotCount) return nullptr;
  return unitDataList[static_cast<size_t>(index)];
}

void GameData::AddInvenItemData(InvenDataPtr item) { invenItemList.push_back(std::move(item)); }

void GameData::RemoveInvenItemData(const InvenDataPtr& item) {
  // Compares pointers, not contents, so another item with identical values is left alone.
  auto it = std::find(invenItemList.begin(), invenItemList.end(), item);
  if (it != invenItemList.end()) invenItemList.erase(it);
}

void GameData::SortInvenItemList() {
  if (invenItemList.empty()) return;
  // Items with the same id may change places, as this sort is not stable; null entries go to the
  // front.
  std::sort(invenItemList.begin(), invenItemList.end(),
            [](const InvenDataPtr& a, const InvenDataPtr& b) { return (a ? a->itemID : 0) < (b ? b->itemID : 0); });
}

void GameData::ClearInvenNewGetState() {
  for (const InvenDataPtr& item : invenItemList) {
    if (item) item->isNewGetItem = false;
  }
}

void GameData::AddActiveSkill(SkillInfoPtr info) {
  activeSkillList.push_back(std::move(info));
  SortBySkillIndex(activeSkillList);
}

void GameData::AddPassiveSkill(SkillInfoPtr info) {
  passiveSkillList.push_back(std::move(info));
  SortBySkillIndex(passiveSkillList);
}

SkillInfoPtr GameData::FindActiveSkillInfo(int skillType) const { return FindSkill(activeSkillList, skillType); }

SkillInfoPtr GameData::FindPassiveSkillInfo(int skillType) const { return FindSkill(passiveSkillList, skillType); }

void GameData::SaveCloudLoginInfo(const std::string& email) {
  isCloudLogin = true;
  cloudAccessKey = email;
}

void GameData::SetCountryCode() {
  std::string c = engine::Platform::Get().LocaleCountry();
  // "KR" becomes "kr", while a three-character region such as "419" gives none. The casts matter
  // because the character functions are undefined for negative values.
  bool twoLetters =
      c.size() == 2 && std::isalpha(static_cast<unsigned char>(c[0])) && std::isalpha(static_cast<unsigned char>(c[1]));
  if (!twoLetters) {
    countryCode.reset();
    return;
  }
  for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  countryCode = c;
}

ArenaSaveData GameData::GetArenaSaveData() const {
  ArenaSaveData data;
  data.level = level;
  data.mainUnitData = GetSelectUnitSaveData();
  // This edits the player's live slot, even though the method is const, because the slot is shared
  // with the returned record. The skill lists are new vectors, but they point to the same entries.
  if (data.mainUnitData) data.mainUnitData->CheckNullEquipInvenData();
  data.activeSkillList = activeSkillList;
  data.passiveSkillList = passiveSkillList;
  return data;
}
