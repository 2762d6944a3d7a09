#pragma once
// Mechs of other players come from their snapshots, which this game did not write: before one is
// built for a battle, every slot must name an item of the item table whose model exists.
#include <string>

#include "data/unit_save_data.h"

namespace engine {
class SceneObject;
}
class Unit;

struct ArenaMechRepair {
  std::string changes;  // what was changed, "; "-separated; empty when the mech was sound
  bool usable = true;   // false: a part or the main gun cannot be given a model at all
};

// Repairs `mech` in place: an item whose model loads is kept; an item of the table whose
// snapshot names the wrong model becomes the table's item of that id at the same level; an item
// not in the table, and an empty head, body, arms, leg or main gun slot, becomes the starting item
// of that slot at the pilot's level; a backpack or second gun or shield that cannot be shown is
// taken off. Run CheckNullEquipInvenData first so that every slot holds an item of its kind.
ArenaMechRepair RepairArenaMech(UnitSaveData& mech, int pilotLevel);

// Whether the built unit shows every armour part and holds its main gun.
bool IsArenaMechComplete(const Unit& unit);
