#pragma once
// A mine from the pool "Prefabs/MineObj": thrown a little forward when laid, it waits on the
// "Item" layer until an enemy claims it, then chases that enemy and blows up near it, or by
// itself after a minute. The blast spares only its owner.
#include <cstdint>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "field/field_item.h"

namespace engine {
class Rigidbody;
}
class Unit;

class MineObj : public engine::Component, public UnitCatchable {
 public:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

  // A unit within reach offers itself: an armed, free mine takes an enemy of its owner.
  void OfferCatch(Unit& unit) override;
  void Explosion();

  engine::Ref<Unit> masterUnit;
  engine::Ref<Unit> followUnit;
  int64_t damageValue = 0;
  bool isAlive = false;
  int life = 60;
  float speed = 10.f;

 private:
  engine::Routine LifeCount();
  engine::Routine DeactivateAfter(float delay);

  engine::Ref<engine::Rigidbody> m_body;
};
