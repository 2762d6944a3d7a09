#pragma once
// An item capsule from the pools "Prefabs/instance_shield", "_power", "_repair" and "_infinity":
// like an energy orb it flies to the unit that claims it, then gives that unit a ten-second buff
// or an instant repair.
#include <cstdint>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "field/field_item.h"

namespace engine {
class Rigidbody;
}
class BattleScene;
class Unit;

enum class EffectItemType : int32_t { none = 0, powerUp = 1, healing = 2, protect = 3, infiAmmo = 4, max = 5 };

class EffectItem : public engine::Component, public UnitCatchable {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // Taken when it follows nobody, or passed to a unit strictly nearer than the one it follows.
  void OfferCatch(Unit& unit) override;

  engine::Ref<BattleScene> battleScene;
  engine::Ref<Unit> followUnit;
  EffectItemType effectType = EffectItemType::none;
  bool isAlive = false;
  float speed = 10.f;

 private:
  void Apply(Unit& unit);
  void End();
  engine::Routine DeactivateAfter(float delay);

  engine::Ref<engine::Rigidbody> m_body;
};
