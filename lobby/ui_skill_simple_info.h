#pragma once
// One skill row of the ranking detail: icon, name, level and experience towards the next level.
#include <vector>

#include "engine/ref.h"
#include "engine/ui.h"

class ActiveSkill;
class PassiveSkill;

class UISkillSimpleInfo : public engine::Component {
 public:
  bool isActiveSkill = true;
  std::vector<engine::Ref<engine::Image>> skillIcon;  // 0: the active skill's icon, 1: the passive mark
  engine::Ref<engine::Image> expGauge;
  engine::Ref<engine::Text> skillName, expValue;

  void UpdateActiveSkillInfo(const ActiveSkill* info);
  void UpdatePassiveSkillInfo(const PassiveSkill* info);

 private:
  void ShowIcon(int index);
  void ShowLevel(int level, int exp);
};
