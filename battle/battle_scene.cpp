#include "battle/battle_scene.h"

#include "battle/ui_skill_icon.h"
#include "engine/type_registry.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(BattleScene) { t.Base<SceneBase>(); }

// ---- added by skills work ----

void BattleScene::ShowMessageObj(Unit* unit, const std::string& msg, engine::Color32 color) {
  shownMessages.push_back({engine::Ref<Unit>(unit), msg, color});
}

UISkillIcon* BattleScene::GetSkillIcon(ActiveSkillType skillType) {
  for (auto& icon : skillIconList)
    if (icon && icon->skillType == skillType) return icon.get();
  return nullptr;
}

void BattleScene::ShowMainUnitAmmo() { ++showMainUnitAmmoCount; }
void BattleScene::HackedReloadMagazine() { ++hackedReloadCount; }
