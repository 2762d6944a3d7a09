#pragma once
// One saved mech assembly: the item in each of the eight slots, the active skills it takes into
// battle and its paint colour.
#include <memory>
#include <vector>

#include "data/inven_data.h"
#include "data/skill_types.h"
#include "engine/math.h"

class UnitSaveData {
 public:
  // The basic attack and up to four more.
  static constexpr size_t kMaxEquipActiveSkills = 5;

  // Empty slots, gunshot and swing equipped, white paint.
  UnitSaveData();

  // Points every slot at the player's inventory entry that mech slot `index` (0..2) has fitted.
  void EquipInvenData(int index);
  void EquipInvenData(int index, const std::vector<InvenDataPtr>& items);
  // The first item fitted to mech slot `index` for `pType`: a gun fitted as second gun counts for
  // weapon_sub. None when nothing is fitted.
  InvenDataPtr GetEquipInvenData(PartsType pType, int index) const;
  static InvenDataPtr GetEquipInvenData(PartsType pType, int index, const std::vector<InvenDataPtr>& items);
  // Empties every slot whose item does not fit it, including the partsType-none items that stand
  // for empty slots in records from outside.
  void CheckNullEquipInvenData();

  InvenDataPtr inven_head;
  InvenDataPtr inven_body;
  InvenDataPtr inven_arms;
  InvenDataPtr inven_leg;
  InvenDataPtr inven_backpack;
  InvenDataPtr inven_weapon;
  InvenDataPtr inven_subWeapon;
  InvenDataPtr inven_sword;
  std::vector<ActiveSkillType> equipActiveSkillList;
  engine::Color32 mechColor;
};

// A mech slot is shared by the unit built from it, so lobby changes land in the saved data.
using UnitSaveDataPtr = std::shared_ptr<UnitSaveData>;
