/*
 * Flies pooled missiles and rockets and decides what their contacts do. A release call sets the
 * shooter, the damage and the mode and clears isFinish, which lets Update run. Update homes on
 * targetUnit, or steers to noTargetGoal, or flies straight once isFollowEnd is set; the collider
 * is switched on for straight flight, when OnCollisionEnter takes over the hits. Time-out,
 * reaching the target and a counted contact all go through Finish, which sets isFinish, shows the
 * explosion and deactivates the object. OnDisable then undoes the collision exceptions gathered in
 * flight.
 */
#include "field/missile_obj.h"

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "data/template_manager.h"
#include "engine/particles.h"
#include "field/field_item.h"
#include "field/impact_marks.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(MissileObj) {
  t.Field("trail", &MissileObj::trail)
      .Field("velocity", &MissileObj::velocity)
      .Field("detonationDistance", &MissileObj::detonationDistance)
      .Field("alignSpeed", &MissileObj::alignSpeed);
}

void MissileObj::Awake() {
  m_collider = GetComponent<engine::Collider>();
  m_body = GetComponent<engine::Rigidbody>();
  if (!trail) trail = gameObject()->GetComponentInChildren<engine::TrailRenderer>(true);
}

void MissileObj::OnEnable() {
  lifeTime = 10.f;
  isFinish = true;  // waits for its release
  if (engine::Rigidbody* body = m_body.get()) {
    body->velocity = engine::Vector3::zero();
    body->angularVelocity = engine::Vector3::zero();
  }
  EnableCollider(false);
  if (engine::TrailRenderer* t = trail.get()) t->Clear();
}

void MissileObj::OnDisable() {
  // A reused missile starts with no exceptions.
  engine::Collider* own = m_collider.get();
  // The exceptions belong to pairs of colliders, so each pair has to be switched back before the
  // list is cleared; a collider that no longer exists is skipped.
  for (const auto& other : ignoreColliderList)
    if (own && other) engine::Physics::IgnoreCollision(other.get(), own, false);
  ignoreColliderList.clear();
}

void MissileObj::EnableCollider(bool on) {
  if (engine::Collider* c = m_collider.get()) c->setEnabled(on);
}

void MissileObj::ReleaseMissile(Unit* master, Unit* target) {
  isRocket = false;
  masterUnit = master;
  targetUnit = target;
  // Fixed at launch, so later changes to the shooter's stats don't alter this missile.
  damageValue = master ? master->GetMissileDmg() : 0;
  if (!target) {
    // A point 20 ahead in the master's facing, turned by 0, 10 or 20 degrees either way.
    const int k = engine::Random::Range(-2, 3);
    const float yaw = master ? master->transform().eulerAngles().y : transform().eulerAngles().y;
    // 90 - yaw turns a facing into the angle passed here: a yaw of 30 with k = -2 gives 90 - 30 -
    // 20 = 40.
    noTargetGoal = Unit::GetDegreesDistVector3(transform().position(), 90.f - yaw + 10.f * static_cast<float>(k), 20.f);
    isFollowEnd = false;
    StartRoutine(SearchTarget());
  }
  SoundManager::instance()->PlaySpaceEffectSount("se_missile", &transform());
  isFinish = false;
  // The missile has to be active before this: were it switched on here, OnEnable would set
  // isFinish again and the flight would stop.
  gameObject()->SetActive(true);
  // The collider stays off: a homing missile touches nothing until it stops steering.
}

void MissileObj::ReleaseMissileStraight(Unit* master) {
  isRocket = true;
  masterUnit = master;
  damageValue = master ? master->GetRocketAtt() : 0;
  targetUnit.reset();
  isFollowEnd = true;
  SoundManager::instance()->PlaySpaceEffectSount("se_shotGun_4", &transform());
  isFinish = false;
  EnableCollider(true);
  gameObject()->SetActive(true);
}

// Looks again every 0.1 seconds until there is a target, even after the missile has begun to fly
// straight, so it can still turn to homing. A target dropped later starts no new search.
engine::Routine MissileObj::SearchTarget() {
  while (!targetUnit) {
    co_await engine::WaitForSeconds(0.1f);
    if (targetUnit) break;
    if (Unit* master = masterUnit.get()) targetUnit = Unit::GetBestNearTargetOne(master, &transform(), 60.f);
  }
}

void MissileObj::TurnTowards(engine::Vector3 point) {
  engine::Vector3 dir = point - transform().position();
  if (dir.sqrMagnitude() <= 0.f) return;
  // The blend is a share of the remaining turn: alignSpeed 5 over 0.02 seconds gives 0.1, a tenth
  // of it this frame.
  transform().setRotation(engine::Quaternion::Lerp(transform().rotation(), engine::Quaternion::LookRotation(dir),
                                                   engine::Time::deltaTime() * alignSpeed));
}

void MissileObj::Update() {
  if (isFinish) return;
  const float dt = engine::Time::deltaTime();
  lifeTime -= dt;
  if (lifeTime <= 0.f) {
    Finish(0.f);  // burnt out: the explosion shows, nothing is damaged
    return;
  }
  // Taken before any turning, so this frame's move follows the old heading; velocity 10 over 0.02
  // seconds gives a step of 0.2.
  step = transform().forward() * dt * velocity;

  if (Unit* target = targetUnit.get(); target) {
    if (!target->isAlive || target->currentMovType == MovingType::avoid) {
      // The missile stops steering and flies on straight, able to hit what it meets.
      targetUnit.reset();
      isFollowEnd = true;
      EnableCollider(true);
      return;
    }
    const engine::Vector3 aim = target->transform().position();
    TurnTowards(aim);
    // Compares squares: the default 3 means about 1.73 units.
    if ((aim - transform().position()).sqrMagnitude() <= detonationDistance) {
      target->SetDamage(damageValue, DamageType::explosion, &transform(), masterUnit.get());
      Finish(0.f);
      return;
    }
    transform().Translate(step);
    return;
  }

  if (isFollowEnd) {
    // Comes on top of the step below, so straight flight is faster: 10 + 5 = 15 units a second
    // with the defaults.
    transform().Translate(transform().forward() * (alignSpeed * dt));
  } else {
    TurnTowards(noTargetGoal);
    if ((noTargetGoal - transform().position()).sqrMagnitude() <= detonationDistance) {
      isFollowEnd = true;
      EnableCollider(true);
    }
  }
  transform().Translate(step);
}

void MissileObj::PassThrough(engine::Collider* other) {
  engine::Collider* own = m_collider.get();
  if (!own || !other) return;
  engine::Physics::IgnoreCollision(other, own, true);
  ignoreColliderList.emplace_back(other);
}

// Contacts that don't count are passed through first and leave the missile flying; only what
// remains after those tests ends the flight.
void MissileObj::OnCollisionEnter(const engine::Collision& collision) {
  if (isFinish) return;  // one explosion per missile, even when two things are touched at once
  engine::SceneObject* other = collision.gameObject;
  if (!other) return;
  if (other->CompareTag("Missile") || other->CompareTag("EnergyOrb")) {
    PassThrough(collision.collider);
    return;
  }
  Unit* master = masterUnit.get();
  Unit* unit = other->CompareTag("Unit") ? other->GetComponent<Unit>() : nullptr;
  if (unit && master && m_collider &&
      (unit == master || unit->currentMovType == MovingType::avoid || Unit::CheckSameTeam(master, unit))) {
    PassThrough(collision.collider);
    return;
  }
  if (unit && !unit->isAlive) {
    PassThrough(collision.collider);
    return;
  }
  // Rockets skip this test, so the skill stops only homing missiles.
  if (unit && !isRocket && unit->IsContainsPassiveSkill(PassiveSkillType::ignoreMissile)) {
    BattleScene* scene = unit->battleScene ? unit->battleScene.get() : (master ? master->battleScene.get() : nullptr);
    if (scene) scene->ShowMessageObj(unit, TemplateManager::instance().GetText(320004), Unit::IgnoreMessageColor());
    PassThrough(collision.collider);
    return;
  }
  isFinish = true;
  if (unit) {
    unit->SetDamage(damageValue, DamageType::explosion, &transform(), master);
  } else if (other->CompareTag("ItemBox")) {
    if (auto* box = other->GetComponent<ItemDamageable>()) box->SetDamage(damageValue);
  } else {
    impact_marks::AtHit(collision, impact_marks::Kind::missile);  // walls and ground take nothing
  }
  SoundManager::instance()->PlayHitSound(0, &transform());
  // The missile rests where it hit for 0.2 seconds, since isFinish already stops Update, and then
  // goes back to the pool.
  Finish(0.2f);
}

void MissileObj::Finish(float removeDelay) {
  isFinish = true;
  StartRoutine(RemoveMissile(removeDelay));
}

engine::Routine MissileObj::RemoveMissile(float delay) {
  if (engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/Explosion_missile", true))
    fx->transform().setPosition(transform().position());
  co_await engine::WaitForSeconds(delay);
  gameObject()->SetActive(false);
}
