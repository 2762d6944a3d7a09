#include <fmt/format.h>

#include "battle/battle_scene.h"
#include "core/sound_manager.h"
#include "units/unit.h"

void BattleScene::ShowMainUnitAmmo() {
  if (mainUnit) ammoText = fmt::format("{} / {}", mainUnit->ammoCount, mainUnit->GetMagazineCapacity());
}

void BattleScene::SetSkillIconUsing(ActiveSkillType type) { Record(shownSkillIconsUsing, type); }

void BattleScene::ReloadMagagine() {
  ++attackReloadCount;
  if (m_reloadRoutine) StopRoutine(m_reloadRoutine);
  m_isReloading = true;
  m_reloadRoutine = StartRoutine(AttackReload());
}

bool BattleScene::isAttackReloading() const { return m_isReloading; }

engine::Routine BattleScene::AttackReload() {
  co_await engine::WaitForSeconds(attackReloadTime);
  m_isReloading = false;
  m_reloadRoutine = {};
  if (!mainUnit) co_return;
  mainUnit->ammoCount = mainUnit->GetMagazineCapacity();
  ShowMainUnitAmmo();
  SoundManager::instance()->PlayEffect("se_reload");
}

void BattleScene::HackedReloadMagazine() {
  if (!mainUnit) return;
  mainUnit->ammoCount = 0;
  ReloadMagagine();
  SoundManager::instance()->PlayEffect("se_reload");
}
