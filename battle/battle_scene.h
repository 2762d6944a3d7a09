#pragma once
// The battle scene's controller. This holds what the units and field objects read and call during a
// fight; the scene's set-up, its loop and the HUD arrive with the battle-scene work. Until the HUD
// displays exist, each display call is recorded in the `shown...` lists below (the newest last, at
// most kMaxShown kept), which is also what tests read.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/scene_base.h"
#include "data/battle_type.h"
#include "data/skill_types.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {
class SceneObject;
class Transform;
}
class Unit;

// The HUD's flashes and banners.
enum class BattleBanner : int32_t { hit = 0, dmg = 1, combo = 2, victory = 3, destroyed = 4 };

class BattleScene : public SceneBase {
 public:
  // ---- mode and units ----
  BattleType currentBattleType = BattleType::ranking;
  engine::Ref<Unit> mainUnit;   // the player's mech
  engine::Ref<Unit> focusUnit;  // what the camera follows: the player, or the player's destroyer
  std::vector<engine::Ref<Unit>> enemyUnitList;  // the arena players' mechs
  std::vector<engine::Ref<Unit>> unitBotList;
  engine::Ref<Unit> coreUnit;                 // the defense core, a bot
  engine::Ref<engine::SceneObject> core_start;  // where the core stands; the attackers walk to it
  std::vector<engine::Ref<engine::SceneObject>> orbsList, itemBoxList, effcetItemList;
  std::deque<std::string> retireNicknameList;  // destroyed arena mechs waiting to come back

  // ---- flags ----
  bool isReadyForBattle = false;  // the player may aim, fire and use skills
  bool isStopBattle = false;
  bool isEndDefense = false;
  int battleWave = 1;

  // Seconds the main-gun button takes to reload an empty magazine.
  float attackReloadTime = 3.f;

  // ---- displays ----
  // A floating number over the unit: damage taken, 0 for a blocked hit, negative for a repair.
  void ShowDamageNum(Unit* unit, int damageVal);
  void ShowMessageObj(Unit* unit, const std::string& msg, engine::Color32 color);
  // banner_hit, banner_dmg and banner_combo.
  void ShowBanner(BattleBanner banner);
  // Only while the battle is fought: it ends with the player's victory.
  void ShowVictoryBanner();
  void ShowDestroyedBanner();
  void DefenseGameEndProcess();
  // The kill feed (destroyUnitInfo.AddShow).
  void AddDestroyUnitInfo(const std::string& nickname, const std::string& nationFlag);
  void UpdateKillCount();
  // The points on a unit's HP plate (UIHpInfo.UpdatePoint) after its energy points changed.
  void UpdateHpInfoPoint(Unit* unit);
  void ShowMainUnitAmmo();

  // ---- skill buttons ----
  // The button of that skill starts its recharge (GetSkillIcon(type).SetUsingSkill()).
  void SetSkillIconUsing(ActiveSkillType type);
  // The main-gun button reloads: after attackReloadTime the player's magazine is full again.
  // A second call restarts the wait.
  void ReloadMagagine();
  void HackedReloadMagazine();
  bool isAttackReloading() const { return m_isReloading; }

  // ---- field ----
  void AddNewEnergyBall(engine::Vector3 pos, int point);
  void RandomGenInstanceItemBox(engine::Transform* form);

  // ---- what the displays were asked to show ----
  static constexpr size_t kMaxShown = 512;
  struct ShownDamageNum {
    engine::Ref<Unit> unit;
    int damageVal = 0;
  };
  struct ShownMessage {
    engine::Ref<Unit> unit;
    std::string msg;
    engine::Color32 color;
  };
  struct ShownKill {
    std::string nickname, nationFlag;
  };
  struct EnergyBallDrop {
    engine::Vector3 pos;
    int point = 0;
  };
  std::deque<ShownDamageNum> shownDamageNums;
  std::deque<ShownMessage> shownMessages;
  std::deque<BattleBanner> shownBanners;
  std::deque<ShownKill> shownKills;
  std::deque<engine::Ref<Unit>> shownHpInfoPoints;
  std::deque<ActiveSkillType> shownSkillIconsUsing;
  std::deque<EnergyBallDrop> energyBallDrops;
  std::deque<engine::Vector3> itemBoxDrops;
  std::string ammoText;       // "{ammo} / {capacity}"
  std::string killCountText;  // the player's kills
  int attackReloadCount = 0;  // reloads the main-gun button started

 private:
  engine::Routine AttackReload();
  engine::RoutineHandle m_reloadRoutine;
  bool m_isReloading = false;
};
