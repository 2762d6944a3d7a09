#pragma once
// One pooled gun shot: a bullet or a plasma bolt that flies straight ahead, damages the first enemy,
// item box or obstacle it touches, shows its impact and goes back to the pool.
#include <cstdint>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {
class Collider;
class ParticleSystem;
class Rigidbody;
}  // namespace engine
class Unit;

enum class BulletType : int32_t { bullet = 0, plasma = 1 };

class BulletObj : public engine::Component {
 public:
  // Room for the colliders a shot passes through, taken with the pool at set-up.
  BulletObj() { ignoreColliderList.reserve(kIgnoreRoom); }
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnCollisionEnter(const engine::Collision& collision) override;

  // Starts the flight once the shooter has placed, aimed and activated the shot and set
  // masterUnit (and isMainBullet). Without isShowProjectile it is a short-lived shotgun pellet.
  void ShotStart(bool isShowProjectile);
  // No more contacts between this shot and other until the shot returns to the pool.
  void PassThrough(engine::Collider* other);

  engine::Ref<Unit> masterUnit;
  engine::Ref<engine::ParticleSystem> impactPart;
  engine::Ref<engine::SceneObject> projectile;
  BulletType bulletType = BulletType::bullet;
  bool isMainBullet = true;
  float lifeTime = 2.f;
  float speed = 20.f;
  bool isFinish = true;
  std::vector<engine::Ref<engine::Collider>> ignoreColliderList;

 private:
  static constexpr size_t kIgnoreRoom = 16;
  engine::Routine ShowProjectileLater();
  engine::Routine RemoveAfter(float delay);
  void SetImpactShown(bool shown);

  engine::Ref<engine::Collider> m_collider;
  engine::Ref<engine::Rigidbody> m_body;
};
