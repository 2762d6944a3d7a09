#include "battle/ui_skill_icon.h"

#include "battle/battle_scene.h"
#include "engine/type_registry.h"
#include "engine/ui.h"

ENGINE_REGISTER_COMPONENT(UISkillIcon) {
  t.Field("mainSkillIcon", &UISkillIcon::mainSkillIcon)
      .Field("coolTimeImg", &UISkillIcon::coolTimeImg)
      .Field("coolTimeText", &UISkillIcon::coolTimeText)
      .Field("battleScene", &UISkillIcon::battleScene)
      .Field("isLock", &UISkillIcon::isLock)
      .Field("rechargeTimeMax", &UISkillIcon::rechargeTimeMax)
      .Field("rechargeTime", &UISkillIcon::rechargeTime)
      .Field("skillType", &UISkillIcon::skillType);
}

ENGINE_REGISTER_COMPONENT(PressedButton) { t.Field("mainSkillIcon", &PressedButton::mainSkillIcon); }

ENGINE_REGISTER_COMPONENT(UISkillShortCut) { t.Field("skillIcon", &UISkillShortCut::skillIcon); }
