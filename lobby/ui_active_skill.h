#pragma once
// One active skill card of the skill panel: icon, level, experience, recharge, power and the
// button that equips or releases the skill for the mech set on the turntable.
#include "data/skill_info.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace engine {
class Button;
class Image;
class Text;
class UIPlayEffect;
}  // namespace engine
class UIPanelSkill;

enum class SkillEquipState : int { useable = 0, equiped = 1, locked = 2 };

class UIActiveSkill : public engine::Component {
 public:
  engine::Ref<UIPanelSkill> uiPanelSkill;
  SkillInfoPtr currentSkillInfo;  // the game data's entry
  SkillEquipState equipState = SkillEquipState::locked;
  engine::Ref<engine::Image> skillIcon;
  engine::Ref<engine::Image> expGuage;
  engine::Ref<engine::Text> lvText;
  engine::Ref<engine::Text> expValue;
  engine::Ref<engine::Text> skillName;
  engine::Ref<engine::Text> rechargeTime;
  engine::Ref<engine::Text> skillExplain;
  engine::Ref<engine::Text> equipBonus;
  engine::Ref<engine::Text> equipText;
  engine::Ref<engine::Text> releaseText;
  engine::Ref<engine::Text> equipSlotIndex;
  engine::Ref<engine::Text> lockText;
  engine::Ref<engine::Button> button;
  engine::Ref<engine::SceneObject> selectObj;
  engine::Ref<engine::SceneObject> lockObj;
  engine::Ref<engine::UIPlayEffect> aniEffect;

  // Shows the entry, first turning its stored experience into levels (which changes the entry).
  void UpdateSkillInfo(const SkillInfoPtr& info);
  void UpdateEquipState();
  void EquipAction();
  void SetEquipSlotIndex(int index);
  void PlayAniEffect();
  void ChangeLocalString();

  int skillType() const { return currentSkillInfo ? currentSkillInfo->skillIndex : 0; }
  bool isBasicAttack() const { return skillType() == static_cast<int>(ActiveSkillType::gunshot); }

  void Start() override;
};
