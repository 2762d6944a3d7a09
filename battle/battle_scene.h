#pragma once
#include <deque>
#include <string>

#include "core/scene_base.h"
#include "data/skill_types.h"
#include "engine/math.h"
#include "engine/ref.h"

class Unit;

// The battle scene's controller; set-up and the battle loop arrive with the battle issues.
class BattleScene : public SceneBase {
 public:
  // ---- added by skills work ----
  // Displays that are not built yet record what they were asked to show.
  engine::Ref<Unit> mainUnit;  // the player's mech
  struct ShownMessage {
    engine::Ref<Unit> unit;
    std::string msg;
    engine::Color32 color;
  };
  std::deque<ShownMessage> shownMessages;
  void ShowMessageObj(Unit* unit, const std::string& msg, engine::Color32 color);
  // The button of that skill starts its recharge (GetSkillIcon(type).SetUsingSkill()).
  std::deque<ActiveSkillType> shownSkillIconsUsing;
  void SetSkillIconUsing(ActiveSkillType type);
  std::string ammoText;  // "{ammo} / {capacity}"
  void ShowMainUnitAmmo();
  int attackReloadCount = 0;  // reloads the main-gun button started
  void HackedReloadMagazine();
};
