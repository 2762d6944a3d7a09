/*
 * Runs a bot's whole life, from pool hand-out to destruction. Update picks one behaviour per frame
 * from botType, and in the gun branches it only turns the bot and sets animation flags. The shots
 * follow when the shooting animation raises its event, which OnAnimationEvent passes to Shot. Beam
 * bots work differently: CheckAttackTarget picks the target and deals the damage on a timer, while
 * Update aims the beam and tells it through isAttackAble whether the line is clear. Update and
 * SetDamage do nothing until SetBattleScene has supplied a scene, and destruction ends in
 * BreakingUnit, which deactivates the object.
 */
#include "units/unit_bot.h"

#include <algorithm>
#include <cmath>

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "engine/animation.h"
#include "engine/navigation.h"
#include "engine/random.h"
#include "engine/type_registry.h"
#include "field/impact_marks.h"
#include "field/bullet_obj.h"
#include "field/missile_obj.h"

using engine::Vector3;

ENGINE_REGISTER_COMPONENT(UnitBot) {
  t.Base<Unit>();
  t.Field("botType", &UnitBot::botType).Field("botWeaponType", &UnitBot::botWeaponType);
  t.Field("ani", &UnitBot::ani).Field("muzzles", &UnitBot::muzzles).Field("releasePos", &UnitBot::releasePos);
}

namespace {

constexpr float kWanderRadius = 35.f;
// Compared with a squared distance, so 60 means about 7.7 units.
constexpr float kFocusRange = 60.f;      // squared
// The gun and beam ranges are plain distances used as search radii, so they must not be squared
// like the two limits around them.
constexpr float kGunRange = 30.f;
constexpr float kBeamRange = 12.f;
// The square root of 8 gives a reach of about 2.8 units.
constexpr float kCrashDistance = 8.f;    // squared, to the core
constexpr int kBotAmmo = 500;

// Linear growth up to a cap. With 4 per level, base 30 and cap 500, level 10 gives 70, level 117
// gives 498, and from level 118 the cap holds.
int64_t LevelAtt(int level, int64_t per, int64_t base, int64_t cap) {
  return std::min<int64_t>(per * level + base, cap);
}

// Places a pooled shot at the muzzle point, aimed 10 units ahead of the bot along the muzzle's yaw.
void AimShot(engine::SceneObject* shot, const engine::Transform& bot, const engine::Transform& muzzle, float spread) {
  shot->transform().setPosition(muzzle.position());
  // 90 minus the yaw turns a heading into the angle this helper expects: yaw 0 becomes 90 and yaw
  // 90 becomes 0. The spread is added in the same degrees.
  const Vector3 target = Unit::GetDegreesDistVector3(bot.position(), 90.f - muzzle.eulerAngles().y + spread, 10.f);
  const Vector3 dir = target - muzzle.position();
  // A zero direction has no rotation, so in that case the shot keeps the one it had.
  if (dir.sqrMagnitude() > 0.f) shot->transform().setRotation(engine::Quaternion::LookRotation(dir));
}

}  // namespace

int64_t UnitBot::BaseHP(UnitBotType type) {
  switch (type) {
    case UnitBotType::ranking_enemy: return 800;
    case UnitBotType::defense_valcan:
    case UnitBotType::defense_plasma:
    case UnitBotType::defense_rocket:
    case UnitBotType::defense_beam: return 120;
    case UnitBotType::defense_bomb: return 80;
    case UnitBotType::defense_core: return 10000;
  }
  // Reached only by a value that matches no enumerator, since each named kind has its case above.
  return 100;
}

bool UnitBot::IsAttacker() const {
  // Relies on the enumerators' order: the five attackers are 1 to 5, with ranking_enemy below and
  // defense_core above. A new kind placed inside that span would count as an attacker.
  return botType >= UnitBotType::defense_valcan && botType <= UnitBotType::defense_bomb;
}

// Gives null both for an index out of range and for an empty slot, so callers need a single test.
engine::SceneObject* UnitBot::Muzzle(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= muzzles.size()) return nullptr;
  return muzzles[static_cast<size_t>(index)].get();
}

// ---------------------------------------------------------------- life cycle

void UnitBot::Awake() {
  // Not the mech's defaults: a bot only takes its agent and its model's animator.
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  // An animator that is already assigned wins, then one on this object, then the first among the
  // children. ResetBot depends on finding one.
  if (!ani) {
    ani = GetComponent<engine::Animator>();
    if (!ani) {
      auto found = gameObject()->GetComponentsInChildren<engine::Animator>();
      if (!found.empty()) ani = found.front();
    }
  }
}

void UnitBot::OnEnable() {
  // The core is brought to life here without the animator, ammo or routines that ResetBot deals
  // with.
  if (botType == UnitBotType::defense_core) {
    isAIControl = true;
    isAlive = true;
    curHP = maxHP = BaseHP(botType);
    return;
  }
  ResetBot();
}

void UnitBot::ResetBot() {
  engine::Animator* a = ani.get();
  // Without an animator nothing below runs, so hit points, ammo and isAlive stay as they were.
  if (!a) return;
  // Keeps IsPlayerUnit false for a bot, unless the scene names it as its main unit.
  isAIControl = true;
  // Drops what SetBotLevel added in an earlier life, so a level has to be set after the reset, not
  // before it.
  curHP = maxHP = BaseHP(botType);
  ammoCount = kBotAmmo;
  paramData.magazineCapacity = kBotAmmo;
  level = 1;
  a->Play("Start");
  // Must come before the routines start, because CheckAttackTarget loops only while the bot is
  // alive.
  isAlive = true;
  // A bot destroyed during a muzzle flash goes back to the pool with the flash still on, since its
  // routine ends before switching it off.
  for (int i = 0; i < 2; ++i)
    if (engine::SceneObject* m = Muzzle(i)) m->SetActive(false);
  StartRoutine(OneSecendUpdate());
  if (botWeaponType == ShotType::airBeam) StartRoutine(CheckAttackTarget());
}

void UnitBot::SetBattleScene(BattleScene* scene) {
  if (engine::NavMeshAgent* a = agent.get()) {
    // Undoes BreakingUnit, which disables the agent and drops its offset to 0 before the bot
    // returns to the pool.
    a->setEnabled(true);
    a->baseOffset = 1.5f;
  }
  battleScene = scene;
  // Reset again after the hand-out's own reset: the per-second and beam routines run twice.
  ResetBot();
}

void UnitBot::SetBotLevel(int _level) {
  level = _level;
  // Level 1 adds nothing and level 5 adds 216, so an attacker with 120 points gets 336. The bonus
  // goes on top of the current maximum, so call this once per reset.
  maxHP += 54 * static_cast<int64_t>(_level) - 54;
  curHP = maxHP;
}

// ---------------------------------------------------------------- attack values

int64_t UnitBot::GetBulletAtt(bool, bool) { return LevelAtt(level, 4, 30, 500); }
int64_t UnitBot::GetPlasmaAtt() { return LevelAtt(level, 4, 30, 500); }
int64_t UnitBot::GetAirBeamDmg() { return LevelAtt(level, 4, 30, 500); }
// Rockets start at 57 on level 1 and reach their cap of 1200 at level 165.
int64_t UnitBot::GetRocketAtt() { return LevelAtt(level, 7, 50, 1200); }

// ---------------------------------------------------------------- behaviour

Unit* UnitBot::GetNearFocusUnit(float checkDist) {
  BattleScene* scene = battleScene.get();
  Unit* focus = scene ? scene->focusUnit.get() : nullptr;
  if (!focus) return nullptr;
  return (focus->transform().position() - transform().position()).sqrMagnitude() < checkDist ? focus : nullptr;
}

void UnitBot::Update() {
  BattleScene* scene = battleScene.get();
  if (!isAlive || !scene) return;
  engine::Animator* a = ani.get();
  Unit* core = scene->coreUnit.get();
  // Tests that the core is alive, so bots do not crash into one that has already fallen.
  auto coreInReach = [&] {
    return core && core->isAlive && (core->transform().position() - transform().position()).sqrMagnitude() <= kCrashDistance;
  };

  switch (botType) {
    case UnitBotType::ranking_enemy: {
      // The fighter stands by until SetActivateAIControl(true) puts it in this state.
      if (ai_state != AI_state::seachingTarget) return;
      engine::NavMeshAgent* ag = agent.get();
      // Picks the next wander point just before arriving, so the bot roams on even while the
      // battle is not yet ready.
      if (ag && ag->remainingDistance() < 1.f) ag->SetDestination(GetRandomVector(transform().position(), kWanderRadius));
      if (scene->isReadyForBattle) {
        Unit* target = GetNearFocusUnit(kFocusRange);
        targetUnit = target;
        if (target) {
          transform().LookAt(target->transform().position());
          SetAnimation(AniType::gunshot);
        } else if (a) {
          a->SetBool("act_gunshot", false);
        }
      }
      // The animator gets the share of full speed: 3 units per second at an agent speed of 6 gives
      // 0.5. With a target it gets 0, and the test on speed prevents a division by zero.
      if (ag && a) a->SetFloat("speed", targetUnit || ag->speed <= 0.f ? 0.f : ag->velocity().magnitude() / ag->speed);
      return;
    }
    case UnitBotType::defense_valcan:
    case UnitBotType::defense_plasma:
    case UnitBotType::defense_rocket:
    case UnitBotType::defense_beam: {
      if (!scene->isReadyForBattle) return;
      if (coreInReach()) {
        // Crash deactivates this object, so nothing more may be done with the bot this frame.
        Crash(core);
        return;
      }
      if (botWeaponType == ShotType::airBeam) {
        // Lowered every frame and raised again only when the line to the target is clear.
        // CheckAttackTarget reads it before dealing damage.
        isAttackAble = false;
        engine::SceneObject* beam = Muzzle(0);
        Unit* target = targetUnit.get();
        engine::NavMeshHit hit;
        // The raycast returns true when something blocks the path over the navigation surface, so
        // a clear line is its negation.
        if (target && target->isAlive && !engine::NavMesh::Raycast(transform().position(), target->transform().position(), &hit, 1)) {
          transform().LookAt(target->transform().position());
          if (beam) {
            beam->SetActive(true);
            beam->transform().setPosition(transform().position());
            beam->transform().LookAt(target->transform().position());
          }
          isAttackAble = true;
        }
        // Switches the beam off as soon as the target is lost, dead or hidden.
        if (beam) beam->SetActive(isAttackAble);
        return;
      }
      Unit* target = GetBestNearTargetOne(this, &transform(), kGunRange);
      targetUnit = target;
      if (target && core && target != core) {  // the attackers never shoot at the core
        transform().LookAt(target->transform().position());
        SetAnimation(AniType::gunshot);
      } else if (a) {
        a->SetBool("act_gunshot", false);
      }
      return;
    }
    case UnitBotType::defense_bomb:
      // The bomb has no weapon branch: its only attack is the crash itself.
      if (scene->isReadyForBattle && coreInReach()) Crash(core);
      return;
    case UnitBotType::defense_core: return;
  }
}

// A bot with 45 points left deals 45, so shooting it on its way in weakens the blow.
void UnitBot::Crash(Unit* core) {
  // The bot's remaining hit points, in full: no defence and no kill credit.
  core->SetDamage(curHP, DamageType::explosion, &transform(), nullptr);
  if (engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/Explosion_bot"))
    fx->transform().setPosition(transform().position());
  BreakingUnit();
}

void UnitBot::SetAnimation(AniType type) {
  engine::Animator* a = ani.get();
  if (!isAlive || !a) return;
  if (type == AniType::gunshot) {
    a->SetBool("act_gunshot", true);
  } else if (type == AniType::forceIdle) {
    // The trigger asks for idle once, but the gunshot flag stays set until it is cleared, so both
    // are needed to leave the gun pose.
    a->SetTrigger("act_forceIdle");
    a->SetBool("act_gunshot", false);
  }
}

void UnitBot::SetActivateAIControl(bool isActive) {
  if (!isActive) {
    // Only the ranking_enemy branch of Update reads this state. The defense kinds go by
    // isReadyForBattle instead.
    ai_state = AI_state::ready;
    if (agent) agent->Stop();
    if (engine::Animator* a = ani.get()) a->SetFloat("speed", 0.f);
    SetAnimation(AniType::forceIdle);
    return;
  }
  SetPoseCulled(false);
  engine::NavMeshAgent* ag = agent.get();
  // A bot without a working agent cannot take a destination, so its state stays unchanged.
  if (!ag || !ag->enabled()) return;
  ag->Resume();
  ag->SetDestination(GetRandomVector(transform().position(), kWanderRadius));
  ai_state = AI_state::seachingTarget;
}

// ---------------------------------------------------------------- damage and destruction

void UnitBot::SetDamage(int64_t dmg, DamageType, engine::Transform*, Unit* suspectUnit) {
  BattleScene* scene = battleScene.get();
  if (!isAlive || !scene) return;
  if (suspectUnit) {
    lastDamageUnit = suspectUnit;
    if (suspectUnit->IsPlayerUnit()) {
      scene->ShowBanner(BattleBanner::hit);
      scene->ShowBanner(BattleBanner::combo);
    }
  }
  float d = static_cast<float>(dmg);
  // Half as much again, rounded up: 35 becomes 52.5 and then 53.
  if (suspectUnit && suspectUnit->isAlive && suspectUnit->IsContainsBuff(BuffState::powerUp)) d = std::ceil(d * 1.5f);
  scene->ShowDamageNum(this, static_cast<int>(d));
  curHP -= static_cast<int64_t>(d);
  if (curHP <= 0) {
    curHP = 0;
    if (suspectUnit) {
      if (suspectUnit->IsPlayerUnit()) {
        suspectUnit->temp_destroyCount += 1;
        scene->UpdateKillCount();
      }
      // Energy for a kill is paid only for attackers in defense battles, and to any attacking
      // unit, not just the player.
      if (scene->currentBattleType == BattleType::defense && IsAttacker()) {
        suspectUnit->energyPoint += engine::Random::Range(3, 6);
        scene->UpdateHpInfoPoint(suspectUnit);
      }
    }
    BreakingUnit();
  } else if (gameObject()->activeInHierarchy() && botType != UnitBotType::defense_core) {
    StartRoutine(ShakeUnit(0.2f, 0.1f));
  }
}

void UnitBot::BreakingUnit() {
  // Cleared first: from here on SetDamage ignores further hits and the beam routine ends its loop.
  isAlive = false;
  SetPoseCulled(false);
  AllRemoveBuffList();
  const Vector3 pos = transform().position();
  if (engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/Explosion_bot")) fx->transform().setPosition(pos);
  impact_marks::Scorch(pos, 2.5f);
  SoundManager::instance()->PlaySpaceEffectSount("se_destroy", &transform());

  BattleScene* scene = battleScene.get();
  if (scene && botType == UnitBotType::ranking_enemy)
    for (int i = 0; i < 10; ++i) scene->AddNewEnergyBall(pos, engine::Random::Range(1, 5));
  if (engine::NavMeshAgent* ag = agent.get()) {
    ag->baseOffset = 0.f;
    ag->setEnabled(false);
  }
  // A hit can therefore shorten this list, so code looping over it must not count on positions
  // staying put while it deals damage.
  if (scene) std::erase_if(scene->unitBotList, [this](const engine::Ref<Unit>& u) { return u.get() == this; });
  gameObject()->SetActive(false);  // back to the pool; its routines end with it
}

void UnitBot::RemoveBuffState(Buff* buff) {
  // The end of an emp sends an attacker on towards the core's start point. Other buffs need only
  // the base handling below.
  if (buff && buff->buffState == BuffState::emp && IsAttacker()) {
    BattleScene* scene = battleScene.get();
    engine::NavMeshAgent* ag = agent.get();
    if (ag && scene && scene->core_start) {
      ag->Resume();
      ag->SetDestination(scene->core_start->transform().position());
    }
  }
  Unit::RemoveBuffState(buff);
}

// ---------------------------------------------------------------- routines and shots

engine::Routine UnitBot::OneSecendUpdate() {
  for (;;) {
    co_await engine::WaitForSeconds(1.f);
    for (const auto& b : buffList) {
      // A buff whose time is already zero or less is left alone: it neither counts down nor heals
      // here.
      if (b->time <= 0.f) continue;
      b->time -= 1.f;
      if (b->time <= 0.f) {
        b->time = 0.f;
        // Queued instead of erased, because the loop is still walking buffList.
        removeBuffList.push_back(b);
        break;  // one buff ends per pass
      }
      // Not reached in the second a buff ends, so a repair buff of 3 seconds heals twice.
      if (b->buffState == BuffState::repair && curHP < maxHP) SetRepairHP(GetRepairPower());
    }
    if (!removeBuffList.empty()) RemovePendingBuffs();
  }
}

engine::Routine UnitBot::CheckAttackTarget() {
  while (isAlive) {
    co_await engine::WaitForSeconds(0.5f);
    // The bot may have been destroyed during the wait, so the loop condition alone is not enough.
    if (!isAlive) break;
    Unit* target = GetBestNearTargetOne(this, &transform(), kBeamRange);
    // Shared with Update, which aims the beam at this target in the frames between two strikes.
    targetUnit = target;
    if (target && target->isAlive && isAttackAble && !CheckSameTeam(this, target)) {
      target->SetDamage(GetAirBeamDmg(), DamageType::plasma, &transform(), this);
      SoundManager::instance()->PlaySpaceEffectSount("se_spark", &transform());
    }
  }
}

bool UnitBot::OnAnimationEvent(std::string_view name, int value) {
  if (name != "Shot") return false;
  Shot(value);
  return true;
}

void UnitBot::Shot(int index) {
  engine::SceneObject* muzzle = Muzzle(index);
  if (!isAlive || !muzzle) return;
  StartRoutine(MuzzleShowing(muzzle));
  // A negative index has already been turned away by Muzzle, so the cast cannot wrap here.
  engine::SceneObject* from = static_cast<size_t>(index) < releasePos.size() ? releasePos[static_cast<size_t>(index)].get() : nullptr;
  if (!from) return;
  ObjectPoolManager* pool = ObjectPoolManager::instance();
  switch (botWeaponType) {
    case ShotType::valcan:
    case ShotType::plasma: {
      const char* path = botWeaponType == ShotType::valcan ? "Prefabs/BulletObj" : "Prefabs/PlasmaObj";
      if (engine::SceneObject* shot = pool->GetObject(path, false)) {
        // The shot is placed and turned before it is activated, so it does not appear where its
        // previous flight ended.
        AimShot(shot, transform(), from->transform(), 0.f);
        shot->SetActive(true);
        if (auto* bullet = shot->GetComponent<BulletObj>()) {
          bullet->isMainBullet = true;
          // The owner is set before ShotStart, so the bullet already has it when it starts.
          bullet->masterUnit = this;
          bullet->ShotStart(true);
        }
        SoundManager::instance()->PlaySpaceEffectSount("se_shot", &transform());
      }
      break;
    }
    case ShotType::shotgun:
      StartRoutine(ShotGunRelease(3, index));
      SoundManager::instance()->PlayShotgunSound(&transform());
      break;
    case ShotType::rocket:
      if (engine::SceneObject* shot = pool->GetObject("Prefabs/MissileObj", false)) {
        AimShot(shot, transform(), from->transform(), 0.f);
        shot->SetActive(true);
        if (auto* rocket = shot->GetComponent<MissileObj>()) rocket->ReleaseMissileStraight(this);
      }
      break;
    case ShotType::airBeam: break;  // the beam strikes on its own timer
  }
}

// Takes the reference by value so that it outlives the caller, and tests it again after the wait
// because the object may be gone by then.
engine::Routine UnitBot::MuzzleShowing(engine::Ref<engine::SceneObject> obj) {
  if (obj) obj->SetActive(true);
  co_await engine::WaitForSeconds(0.02f);
  if (obj) obj->SetActive(false);
}

engine::Routine UnitBot::ShotGunRelease(int count, int index) {
  for (int i = 0; i < count; ++i) {
    // Looked up again for each pellet, since the bot goes on moving and may change between two
    // waits.
    engine::SceneObject* from = static_cast<size_t>(index) < releasePos.size() ? releasePos[static_cast<size_t>(index)].get() : nullptr;
    engine::SceneObject* shot = from ? ObjectPoolManager::instance()->GetObject("Prefabs/BulletObj", false) : nullptr;
    if (shot) {
      // Each pellet gets its own random deviation of up to about 10 degrees to either side.
      AimShot(shot, transform(), from->transform(), static_cast<float>(engine::Random::Range(-10, 10)));
      shot->SetActive(true);
      if (auto* bullet = shot->GetComponent<BulletObj>()) {
        bullet->masterUnit = this;
        bullet->ShotStart(false);
      }
    }
    co_await engine::WaitForSeconds(0.01f);
  }
}
