/*
 * Draws a whole player record out of the item table with the engine's shared random generator.
 * GeneratePlayer seeds the generator, resets a record and copies in what DrawMech returns: one
 * unit, the items it wears and its two skill lists. DrawMech fills each slot through DrawItem,
 * which picks among the rows that ItemsOf collects. All draws run on one generator state, so
 * adding, removing or moving a draw changes the player a given seed yields.
 */
#include "sim_loadout.h"

#include <string>

#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/random.h"

namespace sim {
namespace {

std::vector<int> ItemsOf(PartsType type, bool dualOnly = false) {
  std::vector<int> ids;
  for (const TemplateItemParam& row : TemplateManager::instance().itemParamRows())
    if (row.partsType == static_cast<int>(type) && (!dualOnly || row.isDualShotAble)) ids.push_back(row.index);
  return ids;
}

InvenDataPtr DrawItem(PartsType type, bool dualOnly = false) {
  std::vector<int> ids = ItemsOf(type, dualOnly);
  // A kind without rows gives null before Range is asked for an empty span, and the slot it was
  // drawn for stays empty.
  if (ids.empty()) return nullptr;
  auto item = std::make_shared<InvenData>(ids[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(ids.size())))]);
  item->GeneratorRandomParam();
  item->UpgradeProcess(engine::Random::Range(0, 20));
  return item;
}

struct Mech {
  UnitSaveDataPtr unit = std::make_shared<UnitSaveData>();
  std::vector<InvenDataPtr> items;  // what the mech wears, fitted to slot 0
  std::vector<SkillInfoPtr> active, passive;
};

Mech DrawMech() {
  Mech m;
  UnitSaveData& u = *m.unit;
  // The same item object goes into the worn list and, through the return value, into the unit's
  // slot, so both see one equip state. Null passes through unlisted.
  auto fit = [&](InvenDataPtr item, int value) {
    if (item) {
      item->SetEquipItemState(0, value);
      m.items.push_back(item);
    }
    return item;
  };
  u.inven_head = fit(DrawItem(PartsType::head), 1);
  u.inven_body = fit(DrawItem(PartsType::body), 1);
  u.inven_arms = fit(DrawItem(PartsType::arms), 1);
  u.inven_leg = fit(DrawItem(PartsType::leg), 1);
  u.inven_backpack = fit(DrawItem(PartsType::backpack), 1);
  u.inven_weapon = fit(DrawItem(PartsType::weapon_main), 1);
  u.inven_sword = fit(DrawItem(PartsType::weapon_sword), 1);
  const int sub = engine::Random::Range(0, 10);
  // Draws 0 to 3 give a second gun, marked 2, if the main gun allows it. If it does not, they fall
  // through to the next test, so 0 to 6 then give a sub weapon; 7 to 9 leave the slot empty.
  if (sub < 4 && u.inven_weapon && u.inven_weapon->isDualShotAble) u.inven_subWeapon = fit(DrawItem(PartsType::weapon_main, true), 2);
  else if (sub < 7) u.inven_subWeapon = fit(DrawItem(PartsType::weapon_sub), 1);
  u.mechColor = engine::Color32(static_cast<uint8_t>(engine::Random::Range(0, 256)), static_cast<uint8_t>(engine::Random::Range(0, 256)),
                                static_cast<uint8_t>(engine::Random::Range(0, 256)), 255);

  const GameTempData& catalogue = GameDataManager::instance().gameTempData;
  m.active.push_back(std::make_shared<SkillInfo>(static_cast<int>(ActiveSkillType::gunshot), 1, 0));
  m.active.push_back(std::make_shared<SkillInfo>(static_cast<int>(ActiveSkillType::swing), 1, 0));
  std::vector<int> learned;
  for (int t = static_cast<int>(ActiveSkillType::guard); t < static_cast<int>(ActiveSkillType::max); ++t) {
    const int maxLevel = catalogue.GetActiveSkillMaxLevel(t);
    // The upper bound of Range is exclusive, hence the + 1: a maximum of 3 gives levels 1 to 3.
    // Skills that miss the one-in-three draw are still listed, at level 0.
    const int level = engine::Random::Range(0, 3) == 0 && maxLevel > 0 ? engine::Random::Range(1, maxLevel + 1) : 0;
    m.active.push_back(std::make_shared<SkillInfo>(t, level, 0));
    if (level > 0) learned.push_back(t);
  }
  for (int k = 0; k < 2 && !learned.empty(); ++k) {
    const size_t pick = static_cast<size_t>(engine::Random::Range(0, static_cast<int>(learned.size())));
    u.equipActiveSkillList.push_back(static_cast<ActiveSkillType>(learned[pick]));
    // Taking the pick out keeps the second round from equipping the same skill again. With one
    // skill learned the loop ends after one round.
    learned.erase(learned.begin() + static_cast<std::ptrdiff_t>(pick));
  }
  for (int t = 1; t < static_cast<int>(PassiveSkillType::max); ++t) {
    const int maxLevel = catalogue.GetPassiveSkillMaxLevel(t);
    const int level = engine::Random::Range(0, 4) == 0 && maxLevel > 0 ? engine::Random::Range(1, maxLevel + 1) : 0;
    m.passive.push_back(std::make_shared<SkillInfo>(t, level, 0));
  }
  return m;
}

}  // namespace

GameData GeneratePlayer(int64_t seed) {
  // Seeding has to come before DrawMech, whose every draw depends on it.
  engine::Random::InitState(static_cast<int32_t>(seed * 2654435761LL + 17));
  GameData data;
  data.ResetGameData();
  Mech m = DrawMech();
  data.invenItemList = m.items;
  data.unitDataList[0] = m.unit;
  data.activeSkillList = m.active;
  data.passiveSkillList = m.passive;
  data.selectUnitIndex = 0;
  data.isTutorialState = false;
  data.level = engine::Random::Range(1, 30);
  data.nickname = "sim-player";
  data.arenaID = "sim-player";
  data.countryCode = "kr";
  return data;
}

}  // namespace sim
