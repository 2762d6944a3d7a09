#pragma once
// One passive skill card of the skill panel. Passive skills have no equip state: every learned one
// works in battle.
#include "data/skill_info.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace engine {
class Image;
class Text;
class UIPlayEffect;
}  // namespace engine

class UIPassiveSkill : public engine::Component {
 public:
  SkillInfoPtr currentSkillInfo;
  engine::Ref<engine::Image> expGuage;
  engine::Ref<engine::Text> lvText;
  engine::Ref<engine::Text> expValue;
  engine::Ref<engine::Text> skillName;
  engine::Ref<engine::Text> skillExplain;
  engine::Ref<engine::Text> equipBonus;
  engine::Ref<engine::SceneObject> lockObj;

  void UpdateSkillInfo(const SkillInfoPtr& info);
  void ChangeLocalString();
};
