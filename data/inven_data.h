#pragma once
// One owned part or weapon: an item-table row, an upgrade level, its base stats (the row plus the
// random bonuses drawn when it was obtained) and the bonus its level gives.
#include <array>
#include <memory>
#include <string>

#include "data/item_types.h"
#include "data/param_data.h"

class InvenData {
 public:
  // The highest level an item reaches: the lobby refuses upgrades from here on.
  static constexpr int kMaxLevel = 100;

  InvenData() = default;           // empty item, filled by the record readers
  explicit InvenData(int itemID);  // level 1, values from the item table

  // Copies the row's values; an id without a row leaves the item empty.
  void LoadItemParamTemplate();
  // Draws the random bonuses of a newly obtained item.
  void GeneratorRandomParam();
  // Raises the level and recomputes the level bonus.
  void UpgradeProcess(int addLevel);
  int GetUpgradeCost() const;
  int GetSellPrice() const;
  // index is a mech slot 0..2; value 0 = taken off, 1 = fitted, 2 = fitted as second gun.
  void SetEquipItemState(int index, int value);
  // An equipped item cannot be sold.
  bool GetEquipState() const;

  bool operator==(const InvenData&) const = default;

  bool isEquipItem = false;
  std::array<int, 3> equipMechSlot{};
  bool isDualShotAble = false;
  bool isNewGetItem = false;
  int itemID = 0;
  int level = 0;
  PartsType partsType = PartsType::none;
  ParamData paramData;
  ParamData addParamData;
  std::string name;
  std::string iconFileName;
  std::array<std::string, 2> renderFileName;
};

// Items are shared: a mech slot holds the same object as the inventory list.
using InvenDataPtr = std::shared_ptr<InvenData>;
