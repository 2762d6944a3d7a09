/*
 * Moves a pickup one frame at a time for its owner. StartPickupFlight sets the unit and makes the
 * body kinematic; FlyPickup then steers towards that unit and reports the state, leaving the owner
 * to act on it. When the unit falls, the claim is cleared and the body drops again.
 */
#include "field/pickup_flight.h"

#include "engine/physics.h"
#include "engine/time.h"
#include "units/unit.h"

namespace {
constexpr float kCollectSqrDist = 5.f;
constexpr float kLostHeight = -10.f;
}  // namespace

void ResetPickupBody(engine::Rigidbody* body) {
  if (!body) return;
  body->isKinematic = false;
  body->velocity = engine::Vector3::zero();
  body->angularVelocity = engine::Vector3::zero();
}

void StartPickupFlight(engine::Ref<Unit>& followUnit, Unit& unit, engine::Rigidbody* body) {
  followUnit = &unit;
  if (body) body->isKinematic = true;
}

PickupFlight FlyPickup(engine::Component& pickup, engine::Ref<Unit>& followUnit, engine::Rigidbody* body, float speed) {
  engine::Transform& t = pickup.transform();
  Unit* follow = followUnit.get();
  if (follow && !follow->isAlive) {
    followUnit.reset();
    if (body) body->isKinematic = false;
    return PickupFlight::dropped;
  }
  if (!follow) return t.position().y < kLostHeight ? PickupFlight::lost : PickupFlight::lying;
  const engine::Vector3 to = follow->transform().position() - t.position();
  const float sqrDist = to.sqrMagnitude();
  const float dt = engine::Time::deltaTime();
  if (sqrDist > 0.f) t.setRotation(engine::Quaternion::Lerp(t.rotation(), engine::Quaternion::LookRotation(to), dt * speed));
  t.Translate(t.forward() * (speed * dt));
  // The distance is from before this frame's move, and squared: 5 means about 2.24 units.
  return sqrDist < kCollectSqrDist ? PickupFlight::reached : PickupFlight::flying;
}
