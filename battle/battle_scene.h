#pragma once
#include <string>
#include <vector>

#include "core/scene_base.h"
#include "data/skill_types.h"
#include "engine/math.h"
#include "engine/ref.h"

class Unit;
class UISkillIcon;

// The battle scene's controller; set-up and the battle loop arrive with the battle issues.
class BattleScene : public SceneBase {
 public:
  // ---- added by skills work ----
  // Displays that are not built yet record what they were asked to show.
  struct ShownMessage {
    engine::Ref<Unit> unit;
    std::string msg;
    engine::Color32 color;
  };
  std::vector<ShownMessage> shownMessages;
  void ShowMessageObj(Unit* unit, const std::string& msg, engine::Color32 color);

  engine::Ref<UISkillIcon> skillIconList[4];
  // The first skill button of that type, or none.
  UISkillIcon* GetSkillIcon(ActiveSkillType skillType);

  int showMainUnitAmmoCount = 0;
  void ShowMainUnitAmmo();
  int hackedReloadCount = 0;
  void HackedReloadMagazine();
};
