/*
 * Carries an energy orb to the unit that claimed it and pays out its points. OfferCatch accepts a
 * claim only while the orb is alive and unclaimed, Update flies it through FlyPickup, and Collect
 * pays the unit before End takes the orb off the scene's list and starts its delayed switch-off.
 */
#include "field/energy_orb.h"

#include <algorithm>

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/type_registry.h"
#include "field/pickup_flight.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(EnergyOrb) { t.Field("point", &EnergyOrb::point).Field("speed", &EnergyOrb::speed); }

void EnergyOrb::Awake() { m_body = GetComponent<engine::Rigidbody>(); }

void EnergyOrb::OnEnable() {
  followUnit.reset();
  isAlive = true;
  ResetPickupBody(m_body.get());
}

void EnergyOrb::OfferCatch(Unit& unit) {
  // A claim holds until FlyPickup clears followUnit because the unit fell; the orb can then be
  // claimed again.
  if (!isAlive || followUnit) return;
  StartPickupFlight(followUnit, unit, m_body.get());
}

void EnergyOrb::Update() {
  if (!isAlive) return;
  switch (FlyPickup(*this, followUnit, m_body.get(), speed)) {
    case PickupFlight::lost: End(); break;
    case PickupFlight::reached: Collect(*followUnit.get()); break;
    default: break;
  }
}

void EnergyOrb::Collect(Unit& unit) {
  unit.energyPoint += point;
  // The upper bound is left out, so the factor is 1 to 4: 3 points heal 3 to 12. The point value
  // is widened first, so the product cannot overflow an int.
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
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& o) { return !o || o.get() == gameObject(); }), list.end());
  }
  StartRoutine(DeactivateAfter(0.1f));
}

engine::Routine EnergyOrb::DeactivateAfter(float delay) {
  co_await engine::WaitForSeconds(delay);
  gameObject()->SetActive(false);
}
