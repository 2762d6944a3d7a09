#include "battle/battle_scene.h"
#include "units/unit.h"

void BattleScene::ShowDamageNum(Unit* unit, int damageVal) { Record(shownDamageNums, {unit, damageVal}); }

void BattleScene::ShowMessageObj(Unit* unit, const std::string& msg, engine::Color32 color) {
  Record(shownMessages, {unit, msg, color});
}

void BattleScene::ShowBanner(BattleBanner banner) { Record(shownBanners, banner); }

void BattleScene::AddDestroyUnitInfo(const std::string& nickname, const std::string& nationFlag) {
  Record(shownKills, {nickname, nationFlag});
}

void BattleScene::UpdateKillCount() {
  if (mainUnit && mainUnit->isAlive) killCountText = std::to_string(mainUnit->temp_destroyCount);
}

void BattleScene::UpdateHpInfoPoint(Unit* unit) { Record(shownHpInfoPoints, engine::Ref<Unit>(unit)); }
