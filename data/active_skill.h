#pragma once
// An active skill's definition (the catalogue entry) and, on a mech in battle, its state.
#include <string>
#include <vector>

#include "data/skill_types.h"

class ActiveSkill {
 public:
  ActiveSkill() = default;  // empty record
  explicit ActiveSkill(ActiveSkillType type);

  // Power at the skill's own level; 0 at level 0 or above the table.
  float GetSkillPower() const;
  // Localized format text with {0} for the power; empty for types outside the table.
  static std::string GetSkillPowerExplain(ActiveSkillType type);

  ActiveSkillType skillIndex = ActiveSkillType::none;
  int level = 0;
  int maxLevel = 0;
  int curExp = 0;
  int maxExp = 100;
  float rechargeTime = 0.f;       // seconds; 0 = no recharge
  bool isUseAble = true;          // cleared by the AI while the skill recharges
  std::vector<float> skillPower;  // power at level 1..maxLevel
};
