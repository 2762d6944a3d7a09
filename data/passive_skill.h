#pragma once
// A passive skill's definition: a permanent change to a mech's values, chosen by level.
#include <string>
#include <vector>

#include "data/skill_types.h"

class PassiveSkill {
 public:
  PassiveSkill() = default;  // empty record
  explicit PassiveSkill(PassiveSkillType type);

  // Power at the skill's own level; 0 at level 0 or above the table.
  float GetSkillPower() const;
  // Localized format text with {0} for the power; empty for types outside the table.
  static std::string GetSkillPowerExplain(PassiveSkillType type);

  PassiveSkillType skillIndex = PassiveSkillType::none;
  int level = 0;
  int maxLevel = 0;
  int curExp = 0;
  int maxExp = 100;
  std::vector<float> skillPower;  // power at level 1..maxLevel
};
