#pragma once
// A field item box from the pool "Unit/FieldItemBox": shots, swings and missiles break it, and a
// broken box releases ten energy orbs and an effect item.
#include <cstdint>

#include "engine/object.h"
#include "engine/ref.h"
#include "field/field_item.h"

namespace engine {
class Collider;
}
class BattleScene;

class ItemBox : public engine::Component, public ItemDamageable {
 public:
  void Awake() override;
  void OnEnable() override;

  // Nothing once broken; breaks the box when its strength runs out.
  void SetDamage(int64_t dmg) override;
  void BreakingBox();

  int64_t curHP = 0;
  bool isAlive = false;
  engine::Ref<engine::Collider> collider;
  engine::Ref<BattleScene> battleScene;

  static constexpr int64_t kStrength = 200;
};
