#include "battle/battle_scene.h"

#include "engine/type_registry.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(BattleScene) { t.Base<SceneBase>(); }

// ---- added by skills work ----

void BattleScene::ShowMessageObj(Unit* unit, const std::string& msg, engine::Color32 color) {
  shownMessages.push_back({engine::Ref<Unit>(unit), msg, color});
}

void BattleScene::SetSkillIconUsing(ActiveSkillType type) { shownSkillIconsUsing.push_back(type); }

void BattleScene::ShowMainUnitAmmo() {
  if (mainUnit)
    ammoText = std::to_string(mainUnit->ammoCount) + " / " + std::to_string(mainUnit->GetMagazineCapacity());
}

// The magazine empties and the main-gun button reloads it from nothing.
void BattleScene::HackedReloadMagazine() {
  if (!mainUnit) return;
  mainUnit->ammoCount = 0;
  ++attackReloadCount;
}
