#pragma once
// The physics step and its broadphase. One per world; components register in OnEnable and leave
// in OnDisable. Game code talks to it through engine::Physics (engine/physics.h).
//
// A step (after LateUpdate, with the frame's deltaTime):
//  1. bodies integrate: continuous forces, gravity and drag into velocity, velocity into the pose;
//  2. every collider is brought up to its transform; what moved remembers where it was;
//  3. fast bodies are stopped where their sweep first touches something they cannot enter;
//  4. candidate pairs come from a uniform grid over the ground plane (x, z); moving pairs are
//     swept; bodies are pushed out of what they entered along the least-penetration direction;
//  5. the ground plane holds bodies up;
//  6. pairs that began to touch get OnCollisionEnter, earliest touch first.
#include <cstdint>
#include <unordered_map>
#include <deque>
#include <vector>

#include "engine/physics.h"
#include "engine/physics_shapes.h"
#include "engine/world_system.h"

namespace engine {

class PhysicsSystem : public WorldSystem {
 public:
  PhysicsSystem();
  ~PhysicsSystem() override;

  void AfterLateUpdate() override;
  void Step(float dt);

  int OverlapSphere(Vector3 center, float radius, int layerMask, std::vector<Collider*>& out);
  bool CheckSphere(Vector3 center, float radius, int layerMask);
  bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit* hit);
  void SyncTransforms();

  void IgnoreCollision(Collider* a, Collider* b, bool ignore);
  bool GetIgnoreCollision(const Collider* a, const Collider* b) const;
  void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
  bool GetIgnoreLayerCollision(int layer1, int layer2) const;

  Vector3 gravity{0.f, -9.81f, 0.f};
  bool groundPlaneEnabled = true;
  float groundHeight = 0.f;
  float friction = 0.6f;                // resting contacts slow sliding and spinning bodies
  float maxSeparationSpeed = 10.f;      // how fast two overlapping bodies are pulled apart
  float cellSize() const { return m_cellSize; }
  void SetCellSize(float size);        // rebuilds the grid
  // Room for this many colliders in every grid cell, now and in cells the grid grows into, so a
  // crowd reaching a new peak in a cell takes no new storage. Never shrinks.
  void ReserveCellRoom(size_t colliders);
  // Ready storage for this many touching pairs at once, so a new peak of contacts takes none.
  void ReserveContacts(size_t pairs);
  // Room in a step's and a query's working lists for this many colliders at once.
  void ReserveWorkRoom(size_t colliders);
  // Ready storage for this many ignored pairs at once (shots passing through what they may not
  // hit). Nothing reads the ignored pairs in their stored order, so their table may grow now.
  void ReserveIgnoredPairs(size_t pairs);

  // A collider's world shape from its transform now.
  static geom::Shape ShapeOfCollider(const Collider& c);

  size_t colliderCount() const { return m_proxies.size() - m_freeSlots.size(); }
  size_t contactCount() const { return m_contacts.size(); }

  // Component plumbing.
  void Register(Collider* c);
  void Unregister(Collider* c);
  void Forget(Collider* c);  // destroyed: drop its ignore pairs
  void Register(Rigidbody* b);
  void Unregister(Rigidbody* b, bool destroying = false);

 private:
  struct Proxy {
    Collider* collider = nullptr;  // none: a free slot
    Rigidbody* body = nullptr;
    uint32_t serial = 0;
    int layer = 0;
    geom::Shape shape;
    geom::Aabb aabb;   // of the shape now
    geom::Aabb cells;  // what the grid holds it under (swept while moving)
    Vector3 prevCenter;
    Vector3 disp;  // this step
    int cx0 = 0, cz0 = 0, cx1 = -1, cz1 = -1;
    int bigIndex = -1;
    uint32_t stamp = 0;
    int contactCount = 0;
    bool fresh = true;  // enabled since the last step: not swept from where it was before
    bool mover = false;
    // Still at the end of the last step and not touched since: while its transform, layer and
    // collider fields stay the same, the step leaves it where it is in the grid.
    bool settled = false;
    uint32_t poseVersion = 0;  // of the transform, when the shape was taken
    Vector3 fieldCenter, fieldSize;
    float fieldRadius = 0.f, fieldHeight = 0.f;
    int fieldDirection = 0;
    bool dynamic() const { return body && !body->isKinematic; }
  };
  struct TouchEvent {
    float toi;
    uint32_t sa, sb;
    Ref<Collider> a, b;
    Vector3 point, normal, relVel;  // normal from b towards a; relVel = a − b
  };

  struct Stop {
    Rigidbody* body;
    float toi;
    Vector3 back;
  };

  static uint64_t PairKey(uint32_t a, uint32_t b) {
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
  }
  struct ContactEntry {
    int a, b;       // slots
    uint32_t step;  // last step that saw them touch
  };
  using ContactMap = std::unordered_map<uint64_t, ContactEntry>;

  static constexpr long kMaxGridCells = 64;      // wider colliders go to the list every query reads
  static constexpr long kMaxGridTotal = 1 << 16;  // cells; beyond, colliders go to that list too
  static constexpr int kGridMargin = 8;
  static constexpr float kSleepSpeed = 0.05f;
  static constexpr int kSleepSteps = 30;
  static constexpr uint64_t kWarmIgnorePairs = 256;

  std::vector<int>& Cell(int cx, int cz) {
    return m_cells[static_cast<size_t>(cx - m_gx0) + static_cast<size_t>(cz - m_gz0) * static_cast<size_t>(m_gw)];
  }
  bool GrowGrid(int cx0, int cz0, int cx1, int cz1);
  ContactMap::iterator EraseContact(ContactMap::iterator it);

  void SyncProxy(Proxy& p);
  static bool FieldsSame(const Proxy& p);
  void RefreshFresh();
  void PlaceInGrid(int slot, const geom::Aabb& box);
  void RemoveFromGrid(int slot);
  // Slots whose grid cells meet the box (a superset of what overlaps it), each once.
  void Gather(const geom::Aabb& box, std::vector<int>& out);
  bool PairAllowed(const Proxy& a, const Proxy& b) const;
  Rigidbody* FindBody(const Collider& c) const;
  void MoveBody(Rigidbody* b, Vector3 delta);
  void MarkGrounded(Rigidbody* b, Vector3 normal);
  void PushOut(int slot, Vector3 normal, float depth);
  void Separate(int a, int b, const geom::Contact& c, float dt);
  void Deliver(Collider* c, const Collision& col);
  void Dispatch(std::vector<TouchEvent>& events);
  void DropContactsOf(int slot);

  std::vector<Proxy> m_proxies;
  std::vector<int> m_freeSlots;
  std::vector<int> m_freshSlots;  // enabled since the last refresh
  std::vector<Rigidbody*> m_bodies;
  std::vector<std::vector<int>> m_cells;  // a dense block of columns, grown to cover what it holds
  int m_gx0 = 0, m_gz0 = 0, m_gw = 0, m_gh = 0;
  std::vector<int> m_big;  // colliders too large for the grid (or outside it), tested by every query
  float m_cellSize = 4.f;
  size_t m_cellRoom = 8;
  uint32_t m_stamp = 0;
  ContactMap m_contacts;  // touching pairs
  uint32_t m_stepIndex = 0;
  std::vector<TouchEvent> m_events;
  std::deque<std::vector<Ref<Component>>> m_deliverLists;  // Deliver's, by nesting level
  size_t m_deliverDepth = 0;
  std::vector<Stop> m_stops;
  std::vector<int> m_stepScratch, m_queryScratch;
  std::vector<int> m_moved;  // this step's movers and colliders displaced since the last one
  using IgnoreMap = std::unordered_map<uint64_t, std::pair<Collider*, Collider*>>;
  IgnoreMap m_ignored;
  std::vector<ContactMap::node_type> m_freeContactNodes;
  std::vector<IgnoreMap::node_type> m_freeIgnoreNodes;
  uint32_t m_layerCollides[32];
  std::vector<Rigidbody*> m_groundedBodies;  // this step, for friction
};

}  // namespace engine
