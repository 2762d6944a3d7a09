/*
 * Runs a mine from arming to blast. OnEnable arms it and starts the countdown, OfferCatch stores
 * the unit to chase, Update steers after that unit, and Explosion, called by Update or by
 * LifeCount, deals the damage and retires the mine. They share isAlive, which ends both the chase
 * and the countdown after a blast.
 */
#include "field/mine_obj.h"

#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "engine/layers.h"
#include "engine/physics.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(MineObj) { t.Field("speed", &MineObj::speed); }

void MineObj::Awake() { m_body = GetComponent<engine::Rigidbody>(); }

void MineObj::OnEnable() {
  followUnit.reset();
  if (engine::Rigidbody* body = m_body.get()) {
    body->angularVelocity = engine::Vector3::zero();
    body->AddForce(transform().forward() * 100.f, engine::ForceMode::Force);
  }
  isAlive = true;
  // LifeCount tests isAlive and life before its first wait, so both are set before it starts.
  life = 60;
  StartRoutine(LifeCount());
}

engine::Routine MineObj::LifeCount() {
  while (life > 0 && isAlive) {
    co_await engine::WaitForSeconds(1.f);
    // The mine may have blown up during the second just waited. Otherwise the sixtieth tick takes
    // life from 1 to 0 and sets it off.
    if (!isAlive) break;
    life -= 1;
    if (life <= 0) Explosion();
  }
}

void MineObj::OfferCatch(Unit& unit) {
  Unit* owner = masterUnit.get();
  // Without an owner there is no team to compare with, so such a mine refuses each offer.
  if (!isAlive || followUnit || !owner || owner == &unit || Unit::CheckSameTeam(&unit, owner)) return;
  followUnit = &unit;
}

void MineObj::Update() {
  if (!isAlive) return;
  Unit* follow = followUnit.get();
  if (!follow) return;
  if (!follow->isAlive) {
    followUnit.reset();  // waits again where it stopped
    return;
  }
  const engine::Vector3 to = follow->transform().position() - transform().position();
  const float sqrDist = to.sqrMagnitude();
  const float dt = engine::Time::deltaTime();
  if (sqrDist > 0.f)
    transform().setRotation(engine::Quaternion::Lerp(transform().rotation(), engine::Quaternion::LookRotation(to), dt * speed));
  transform().Translate(transform().forward() * (speed * dt));
  // Squared, so about 2.24 units, taken before the move above.
  if (sqrDist < 5.f) Explosion();
}

void MineObj::Explosion() {
  // The chase and the countdown can both lead here; the later call finds isAlive false and deals
  // nothing.
  if (!isAlive) return;
  const engine::Vector3 pos = transform().position();
  if (engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/Explosion_bot", true))
    fx->transform().setPosition(pos);
  SoundManager::instance()->PlaySpaceEffectSount("se_destroy", &transform());
  Unit* master = masterUnit.get();
  // Team mates are hit as well; only the owner is spared.
  for (engine::Collider* c : engine::Physics::OverlapSphere(pos, 10.f, engine::Layers::Mask("Unit"))) {
    Unit* u = c->gameObject()->GetComponent<Unit>();
    if (u && u->isAlive && u != master) u->SetDamage(damageValue, DamageType::explosion, &transform(), master);
  }
  followUnit.reset();
  isAlive = false;
  StartRoutine(DeactivateAfter(0.1f));
}

engine::Routine MineObj::DeactivateAfter(float delay) {
  co_await engine::WaitForSeconds(delay);
  gameObject()->SetActive(false);
}
