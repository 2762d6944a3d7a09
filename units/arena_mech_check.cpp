/*
 * Checks a mech slot by slot and replaces what has no model file. RepairArenaMech walks kSlots,
 * tries the same item rebuilt from the table, then the slot's starting item, and records each
 * change as text. IsArenaMechComplete looks at the unit once it is built, where a model may still
 * have failed to load.
 */
#include "units/arena_mech_check.h"

#include <algorithm>
#include <fmt/format.h>

#include "data/inven_data.h"
#include "data/template_manager.h"
#include "engine/resources.h"
#include "units/unit.h"

namespace {

struct Slot {
  const char* name;
  // A pointer to the save's member, so one loop can read and replace all the slots.
  InvenDataPtr UnitSaveData::*item;
  const char* folder;
  int defaultItem;  // 0: the slot may stay empty
  // Handed to SetEquipItemState: 2 for the second weapon, 1 for the other slots, as in
  // Unit::ChangeMechAssemblyParts.
  int equipValue;
};

// The starting items of a new player stand in for what cannot be built.
constexpr Slot kSlots[] = {
    {"head", &UnitSaveData::inven_head, "head", 11001, 1},
    {"body", &UnitSaveData::inven_body, "body", 12001, 1},
    {"arms", &UnitSaveData::inven_arms, "arms", 13001, 1},
    {"leg", &UnitSaveData::inven_leg, "leg", 14001, 1},
    {"backpack", &UnitSaveData::inven_backpack, "backpack", 0, 1},
    {"weapon", &UnitSaveData::inven_weapon, "weapon", 16101, 1},
    {"subWeapon", &UnitSaveData::inven_subWeapon, "weapon", 0, 2},
    {"sword", &UnitSaveData::inven_sword, "weapon", 0, 1},
};

bool ModelExists(const char* folder, const std::string& name) {
  return !name.empty() && engine::Resources::Locate(fmt::format("Mech_object/{}/{}", folder, name), {".json"});
}

// Arms have two models; every other item one.
bool ModelsExist(const Slot& slot, const InvenData& item) {
  if (!ModelExists(slot.folder, item.renderFileName[0])) return false;
  return item.partsType != PartsType::arms || ModelExists(slot.folder, item.renderFileName[1]);
}

InvenDataPtr TableItem(int itemID, int level, int equipValue) {
  auto item = std::make_shared<InvenData>(itemID);
  // The level is forced into 1 to kMaxLevel and reached by upgrades: level 5 asks for 4 steps,
  // level 1 or below for none.
  const int target = std::clamp(level, 1, InvenData::kMaxLevel);
  if (target > 1) item->UpgradeProcess(target - 1);
  item->SetEquipItemState(0, equipValue);
  return item;
}

}  // namespace

ArenaMechRepair RepairArenaMech(UnitSaveData& mech, int pilotLevel) {
  ArenaMechRepair r;
  const TemplateManager& table = TemplateManager::instance();
  const auto note = [&r](const std::string& text) { r.changes += (r.changes.empty() ? "" : "; ") + text; };
  for (const Slot& slot : kSlots) {
    InvenDataPtr& item = mech.*slot.item;
    if (item && ModelsExist(slot, *item)) continue;
    const bool known = item && table.FindItemParamTemplate(item->itemID);
    InvenDataPtr replacement;
    if (known) {
      replacement = TableItem(item->itemID, item->level, slot.equipValue);
      // TableItem marked the item for mech slot 0; the snapshot's own equip marks are put back
      // over that.
      replacement->equipMechSlot = item->equipMechSlot;
      replacement->isEquipItem = item->isEquipItem;
      if (!ModelsExist(slot, *replacement)) replacement = nullptr;
    }
    if (!replacement && slot.defaultItem != 0 && table.FindItemParamTemplate(slot.defaultItem)) {
      replacement = TableItem(slot.defaultItem, pilotLevel, slot.equipValue);
      if (!ModelsExist(slot, *replacement)) replacement = nullptr;
    }
    // An empty optional slot passes without a note; an empty required one goes on to be filled or
    // reported.
    if (!item && !slot.defaultItem) continue;
    const std::string was = item ? fmt::format("item {} (model \"{}\")", item->itemID, item->renderFileName[0]) : "nothing";
    if (replacement) {
      note(fmt::format("{} {} -> item {}", slot.name, was, replacement->itemID));
    } else if (slot.defaultItem == 0) {
      note(fmt::format("{} {} taken off", slot.name, was));
    } else {
      note(fmt::format("{} {} has no model to stand in", slot.name, was));
      r.usable = false;
    }
    // A null replacement empties the slot, both for an optional item taken off and for a required
    // one without a model.
    item = replacement;
  }
  return r;
}

bool IsArenaMechComplete(const Unit& unit) {
  return unit._head && unit._body && unit._arm_left && unit._arm_right && unit._leg && unit._weapon_main;
}
