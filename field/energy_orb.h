#pragma once
// An energy orb from the pool "Prefabs/EnergyOrb": it lies on the "Item" layer until a unit claims
// it, then flies to that unit and adds its points to the unit's score (and a little health).
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "field/field_item.h"

namespace engine {
class Rigidbody;
}
class BattleScene;
class Unit;

class EnergyOrb : public engine::Component, public UnitCatchable {
 public:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

  // Taken by the first unit that offers itself.
  void OfferCatch(Unit& unit) override;

  engine::Ref<BattleScene> battleScene;
  engine::Ref<Unit> followUnit;
  int point = 1;
  bool isAlive = false;
  float speed = 10.f;

 private:
  void Collect(Unit& unit);
  void End();
  engine::Routine DeactivateAfter(float delay);

  engine::Ref<engine::Rigidbody> m_body;
};
