/*
 * Fills the eight slots of a mech assembly with shared pointers into the player's inventory. Each
 * fill searches the item list by part type and by the mark an item carries for the given mech
 * slot. CheckNullEquipInvenData works on pointers already in place and clears those of the wrong
 * type.
 */
#include "data/unit_save_data.h"

#include "data/game_data_manager.h"

UnitSaveData::UnitSaveData()
    : equipActiveSkillList{ActiveSkillType::gunshot, ActiveSkillType::swing}, mechColor(255, 255, 255, 255) {}

void UnitSaveData::EquipInvenData(int index) {
  EquipInvenData(index, GameDataManager::instance().gameData.GetInvenItemList());
}

// Overwrites every slot, so a part with no fitted item becomes null and nothing from an earlier
// fill is left.
void UnitSaveData::EquipInvenData(int index, const std::vector<InvenDataPtr>& items) {
  inven_head = GetEquipInvenData(PartsType::head, index, items);
  inven_body = GetEquipInvenData(PartsType::body, index, items);
  inven_arms = GetEquipInvenData(PartsType::arms, index, items);
  inven_leg = GetEquipInvenData(PartsType::leg, index, items);
  inven_backpack = GetEquipInvenData(PartsType::backpack, index, items);
  inven_weapon = GetEquipInvenData(PartsType::weapon_main, index, items);
  inven_subWeapon = GetEquipInvenData(PartsType::weapon_sub, index, items);
  inven_sword = GetEquipInvenData(PartsType::weapon_sword, index, items);
}

InvenDataPtr UnitSaveData::GetEquipInvenData(PartsType pType, int index) const {
  return GetEquipInvenData(pType, index, GameDataManager::instance().gameData.GetInvenItemList());
}

InvenDataPtr UnitSaveData::GetEquipInvenData(PartsType pType, int index, const std::vector<InvenDataPtr>& items) {
  if (index < 0 || index > 2) return nullptr;
  const auto k = static_cast<size_t>(index);
  for (const InvenDataPtr& item : items) {
    if (!item) continue;
    // Mark 1 means fitted in the item's own kind of slot, mark 2 fitted as second gun. With index
    // 1, a gun whose equipMechSlot[1] is 2 is returned for weapon_sub whatever its own partsType.
    if (pType == PartsType::weapon_sub && IsGun(item->partsType) && item->equipMechSlot[k] == 2) return item;
    if (item->partsType == pType && item->equipMechSlot[k] == 1) return item;
  }
  return nullptr;
}

namespace {

void EmptyUnless(InvenDataPtr& slot, PartsType a, PartsType b) {
  if (slot && slot->partsType != a && slot->partsType != b) slot.reset();
}

}  // namespace

void UnitSaveData::CheckNullEquipInvenData() {
  EmptyUnless(inven_head, PartsType::head, PartsType::head);
  EmptyUnless(inven_body, PartsType::body, PartsType::body);
  EmptyUnless(inven_arms, PartsType::arms, PartsType::arms);
  EmptyUnless(inven_leg, PartsType::leg, PartsType::leg);
  EmptyUnless(inven_backpack, PartsType::backpack, PartsType::backpack);
  EmptyUnless(inven_weapon, PartsType::weapon_main, PartsType::weapon_main);
  // A second gun keeps its own partsType, so weapon_main is accepted here too.
  EmptyUnless(inven_subWeapon, PartsType::weapon_main, PartsType::weapon_sub);
  EmptyUnless(inven_sword, PartsType::weapon_sword, PartsType::weapon_sword);
}
