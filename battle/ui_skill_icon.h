#pragma once
// The skill buttons of the battle HUD: the main-gun button and four skill buttons. Hold skills
// (gunshot, swing, guard) act while held through a PressedButton; the others act once per click
// and then recharge.
#include "data/active_skill.h"
#include "data/skill_types.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui_event_system.h"

class BattleScene;
class Unit;
namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

class UISkillIcon : public engine::Component {
 public:
  engine::Ref<engine::Button> mainSkillIcon;
  engine::Ref<engine::Image> coolTimeImg;
  engine::Ref<engine::Text> coolTimeText;
  engine::Ref<BattleScene> battleScene;
  bool isReloadState = false;  // the main gun is reloading
  bool isAutoTarget = false;   // the gun is held: the body turns to the best target
  bool isLock = false;
  float rechargeTimeMax = 3.f;
  float rechargeTime = 3.f;  // ready when it reaches rechargeTimeMax
  ActiveSkillType skillType = ActiveSkillType::gunshot;
  ActiveSkill currentActiveSkill;
  bool hasActiveSkill = false;

  void SetCurrentActiveSkill(const ActiveSkill* skill);
  void SkillPressedAction(bool isPressed);
  void SkillUseAction();
  void ReloadMagagine();
  void SetUsingSkill();
  void SetSkillIconLock(bool value);
  // Every 0.1 s while the gun is held: the body turns to the best target.
  engine::Routine AutoTargetCheck();

  void OnEnable() override;
  void Update() override;

 private:
  BattleScene* Scene();
  Unit* MainUnit();
  void SetClickable(bool value);
  bool m_enabledOnce = false;
};

// Press-and-hold: drives its skill button every frame while held.
class PressedButton : public engine::Component, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
 public:
  bool isPressed = false;
  engine::Ref<UISkillIcon> mainSkillIcon;

  void OnPointerDown(const engine::PointerEventData& eventData) override;
  void OnPointerUp(const engine::PointerEventData& eventData) override;
  void Update() override;
};

// A small skill icon (the lobby's skill panel).
class UISkillShortCut : public engine::Component {
 public:
  engine::Ref<engine::Image> skillIcon;
  void SetSkillShortCut(ActiveSkillType type);
};
