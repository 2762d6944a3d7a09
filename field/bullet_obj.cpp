/*
 * Flies a reusable shot forward, resolves its first real hit and then switches its object off.
 * Enabling leaves the shot idle until ShotStart clears isFinish, the flag that gates both movement
 * and collisions. Update then moves it until its lifetime runs out or OnCollisionEnter finds
 * something that stops it. Both endings set isFinish and start RemoveAfter, whose deactivation
 * leads to OnDisable and the clearing of ignored collider pairs.
 */
#include "field/bullet_obj.h"

#include "core/sound_manager.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "field/field_item.h"
#include "field/impact_marks.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(BulletObj) {
  t.Field("impactPart", &BulletObj::impactPart)
      .Field("projectile", &BulletObj::projectile)
      .Field("bulletType", &BulletObj::bulletType)
      .Field("speed", &BulletObj::speed);
}

void BulletObj::Awake() {
  m_collider = GetComponent<engine::Collider>();
  m_body = GetComponent<engine::Rigidbody>();
}

void BulletObj::OnEnable() {
  lifeTime = 2.f;
  isFinish = true;
  isMainBullet = true;
  SetImpactShown(false);
  if (projectile) projectile->SetActive(false);
  if (m_collider) m_collider->setEnabled(true);
  if (m_body) {
    m_body->velocity = engine::Vector3::zero();
    m_body->angularVelocity = engine::Vector3::zero();
  }
}

void BulletObj::OnDisable() {
  // A reused shot starts with no exceptions.
  for (auto& other : ignoreColliderList)
    if (other && m_collider) engine::Physics::IgnoreCollision(other.get(), m_collider.get(), false);
  ignoreColliderList.clear();
}

// Call after the object is enabled, since OnEnable sets isFinish again. With a projectile,
// isMainBullet stays as it was; without one it is forced to true. The shorter life also limits
// range: at speed 50, 0.8 s covers about 40 units.
void BulletObj::ShotStart(bool isShowProjectile) {
  isFinish = false;
  if (isShowProjectile) {
    lifeTime = 2.f;
    StartRoutine(ShowProjectileLater());
  } else {
    isMainBullet = true;
    lifeTime = 0.8f;
  }
}

engine::Routine BulletObj::ShowProjectileLater() {
  co_await engine::WaitForSeconds(0.1f);
  // The shot may have hit something during the wait, so isFinish is checked again; otherwise the
  // projectile would reappear after its impact.
  if (!isFinish && projectile) projectile->SetActive(true);
}

void BulletObj::Update() {
  if (isFinish) return;
  const float dt = engine::Time::deltaTime();
  lifeTime -= dt;
  if (lifeTime <= 0.f) {
    // Set before the routine starts, so later frames return early and don't start a second
    // removal.
    isFinish = true;
    StartRoutine(RemoveAfter(0.f));
    return;
  }
  engine::Transform& t = transform();
  t.setPosition(t.position() + t.forward() * (speed * dt));
}

engine::Routine BulletObj::RemoveAfter(float delay) {
  co_await engine::WaitForSeconds(delay);
  if (m_collider) m_collider->setEnabled(false);
  gameObject()->SetActive(false);
}

// Ignores the pair from now on and records it, so that OnDisable can restore it.
void BulletObj::PassThrough(engine::Collider* other) {
  if (!other || !m_collider) return;
  engine::Physics::IgnoreCollision(other, m_collider.get(), true);
  ignoreColliderList.emplace_back(other);
}

void BulletObj::SetImpactShown(bool shown) {
  if (!impactPart) return;
  impactPart->gameObject()->SetActive(shown);
  if (shown) impactPart->Play();
}

void BulletObj::OnCollisionEnter(const engine::Collision& collision) {
  // A shot that has not started, or has already hit, deals nothing more.
  if (isFinish) return;
  engine::SceneObject* other = collision.gameObject;
  if (!other) return;
  if (other->CompareTag("Bullet") || other->CompareTag("EnergyOrb")) {
    PassThrough(collision.collider);
    return;
  }
  Unit* master = masterUnit.get();
  Unit* unit = other->CompareTag("Unit") ? other->GetComponent<Unit>() : nullptr;
  // The owner, its team and units in the avoid state don't stop the shot. With no owner left this
  // test is skipped, so any unit stops it.
  if (unit && master && m_collider &&
      (unit == master || unit->currentMovType == MovingType::avoid || Unit::CheckSameTeam(master, unit))) {
    PassThrough(collision.collider);
    return;
  }

  SetImpactShown(true);
  if (!unit) impact_marks::AtHit(collision, bulletType == BulletType::bullet ? impact_marks::Kind::bullet : impact_marks::Kind::plasma);
  if (projectile) projectile->SetActive(false);
  isFinish = true;
  // Damage is computed from the owner; if it is gone, the hit still shows and sounds but deals
  // none.
  if (master) {
    const int64_t dmg = master->GetBulletAtt(isMainBullet, bulletType == BulletType::bullet);
    if (unit) {
      unit->SetDamage(dmg, bulletType == BulletType::bullet ? DamageType::gunshot : DamageType::plasma, &transform(),
                      master);
    } else if (other->CompareTag("ItemBox")) {
      if (auto* box = other->GetComponent<ItemDamageable>()) box->SetDamage(dmg);
    }
  }
  SoundManager::instance()->PlayHitSound(static_cast<int>(bulletType), &transform());
  // The 0.2 s gives the impact effect time to show before the object is switched off.
  StartRoutine(RemoveAfter(0.2f));
}
