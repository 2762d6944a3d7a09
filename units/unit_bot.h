#pragma once
// A single pre-built model fighting as a unit: the ranking battles' roaming fighter bots, the
// defense battles' attackers and core, and the tutorial dummy. Bots come from the object pool and go
// back to it when destroyed.
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/item_types.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "units/unit.h"

namespace engine {
class Animator;
}

enum class UnitBotType : int32_t {
  ranking_enemy = 0,
  defense_valcan = 1,
  defense_plasma = 2,
  defense_rocket = 3,
  defense_beam = 4,
  defense_bomb = 5,
  defense_core = 6,
};

class UnitBot : public Unit {
 public:
  // Fixed hit points of a kind at level 1.
  static int64_t BaseHP(UnitBotType type);

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  bool OnAnimationEvent(std::string_view name, int value) override;

  void SetBattleScene(BattleScene* scene) override;
  int64_t GetBulletAtt(bool isMainWeapon, bool isBullet) override;
  int64_t GetRocketAtt() override;
  int64_t GetAirBeamDmg() override;
  int64_t GetPlasmaAtt() override;
  void SetAnimation(AniType type) override;
  void SetDamage(int64_t dmg, DamageType dType, engine::Transform* form, Unit* suspectUnit) override;
  using Unit::RemoveBuffState;
  void RemoveBuffState(Buff* buff) override;
  void SetActivateAIControl(bool isActive) override;

  void ResetBot();
  // Adds 54 hit points per level above 1 and heals fully.
  void SetBotLevel(int _level);
  // The battle's focused unit when it is closer than checkDist (squared), whatever its team.
  Unit* GetNearFocusUnit(float checkDist);
  void BreakingUnit();
  // The shooting animation's event: fires from muzzle `index`.
  void Shot(int index);

  engine::Routine OneSecendUpdate();
  engine::Routine CheckAttackTarget();
  engine::Routine MuzzleShowing(engine::Ref<engine::SceneObject> obj);
  engine::Routine ShotGunRelease(int count, int index);

  UnitBotType botType = UnitBotType::ranking_enemy;
  ShotType botWeaponType = ShotType::valcan;
  engine::Ref<engine::Animator> ani;
  std::vector<engine::Ref<engine::SceneObject>> muzzles = std::vector<engine::Ref<engine::SceneObject>>(2);
  std::vector<engine::Ref<engine::SceneObject>> releasePos = std::vector<engine::Ref<engine::SceneObject>>(2);
  bool isAttackAble = false;

 private:
  bool IsAttacker() const;
  void Crash(Unit* core);
  engine::SceneObject* Muzzle(int index) const;
};
