/*
 * Moves a claimed orb to its unit and pays out there. OfferCatch stores the claim, Update turns
 * and moves the orb, and Collect credits the unit once it is near and hands over to End. isAlive
 * gates both OfferCatch and Update, so an orb does nothing between End and its delayed switch-off;
 * OnEnable rearms it for the next use.
 */
#include "field/energy_orb.h"

#include <algorithm>

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(EnergyOrb) { t.Field("point", &EnergyOrb::point).Field("speed", &EnergyOrb::speed); }

namespace {
constexpr float kCollectSqrDist = 5.f;
constexpr float kLostHeight = -10.f;
}  // namespace

void EnergyOrb::Awake() { m_body = GetComponent<engine::Rigidbody>(); }

// Clears what the last use left behind: the claim, the motion, and the kinematic state that a
// claimed orb was given.
void EnergyOrb::OnEnable() {
  followUnit.reset();
  isAlive = true;
  if (engine::Rigidbody* body = m_body.get()) {
    body->isKinematic = false;
    body->velocity = engine::Vector3::zero();
    body->angularVelocity = engine::Vector3::zero();
  }
}

void EnergyOrb::OfferCatch(Unit& unit) {
  if (!isAlive || followUnit) return;
  followUnit = &unit;
  // Flies straight to the unit instead of falling on the way.
  if (engine::Rigidbody* body = m_body.get()) body->isKinematic = true;
}

void EnergyOrb::Update() {
  if (!isAlive) return;
  Unit* follow = followUnit.get();
  if (follow && !follow->isAlive) {
    // The claim dies with its unit; the orb drops where it is and can be claimed again.
    followUnit.reset();
    if (engine::Rigidbody* body = m_body.get()) body->isKinematic = false;
    return;
  }
  if (!follow) {
    // Only an unclaimed orb is retired for falling; one that follows a unit has no lower limit.
    if (transform().position().y < kLostHeight) End();
    return;
  }
  const engine::Vector3 to = follow->transform().position() - transform().position();
  const float sqrDist = to.sqrMagnitude();
  const float dt = engine::Time::deltaTime();
  if (sqrDist > 0.f)
    transform().setRotation(engine::Quaternion::Lerp(transform().rotation(), engine::Quaternion::LookRotation(to), dt * speed));
  transform().Translate(transform().forward() * (speed * dt));
  // A squared distance, so about 2.24 units, and measured before this frame's move.
  if (sqrDist < kCollectSqrDist) Collect(*follow);
}

void EnergyOrb::Collect(Unit& unit) {
  unit.energyPoint += point;
  // The range leaves out its upper bound, so a 3-point orb heals 3, 6, 9 or 12. Widening point
  // first keeps the product in 64 bits.
  const int64_t heal = static_cast<int64_t>(point) * engine::Random::Range(1, 5);
  unit.curHP = std::min(unit.maxHP, unit.curHP + heal);
  BattleScene* scene = battleScene.get();
  if (!scene) scene = unit.battleScene.get();
  if (scene) scene->UpdateHpInfoPoint(&unit);
  if (engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/getEnergyOrb", true))
    fx->transform().setPosition(transform().position());
  if (!unit.isAIControl) SoundManager::instance()->PlayEffectOnlyOne("se_getOrb");
  End();
}

void EnergyOrb::End() {
  isAlive = false;
  followUnit.reset();
  if (BattleScene* scene = battleScene.get()) {
    auto& list = scene->orbsList;
    // The orb leaves the list now, 0.1 s before its object goes inactive; empty entries are swept
    // out with it. Iterators into orbsList do not survive this.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& o) { return !o || o.get() == gameObject(); }), list.end());
  }
  StartRoutine(DeactivateAfter(0.1f));
}

engine::Routine EnergyOrb::DeactivateAfter(float delay) {
  co_await engine::WaitForSeconds(delay);
  gameObject()->SetActive(false);
}
