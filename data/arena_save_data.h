#pragma once
// A player's mech as the arena server keeps it: the pilot level, the mech with full item records
// in its slots, and the pilot's skill entries.
#include <vector>

#include "data/skill_info.h"
#include "data/unit_save_data.h"

struct ArenaSaveData {
  int level = 1;
  UnitSaveDataPtr mainUnitData = std::make_shared<UnitSaveData>();
  std::vector<SkillInfoPtr> activeSkillList;
  std::vector<SkillInfoPtr> passiveSkillList;
};
