#pragma once
// Collision and bodies: sphere, capsule and box colliders, rigid bodies, contact events and
// scene queries. The system that steps them is in engine/physics_system.h.
//
// A collider takes part while it is enabled on an active object; its layer is its object's.
// Contacts are looked for between two colliders when at least one of them has a body (on its
// object or a parent) or was moved this step. Moves are swept, whether made by the body or by
// game code setting the transform, so a collider carried past another within one step still
// touches it; only the first step after a collider is enabled is not swept (an object taken
// from a pool is placed after it is switched on). OnCollisionEnter goes to the enabled
// components of both objects (and of the body's object) once per touch, until the two part.
// Bodies that are neither kinematic nor asleep are pushed out of colliders without such a
// body; two such bodies push each other apart.
#include <limits>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class Collider;
class Rigidbody;
class PhysicsSystem;

// A world-space axis-aligned box.
struct Bounds {
  Vector3 min, max;
  Vector3 center() const { return (min + max) * 0.5f; }
  Vector3 size() const { return max - min; }
  Vector3 extents() const { return (max - min) * 0.5f; }
  bool Contains(Vector3 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
  bool Intersects(const Bounds& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
};

// What a component hears in OnCollisionEnter. The pointers are valid for the call only.
struct Collision {
  Collider* collider = nullptr;      // the other collider
  SceneObject* gameObject = nullptr;  // its object
  Rigidbody* rigidbody = nullptr;    // its body, if any
  Collider* thisCollider = nullptr;  // the receiver's own collider in this contact
  Vector3 point;                     // contact point, between the two surfaces
  Vector3 normal;                    // unit, pointing from the other collider towards this one
  Vector3 relativeVelocity;          // this collider's velocity minus the other's, this step
  Transform* transform() const;
};

// How AddForce changes a body's velocity.
enum class ForceMode {
  Force = 0,           // continuous: force / mass over the next step
  Acceleration = 1,    // continuous: acceleration over the next step, mass ignored
  Impulse = 2,         // at once: force / mass
  VelocityChange = 3,  // at once, mass ignored
};

class Collider : public Component {
 public:
  enum class Kind { Sphere, Capsule, Box };

  Vector3 center;  // in the object's local space

  virtual Kind kind() const = 0;
  // World-space bounds now, from the transform (position, rotation, scale).
  Bounds bounds() const;
  // The nearest point of the collider to p (p itself when inside).
  Vector3 ClosestPoint(Vector3 p) const;
  // The body that moves this collider: the first enabled one on the object or its parents.
  Rigidbody* attachedRigidbody() const;
  int layer() const { return gameObject() ? gameObject()->layer() : 0; }

  Collider();
  void TakeLateNumbers() override;
  void OnEnable() override;
  void OnDisable() override;
  ~Collider() override;

 private:
  friend class PhysicsSystem;
  PhysicsSystem* m_system = nullptr;  // set while registered, and kept while it has ignore pairs
  int m_proxy = -1;
  uint32_t m_serial = 0;
  int m_ignoreCount = 0;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;  // scaled by the largest axis of the object's scale
  Kind kind() const override { return Kind::Sphere; }
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.f;  // end to end, caps included
  int direction = 1;   // the long axis: 0 = x, 1 = y, 2 = z (local)
  Kind kind() const override { return Kind::Capsule; }
};

class BoxCollider : public Collider {
 public:
  Vector3 size = Vector3::one();
  Kind kind() const override { return Kind::Box; }
};

class Rigidbody : public Component {
 public:
  float mass = 1.f;
  float drag = 0.f;  // linear damping per second
  float angularDrag = 0.05f;
  bool useGravity = true;
  // Moved only by its transform (game code); never pushed, never integrated.
  bool isKinematic = false;
  Vector3 velocity;
  Vector3 angularVelocity;  // radians per second, world axes

  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  Vector3 position() const { return transform().position(); }
  // Whether the last step left it resting on something below it (ground plane or collider).
  bool grounded() const { return m_grounded; }
  // A body that has rested still for a while sleeps: it is not integrated until something moves
  // it, pushes it, takes its support away, sets its velocity or adds a force.
  bool IsSleeping() const { return m_asleep; }
  void WakeUp() { m_asleep = false; m_stillSteps = 0; }

  void OnEnable() override;
  void OnDisable() override;
  ~Rigidbody() override;

 private:
  friend class PhysicsSystem;
  PhysicsSystem* m_system = nullptr;
  Vector3 m_pendingAccel;  // from continuous forces, applied by the next step
  Vector3 m_groundNormal;
  bool m_grounded = false;
  bool m_asleep = false;
  bool m_sleptWithGravity = false;
  int m_stillSteps = 0;
  int m_index = -1;
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vector3 point;
  Vector3 normal;
  float distance = 0.f;
  SceneObject* gameObject() const { return collider ? collider->gameObject() : nullptr; }
};

// Scene queries and settings of the current world's physics. Query results hold colliders that
// are enabled on active objects, as they stood at the last step (or when they were enabled).
class Physics {
 public:
  static constexpr int kAllLayers = -1;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // One entry per collider touching the sphere, in the order the colliders were made.
  static std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask = kAllLayers);
  // The same into a caller's vector (cleared first); returns the count.
  static int OverlapSphere(Vector3 center, float radius, int layerMask, std::vector<Collider*>& results);
  static bool CheckSphere(Vector3 center, float radius, int layerMask = kAllLayers);
  // The nearest collider the ray enters within maxDistance; colliders around the origin are not hit.
  static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity, int layerMask = kAllLayers,
                      RaycastHit* hit = nullptr);

  // Contacts between these two colliders are skipped (or resumed). Kept while either is
  // disabled; dropped when either is destroyed.
  static void IgnoreCollision(const Collider* a, const Collider* b, bool ignore = true);
  static bool GetIgnoreCollision(const Collider* a, const Collider* b);
  // The layer collision matrix; every pair of layers collides until told otherwise.
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);

  static Vector3 gravity();
  static void setGravity(Vector3 g);
  // An endless floor at the given height that bodies rest on (on at height 0 by default). It is
  // not a collider: queries and contact events do not see it.
  static void SetGroundPlane(bool enabled, float height = 0.f);
  // Brings every collider up to its transform now (queries otherwise see the last step).
  static void SyncTransforms();

 private:
  static PhysicsSystem* System();
};

}  // namespace engine
