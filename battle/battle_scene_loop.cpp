#include <fmt/format.h>

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "engine/object.h"
#include "engine/random.h"
#include "field/effect_item.h"
#include "field/energy_orb.h"
#include "units/unit.h"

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

// The live ranking: being written.
void BattleScene::ReloadRankingList() {}
