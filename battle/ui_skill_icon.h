#pragma once
// A skill button of the battle controls. Only what the units need so far: its skill type and its
// recharge; the button's display and input come with the battle controls.
#include "data/skill_types.h"
#include "engine/object.h"

class UISkillIcon : public engine::Component {
 public:
  ActiveSkillType skillType = ActiveSkillType::none;
  float rechargeTimeMax = 3.f;
  float rechargeTime = 3.f;

  bool IsReady() const { return rechargeTime >= rechargeTimeMax; }
  // The skill was used (or taken away by hacking): the button recharges from 0.
  void SetUsingSkill() { rechargeTime = 0.f; }
};
