#pragma once
// One missile or rocket from the pool "Prefabs/MissileObj". A homing missile chases its target
// and explodes near it (or flies to a point ahead and then straight on, looking for a target); a
// rocket flies straight and explodes on contact. Both go back to the pool by deactivating.
#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {
class Collider;
class Rigidbody;
class TrailRenderer;
}  // namespace engine
class Unit;

class MissileObj : public engine::Component {
 public:
  // Room for the colliders a missile passes through (its shooter, friends, orbs), taken with the
  // pool at set-up.
  MissileObj() { ignoreColliderList.reserve(kIgnoreRoom); }
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnCollisionEnter(const engine::Collision& collision) override;

  // Starts a homing missile that the caller has placed and aimed; target may be none.
  void ReleaseMissile(Unit* master, Unit* target);
  // Starts a rocket that the caller has placed and aimed.
  void ReleaseMissileStraight(Unit* master);

  engine::Ref<Unit> masterUnit;
  engine::Ref<Unit> targetUnit;
  engine::Ref<engine::TrailRenderer> trail;
  int64_t damageValue = 0;
  float lifeTime = 10.f;
  engine::Vector3 step;
  float velocity = 10.f;
  float detonationDistance = 3.f;  // against squared distances
  float alignSpeed = 5.f;
  engine::Vector3 noTargetGoal;
  bool isFollowEnd = false;
  bool isRocket = false;
  bool isFinish = true;
  std::vector<engine::Ref<engine::Collider>> ignoreColliderList;
  static constexpr size_t kIgnoreRoom = 16;

 private:
  engine::Routine SearchTarget();
  engine::Routine RemoveMissile(float delay);
  void Finish(float removeDelay);
  void PassThrough(engine::Collider* other);
  void TurnTowards(engine::Vector3 point);
  void EnableCollider(bool on);

  engine::Ref<engine::Collider> m_collider;
  engine::Ref<engine::Rigidbody> m_body;
};
