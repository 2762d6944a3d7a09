#include "battle/battle_scene.h"

#include <fmt/format.h>

#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/type_registry.h"
#include "field/effect_item.h"
#include "field/energy_orb.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(BattleScene) {
  t.Base<SceneBase>();
  t.Field("currentBattleType", &BattleScene::currentBattleType).Field("attackReloadTime", &BattleScene::attackReloadTime);
}

namespace {

template <typename T>
void Record(std::deque<T>& list, T entry) {
  list.push_back(std::move(entry));
  if (list.size() > BattleScene::kMaxShown) list.pop_front();
}

}  // namespace

void BattleScene::ShowDamageNum(Unit* unit, int damageVal) { Record(shownDamageNums, {unit, damageVal}); }

void BattleScene::ShowMessageObj(Unit* unit, const std::string& msg, engine::Color32 color) {
  Record(shownMessages, {unit, msg, color});
}

void BattleScene::ShowBanner(BattleBanner banner) { Record(shownBanners, banner); }

void BattleScene::ShowVictoryBanner() {
  if (!isReadyForBattle) return;
  isReadyForBattle = false;
  Record(shownBanners, BattleBanner::victory);
}

void BattleScene::ShowDestroyedBanner() {
  isReadyForBattle = false;
  Record(shownBanners, BattleBanner::destroyed);
  SoundManager::instance()->PlayEffect("se_destroyed");
}

void BattleScene::DefenseGameEndProcess() {
  isReadyForBattle = false;
  isEndDefense = true;
  GameDataManager::instance().gameData.SetBestWave(battleWave);
  ShowDestroyedBanner();
}

void BattleScene::AddDestroyUnitInfo(const std::string& nickname, const std::string& nationFlag) {
  Record(shownKills, {nickname, nationFlag});
}

void BattleScene::UpdateKillCount() {
  if (mainUnit && mainUnit->isAlive) killCountText = std::to_string(mainUnit->temp_destroyCount);
}

void BattleScene::UpdateHpInfoPoint(Unit* unit) { Record(shownHpInfoPoints, engine::Ref<Unit>(unit)); }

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

void BattleScene::AddNewEnergyBall(engine::Vector3 pos, int point) {
  Record(energyBallDrops, {pos, point});
  engine::SceneObject* obj = ObjectPoolManager::instance()->GetObject("Prefabs/EnergyOrb", false);
  EnergyOrb* orb = obj ? obj->GetComponent<EnergyOrb>() : nullptr;
  if (!orb) return;
  obj->transform().setPosition(pos);
  orb->battleScene = this;
  orb->point = point;
  obj->SetActive(true);
  orbsList.emplace_back(obj);
}

void BattleScene::RandomGenInstanceItemBox(engine::Transform* form) {
  if (!form) return;
  Record(itemBoxDrops, form->position());
  const int r = engine::Random::Range(1, 500);
  const char* kind = r < 20 ? "shield" : r < 100 ? "power" : r < 200 ? "infinity" : "repair";
  engine::SceneObject* obj = ObjectPoolManager::instance()->GetObject(fmt::format("Prefabs/instance_{}", kind), false);
  EffectItem* item = obj ? obj->GetComponent<EffectItem>() : nullptr;
  if (!item) return;
  obj->transform().setPosition(form->position());
  item->battleScene = this;
  obj->SetActive(true);
  effcetItemList.emplace_back(obj);
}
