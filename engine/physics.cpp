/*
 * Registers the collider and body components and ties them to the PhysicsSystem of the current
 * world, which does the actual queries. Components register in OnEnable and leave in OnDisable,
 * and their destructors take care of whatever the system still holds. The static Physics functions
 * look the system up on each call and give an empty or default answer when there is none.
 */
#include "engine/physics.h"

#include <algorithm>
#include <cmath>

#include "engine/physics_system.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {
namespace {
// One counter for all collider shapes, so serials follow the order in which they are handed out.
uint32_t g_nextColliderSerial = 1;

void ColliderFields(TypeInfo& t) { t.Field("center", &Collider::center); }
}  // namespace

ENGINE_REGISTER_COMPONENT(SphereCollider) {
  ColliderFields(t);
  t.Field("radius", &SphereCollider::radius);
}
ENGINE_REGISTER_COMPONENT(CapsuleCollider) {
  ColliderFields(t);
  t.Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height)
      .Field("direction", &CapsuleCollider::direction);
}
ENGINE_REGISTER_COMPONENT(BoxCollider) {
  ColliderFields(t);
  t.Field("size", &BoxCollider::size);
}
ENGINE_REGISTER_COMPONENT(Rigidbody) {
  t.Field("mass", &Rigidbody::mass)
      .Field("drag", &Rigidbody::drag)
      .Field("angularDrag", &Rigidbody::angularDrag)
      .Field("useGravity", &Rigidbody::useGravity)
      .Field("isKinematic", &Rigidbody::isKinematic)
      .Field("velocity", &Rigidbody::velocity)
      .Field("angularVelocity", &Rigidbody::angularVelocity);
}

Transform* Collision::transform() const { return gameObject ? &gameObject->transform() : nullptr; }

// ---- Collider ----

Collider::Collider() {
  // When Numbering() is false the serial waits for TakeLateNumbers, so colliders built ahead do
  // not shift the serials of those made before they are used.
  if (Numbering()) m_serial = g_nextColliderSerial++;
}

// Made ahead of need: the serial is the one it would have taken if made now.
void Collider::TakeLateNumbers() { m_serial = g_nextColliderSerial++; }

Collider::~Collider() {
  // The system must not keep a pointer to a destroyed collider. m_proxy and m_ignoreCount are
  // tested apart because OnDisable ends the registration but does not call Forget.
  if (!m_system) return;
  if (m_proxy >= 0) m_system->Unregister(this);
  if (m_ignoreCount > 0) m_system->Forget(this);
}

void Collider::OnEnable() {
  if (World* w = World::Current())
    if (auto* s = w->GetSystem<PhysicsSystem>()) s->Register(this);
}

void Collider::OnDisable() {
  if (m_system && m_proxy >= 0) m_system->Unregister(this);
}

Bounds Collider::bounds() const {
  geom::Aabb b = geom::BoundsOf(PhysicsSystem::ShapeOfCollider(*this));
  return {b.min, b.max};
}

Vector3 Collider::ClosestPoint(Vector3 p) const {
  return geom::ClosestPoint(PhysicsSystem::ShapeOfCollider(*this), p);
}

Rigidbody* Collider::attachedRigidbody() const {
  // Climbs from the collider's own object towards the root and takes the nearest enabled body. A
  // disabled one is passed over, so a body further up may be returned.
  for (const SceneObject* o = gameObject(); o; o = o->transform().parent() ? o->transform().parent()->gameObject() : nullptr)
    if (auto* b = o->GetComponent<Rigidbody>(); b && b->enabled()) return b;
  return nullptr;
}

// ---- Rigidbody ----

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  // Returns before WakeUp, so forces on a kinematic body do not wake it either.
  if (isKinematic) return;
  WakeUp();
  // A mass of zero or less gives 0 here, so Force and Impulse add nothing, while the two modes
  // that ignore mass still work.
  float invMass = mass > 0.f ? 1.f / mass : 0.f;
  switch (mode) {
    // The first two modes gather in m_pendingAccel and the last two change velocity at once. With
    // mass 2, a Force of 10 adds 5 to the pending acceleration and an Impulse of 10 adds 5 to the
    // velocity.
    case ForceMode::Force: m_pendingAccel += force * invMass; break;
    case ForceMode::Acceleration: m_pendingAccel += force; break;
    case ForceMode::Impulse: velocity += force * invMass; break;
    case ForceMode::VelocityChange: velocity += force; break;
  }
}

void Rigidbody::OnEnable() {
  if (World* w = World::Current())
    if (auto* s = w->GetSystem<PhysicsSystem>()) s->Register(this);
}

void Rigidbody::OnDisable() {
  if (m_system) m_system->Unregister(this);
  // Forces gathered before disabling must not act once the body is enabled again. Its velocity is
  // left as it is.
  m_pendingAccel = {};
  m_grounded = false;
  WakeUp();
}

Rigidbody::~Rigidbody() {
  if (m_system) m_system->Unregister(this, true);
}

// ---- Physics ----

PhysicsSystem* Physics::System() {
  // Null without a world or without a physics system in it, so each caller tests the result.
  World* w = World::Current();
  return w ? w->GetSystem<PhysicsSystem>() : nullptr;
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, int layerMask) {
  std::vector<Collider*> out;
  OverlapSphere(center, radius, layerMask, out);
  return out;
}

// The list is cleared even when there is no system, so hits of an earlier call cannot be taken for
// new ones. Passing the same list again reuses its storage, unlike the form that returns a new
// vector.
int Physics::OverlapSphere(Vector3 center, float radius, int layerMask, std::vector<Collider*>& results) {
  results.clear();
  PhysicsSystem* s = System();
  return s ? s->OverlapSphere(center, radius, layerMask, results) : 0;
}

bool Physics::CheckSphere(Vector3 center, float radius, int layerMask) {
  PhysicsSystem* s = System();
  return s && s->CheckSphere(center, radius, layerMask);
}

// Without a system this is a miss, and hit is left untouched.
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit* hit) {
  PhysicsSystem* s = System();
  return s && s->Raycast(origin, direction, maxDistance, layerMask, hit);
}

void Physics::IgnoreCollision(const Collider* a, const Collider* b, bool ignore) {
  if (PhysicsSystem* s = System()) s->IgnoreCollision(const_cast<Collider*>(a), const_cast<Collider*>(b), ignore);
}

bool Physics::GetIgnoreCollision(const Collider* a, const Collider* b) {
  PhysicsSystem* s = System();
  return s && s->GetIgnoreCollision(a, b);
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  if (PhysicsSystem* s = System()) s->IgnoreLayerCollision(layer1, layer2, ignore);
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
  PhysicsSystem* s = System();
  return s && s->GetIgnoreLayerCollision(layer1, layer2);
}

Vector3 Physics::gravity() {
  PhysicsSystem* s = System();
  return s ? s->gravity : Vector3{0.f, -9.81f, 0.f};
}

// Gravity lives in the system, so a value set while there is none is dropped and gravity() goes on
// returning the default.
void Physics::setGravity(Vector3 g) {
  if (PhysicsSystem* s = System()) s->gravity = g;
}

void Physics::SetGroundPlane(bool enabled, float height) {
  if (PhysicsSystem* s = System()) {
    s->groundPlaneEnabled = enabled;
    s->groundHeight = height;
  }
}

void Physics::SyncTransforms() {
  if (PhysicsSystem* s = System()) s->SyncTransforms();
}

}  // namespace engine
