/*
 * Steps a world's bodies and colliders from AfterLateUpdate and answers scene queries from the
 * state this leaves. A registered collider owns a slot in m_proxies with its world shape, and a
 * grid over x and z, with m_big for outsized ones, narrows queries and pair tests to nearby slots.
 * Step moves bodies, refreshes proxies, cuts fast moves short, tests and separates pairs, then
 * applies ground, friction and sleep. m_contacts remembers touching pairs, so that a touch is
 * reported once. Events go out last, because handlers may change the very lists the step works on.
 */
#include "engine/physics_system.h"

#include <algorithm>
#include <cmath>

#include "engine/time.h"
#include "engine/world.h"

namespace engine {

ENGINE_REGISTER_SYSTEM(PhysicsSystem, 50);

namespace {

// Erasing keeps the map's node for the next insertion: pairs begin and end touching all the time,
// and a node allocation each time is what a steady frame should not do. Bucket order is the same as
// with erase and emplace.
template <typename Map>
typename Map::iterator Recycle(Map& m, typename Map::iterator it, std::vector<typename Map::node_type>& free) {
  // The next position is taken first, because extracting invalidates the iterator to the extracted
  // entry.
  auto next = std::next(it);
  free.push_back(m.extract(it));
  return next;
}

template <typename Map>
bool EmplaceRecycled(Map& m, const typename Map::key_type& key, typename Map::mapped_type value,
                     std::vector<typename Map::node_type>& free) {
  if (free.empty()) return m.emplace(key, std::move(value)).second;
  // Checked before a node is spent: for a key already present the free list and the stored value
  // both stay as they were.
  if (m.count(key)) return false;
  typename Map::node_type node = std::move(free.back());
  free.pop_back();
  // A node outside a map lets its key be changed, which is what makes it reusable for another
  // pair.
  node.key() = key;
  node.mapped() = std::move(value);
  return m.insert(std::move(node)).inserted;
}

}  // namespace

namespace {

float Comp(Vector3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

int CellOf(float v, float cellSize) {
  // Floor, not truncation, keeps the cells around zero apart: with a cell size of 4, -1 falls in
  // cell -1 and 1 in cell 0. The clamp keeps huge values convertible to int; a NaN would pass
  // through it, so it is caught first.
  float c = v / cellSize;
  if (std::isnan(c)) return 0;
  return static_cast<int>(std::floor(std::clamp(c, -1.0e6f, 1.0e6f)));
}

// A mask of -1 has every bit set and so lets all layers through.
bool InMask(int layerMask, int layer) { return (layerMask >> (layer & 31)) & 1; }

}  // namespace

PhysicsSystem::PhysicsSystem() {
  std::fill(std::begin(m_layerCollides), std::end(m_layerCollides), ~0u);
  // Ready nodes for the pairs that shots pass through (a volley can add dozens in one step). Made
  // in a map of their own, so the live map's buckets, and so its order, are as they would be.
  IgnoreMap warm;
  for (uint64_t k = 0; k < kWarmIgnorePairs; ++k) warm.emplace(k, std::pair<Collider*, Collider*>{});
  // Twice the warm count, since nodes the live map makes by itself end up in this list as well.
  m_freeIgnoreNodes.reserve(2 * kWarmIgnorePairs);
  while (!warm.empty()) m_freeIgnoreNodes.push_back(warm.extract(warm.begin()));
}

PhysicsSystem::~PhysicsSystem() {
  // Normally empty by now (the world frees its objects first); never leave dangling links.
  for (Proxy& p : m_proxies)
    if (p.collider) {
      p.collider->m_proxy = -1;
      p.collider->m_system = nullptr;
    }
  // A disabled collider with ignore pairs has no proxy but still links here, so the loop over
  // proxies misses it.
  for (auto& [key, pair] : m_ignored) {
    pair.first->m_system = nullptr;
    pair.first->m_ignoreCount = 0;
    pair.second->m_system = nullptr;
    pair.second->m_ignoreCount = 0;
  }
  for (Rigidbody* b : m_bodies) b->m_system = nullptr;
}

void PhysicsSystem::AfterLateUpdate() { Step(Time::deltaTime()); }

// ---- shapes ----

geom::Shape PhysicsSystem::ShapeOfCollider(const Collider& c) {
  const Transform& t = c.transform();
  Vector3 pos = t.position();
  Quaternion rot = t.rotation();
  Vector3 sc = t.lossyScale();
  Vector3 as{std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)};
  // The offset takes the signed scale, so a mirrored object mirrors it. Sizes below take the
  // absolute scale, because a negative extent would turn the box range inside out.
  Vector3 wc = pos + rot * Vector3::Scale(sc, c.center);
  switch (c.kind()) {
    case Collider::Kind::Sphere: {
      const auto& s = static_cast<const SphereCollider&>(c);
      return geom::Shape::Sphere(wc, std::fabs(s.radius) * std::max({as.x, as.y, as.z}));
    }
    case Collider::Kind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      int dir = std::clamp(cap.direction, 0, 2);
      Vector3 localAxis = dir == 0 ? Vector3::right() : (dir == 1 ? Vector3::up() : Vector3::forward());
      float axisScale = Comp(as, dir);
      // The two axes across the capsule: for direction 1 (y) these are 2 and 0, z and x. The
      // larger scale of the two sets the radius.
      float radScale = std::max(Comp(as, (dir + 1) % 3), Comp(as, (dir + 2) % 3));
      geom::Shape s;
      s.kind = geom::ShapeKind::Capsule;
      s.center = wc;
      s.radius = std::fabs(cap.radius) * radScale;
      s.axis = rot * localAxis;
      // Height includes the caps, so height 2 and radius 0.5 at scale 1 leave 1 - 0.5 = 0.5. A
      // capsule shorter than its caps stops at 0 and acts as a sphere.
      s.halfLength = std::max(0.f, std::fabs(cap.height) * axisScale * 0.5f - s.radius);
      return s;
    }
    case Collider::Kind::Box: {
      const auto& box = static_cast<const BoxCollider&>(c);
      Vector3 size{std::fabs(box.size.x), std::fabs(box.size.y), std::fabs(box.size.z)};
      return geom::Shape::Box(wc, Vector3::Scale(size, as) * 0.5f, rot);
    }
  }
  return geom::Shape::Sphere(wc, 0.f);
}

// Records what the shape was built from along with the shape, so Step can pass over a collider
// where nothing changed. A new field that affects a shape must be copied here and compared in
// FieldsSame, or edits to it go unnoticed while the collider rests.
void PhysicsSystem::SyncProxy(Proxy& p) {
  const Collider& c = *p.collider;
  p.layer = c.layer();
  p.poseVersion = c.transform().worldVersion();
  p.shape = ShapeOfCollider(c);
  p.aabb = geom::BoundsOf(p.shape);
  p.settled = false;
  p.fieldCenter = c.center;
  switch (c.kind()) {
    case Collider::Kind::Sphere: p.fieldRadius = static_cast<const SphereCollider&>(c).radius; break;
    case Collider::Kind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      p.fieldRadius = cap.radius;
      p.fieldHeight = cap.height;
      p.fieldDirection = cap.direction;
      break;
    }
    case Collider::Kind::Box: p.fieldSize = static_cast<const BoxCollider&>(c).size; break;
  }
}

// Exact comparisons: any change at all takes the shape again.
bool PhysicsSystem::FieldsSame(const Proxy& p) {
  const Collider& c = *p.collider;
  auto same = [](Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // The layer does not affect the shape, but masks and pair rules read the copy in the proxy, so a
  // change must refresh it too.
  if (!same(c.center, p.fieldCenter) || c.layer() != p.layer) return false;
  switch (c.kind()) {
    case Collider::Kind::Sphere: return static_cast<const SphereCollider&>(c).radius == p.fieldRadius;
    case Collider::Kind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      return cap.radius == p.fieldRadius && cap.height == p.fieldHeight && cap.direction == p.fieldDirection;
    }
    case Collider::Kind::Box: return same(static_cast<const BoxCollider&>(c).size, p.fieldSize);
  }
  return false;
}

// ---- grid ----

bool PhysicsSystem::GrowGrid(int cx0, int cz0, int cx1, int cz1) {
  if (m_gw > 0 && cx0 >= m_gx0 && cz0 >= m_gz0 && cx1 < m_gx0 + m_gw && cz1 < m_gz0 + m_gh) return true;
  // The margin saves a rebuild for each new cell a wandering collider reaches. Joining with the
  // old range below means the grid never shrinks here, so cell ranges stored in proxies stay
  // valid.
  long nx0 = long(cx0) - kGridMargin, nz0 = long(cz0) - kGridMargin;
  long nx1 = long(cx1) + kGridMargin, nz1 = long(cz1) + kGridMargin;
  if (m_gw > 0) {
    nx0 = std::min<long>(nx0, m_gx0), nz0 = std::min<long>(nz0, m_gz0);
    nx1 = std::max<long>(nx1, m_gx0 + m_gw - 1), nz1 = std::max<long>(nz1, m_gz0 + m_gh - 1);
  }
  long nw = nx1 - nx0 + 1, nh = nz1 - nz0 + 1;
  // Nothing has changed yet, so after a refusal the old grid still holds and PlaceInGrid falls
  // back to m_big.
  if (nw * nh > kMaxGridTotal) return false;
  std::vector<std::vector<int>> cells(static_cast<size_t>(nw * nh));
  // Room for a crowd in every cell from the start: shots reaching a new cell do not allocate.
  for (auto& c : cells) c.reserve(m_cellRoom);
  for (int z = 0; z < m_gh; ++z)
    for (int x = 0; x < m_gw; ++x) {
      // World cell numbers stay, only the offset differs: with m_gx0 at -2 and nx0 at -5, column 0
      // moves to column 3.
      long nx = m_gx0 + x - nx0, nz = m_gz0 + z - nz0;
      cells[static_cast<size_t>(nx + nz * nw)] = std::move(m_cells[static_cast<size_t>(x + z * m_gw)]);
    }
  m_cells.swap(cells);
  m_gx0 = static_cast<int>(nx0);
  m_gz0 = static_cast<int>(nz0);
  m_gw = static_cast<int>(nw);
  m_gh = static_cast<int>(nh);
  return true;
}

void PhysicsSystem::PlaceInGrid(int slot, const geom::Aabb& box) {
  Proxy& p = m_proxies[static_cast<size_t>(slot)];
  int cx0 = CellOf(box.min.x, m_cellSize), cx1 = CellOf(box.max.x, m_cellSize);
  int cz0 = CellOf(box.min.z, m_cellSize), cz1 = CellOf(box.max.z, m_cellSize);
  // Stored even when the cells turn out the same: Step tests pairs with this box, and SetCellSize
  // places the proxy again from it.
  p.cells = box;
  // A slot is placed when it is in m_big or has a non-empty cell range; cx1 below cx0 marks one
  // that is in neither.
  bool placed = p.bigIndex >= 0 || p.cx1 >= p.cx0;
  // Small moves mostly end here, without touching a cell list.
  if (placed && cx0 == p.cx0 && cx1 == p.cx1 && cz0 == p.cz0 && cz1 == p.cz1) return;
  RemoveFromGrid(slot);
  p.cx0 = cx0;
  p.cx1 = cx1;
  p.cz0 = cz0;
  p.cz1 = cz1;
  long count = long(cx1 - cx0 + 1) * long(cz1 - cz0 + 1);
  if (count > kMaxGridCells || !GrowGrid(cx0, cz0, cx1, cz1)) {
    // Large, or far outside the play area: every query looks at it.
    p.bigIndex = static_cast<int>(m_big.size());
    m_big.push_back(slot);
    return;
  }
  for (int z = cz0; z <= cz1; ++z)
    for (int x = cx0; x <= cx1; ++x) Cell(x, z).push_back(slot);
}

void PhysicsSystem::RemoveFromGrid(int slot) {
  Proxy& p = m_proxies[static_cast<size_t>(slot)];
  if (p.bigIndex >= 0) {
    // The last entry fills the hole and its bigIndex must follow. If the slot is itself the last,
    // it writes to itself, and the -1 below still wins.
    int last = m_big.back();
    m_big[static_cast<size_t>(p.bigIndex)] = last;
    m_proxies[static_cast<size_t>(last)].bigIndex = p.bigIndex;
    m_big.pop_back();
    p.bigIndex = -1;
  } else {
    for (int z = p.cz0; z <= p.cz1; ++z)
      for (int x = p.cx0; x <= p.cx1; ++x) {
        auto& v = Cell(x, z);
        auto f = std::find(v.begin(), v.end(), slot);
        if (f != v.end()) {
          *f = v.back();
          v.pop_back();
        }
      }
  }
  // An empty range, so that removing the slot again finds no cells to visit.
  p.cx0 = p.cz0 = 0;
  p.cx1 = p.cz1 = -1;
}

void PhysicsSystem::ReserveCellRoom(size_t colliders) {
  if (colliders <= m_cellRoom) return;
  m_cellRoom = colliders;
  for (auto& c : m_cells) c.reserve(m_cellRoom);
}

void PhysicsSystem::ReserveContacts(size_t pairs) {
  // Live and free nodes count together, since a live one returns to the free list when its pair
  // parts.
  const size_t have = m_contacts.size() + m_freeContactNodes.size();
  if (pairs <= have) return;
  // The free list holds every node at most, ready ones and those made later alike.
  m_freeContactNodes.reserve(2 * pairs);
  // Made in a map of their own, so the live map's buckets, and so its order, are as they would be.
  ContactMap warm;
  // The keys are placeholders; EmplaceRecycled overwrites them when a node is put to use.
  for (uint64_t k = 0; k < pairs - have; ++k) warm.emplace(k, ContactEntry{});
  while (!warm.empty()) m_freeContactNodes.push_back(warm.extract(warm.begin()));
}

void PhysicsSystem::ReserveWorkRoom(size_t colliders) {
  for (auto* v : {&m_stepScratch, &m_queryScratch, &m_moved, &m_freeSlots}) v->reserve(colliders);
  m_groundedBodies.reserve(colliders);
  m_stops.reserve(colliders);
  m_events.reserve(colliders);
}

void PhysicsSystem::ReserveIgnoredPairs(size_t pairs) {
  m_ignored.reserve(pairs);
  const size_t have = m_ignored.size() + m_freeIgnoreNodes.size();
  if (pairs <= have) return;
  m_freeIgnoreNodes.reserve(2 * pairs);
  IgnoreMap warm;
  for (uint64_t k = 0; k < pairs - have; ++k) warm.emplace(k, std::pair<Collider*, Collider*>{});
  while (!warm.empty()) m_freeIgnoreNodes.push_back(warm.extract(warm.begin()));
}

void PhysicsSystem::SetCellSize(float size) {
  // The lower limit keeps a zero or negative size out of the division in CellOf.
  float s = std::max(0.25f, size);
  if (s == m_cellSize) return;
  m_cellSize = s;
  m_cells.clear();
  m_big.clear();
  m_gx0 = m_gz0 = m_gw = m_gh = 0;
  for (size_t i = 0; i < m_proxies.size(); ++i) {
    Proxy& p = m_proxies[i];
    // Reset by hand, since the lists these indices pointed into are already gone and
    // RemoveFromGrid would look for them.
    p.bigIndex = -1;
    p.cx0 = p.cz0 = 0;
    p.cx1 = p.cz1 = -1;
    if (p.collider) PlaceInGrid(static_cast<int>(i), p.cells);
  }
}

void PhysicsSystem::Gather(const geom::Aabb& box, std::vector<int>& out) {
  out.clear();
  // A slot can lie in several cells but must come out once, so each search takes a new number and
  // marks what it has seen. When the counter wraps to 0, all marks are cleared, or an old one
  // could pass for the current number.
  if (++m_stamp == 0) {
    for (Proxy& p : m_proxies) p.stamp = 0;
    m_stamp = 1;
  }
  auto take = [&](int slot) {
    Proxy& p = m_proxies[static_cast<size_t>(slot)];
    if (p.stamp == m_stamp) return;
    p.stamp = m_stamp;
    out.push_back(slot);
  };
  // Clamped to the grid. With no grid yet the upper bound is -1 and the lower at least 0, so the
  // loops do not run. What comes out is only near the box; callers do the exact tests.
  int cx0 = std::max(CellOf(box.min.x, m_cellSize), m_gx0), cx1 = std::min(CellOf(box.max.x, m_cellSize), m_gx0 + m_gw - 1);
  int cz0 = std::max(CellOf(box.min.z, m_cellSize), m_gz0), cz1 = std::min(CellOf(box.max.z, m_cellSize), m_gz0 + m_gh - 1);
  for (int z = cz0; z <= cz1; ++z)
    for (int x = cx0; x <= cx1; ++x)
      for (int s : Cell(x, z)) take(s);
  for (int s : m_big) take(s);
}

void PhysicsSystem::RefreshFresh() {
  // Colliders registered since the last step are read again, as their object may have been placed
  // after it was enabled. The fresh flag stays set, so Step still treats them as new. A slot freed
  // in the meantime is passed over.
  for (int slot : m_freshSlots) {
    Proxy& p = m_proxies[static_cast<size_t>(slot)];
    if (!p.collider) continue;
    SyncProxy(p);
    PlaceInGrid(slot, p.aabb);
  }
  m_freshSlots.clear();
}

void PhysicsSystem::SyncTransforms() {
  for (size_t i = 0; i < m_proxies.size(); ++i) {
    Proxy& p = m_proxies[i];
    if (!p.collider) continue;
    SyncProxy(p);
    // prevCenter is left alone, so the next step still measures the whole move from where the last
    // one ended.
    PlaceInGrid(static_cast<int>(i), p.aabb.Union(p.cells));
    p.settled = false;
  }
  m_freshSlots.clear();
}

// ---- registration ----

Rigidbody* PhysicsSystem::FindBody(const Collider& c) const {
  // Goes from the object upwards, so the nearest body wins. Checking m_system passes over bodies
  // not registered here, which is why registering or removing a body asks this again for the
  // colliders concerned.
  for (const SceneObject* o = c.gameObject(); o;
       o = o->transform().parent() ? o->transform().parent()->gameObject() : nullptr)
    for (const auto& comp : o->components())
      if (auto* b = dynamic_cast<Rigidbody*>(comp.get()); b && b->m_system == this) return b;
  return nullptr;
}

void PhysicsSystem::Register(Collider* c) {
  if (!c || c->m_proxy >= 0) return;
  int slot;
  if (!m_freeSlots.empty()) {
    slot = m_freeSlots.back();
    m_freeSlots.pop_back();
  } else {
    slot = static_cast<int>(m_proxies.size());
    m_proxies.emplace_back();
  }
  Proxy& p = m_proxies[static_cast<size_t>(slot)];
  // Wiped whole, so that no contact count, cell range or body from the slot's last holder
  // survives.
  p = Proxy{};
  p.collider = c;
  p.serial = c->m_serial;
  p.body = FindBody(*c);
  c->m_system = this;
  c->m_proxy = slot;
  SyncProxy(p);
  p.prevCenter = p.shape.center;
  PlaceInGrid(slot, p.aabb);
  m_freshSlots.push_back(slot);
}

void PhysicsSystem::Unregister(Collider* c) {
  int slot = c->m_proxy;
  if (slot < 0 || c->m_system != this) return;
  Proxy& p = m_proxies[static_cast<size_t>(slot)];
  // The order matters: dropping contacts still needs the proxy's body in order to wake it, and
  // leaving the grid needs its cell range, so both come before the proxy is wiped.
  if (p.contactCount > 0) DropContactsOf(slot);
  RemoveFromGrid(slot);
  p = Proxy{};
  m_freeSlots.push_back(slot);
  c->m_proxy = -1;
  // With ignore pairs left the link stays, because m_ignored still holds this collider.
  if (c->m_ignoreCount == 0) c->m_system = nullptr;
}

void PhysicsSystem::DropContactsOf(int slot) {
  for (auto it = m_contacts.begin(); it != m_contacts.end();) {
    if (it->second.a == slot || it->second.b == slot)
      it = EraseContact(it);
    else
      ++it;
  }
}

// The one way out of m_contacts. It keeps contactCount in step with the map, and Unregister relies
// on that count to skip the search when it is 0.
PhysicsSystem::ContactMap::iterator PhysicsSystem::EraseContact(ContactMap::iterator it) {
  for (int slot : {it->second.a, it->second.b}) {
    Proxy& p = m_proxies[static_cast<size_t>(slot)];
    p.contactCount--;
    if (p.body && p.body->m_asleep) p.body->WakeUp();  // its support may be gone
  }
  return Recycle(m_contacts, it, m_freeContactNodes);
}

void PhysicsSystem::Forget(Collider* c) {
  for (auto it = m_ignored.begin(); it != m_ignored.end();) {
    auto [a, b] = it->second;
    if (a == c || b == c) {
      // The other collider lives on, so its count must drop too: PairAllowed and
      // GetIgnoreCollision read a count of 0 as having no pairs to look up.
      --a->m_ignoreCount;
      --b->m_ignoreCount;
      it = Recycle(m_ignored, it, m_freeIgnoreNodes);
    } else {
      ++it;
    }
  }
  c->m_ignoreCount = 0;
  c->m_system = nullptr;
}

void PhysicsSystem::Register(Rigidbody* b) {
  if (!b || b->m_system) return;
  b->m_system = this;
  b->m_index = static_cast<int>(m_bodies.size());
  m_bodies.push_back(b);
  // Each collider below is asked afresh instead of simply being given b, because a nearer body may
  // own it. m_system is already set, so FindBody can see the new body.
  b->gameObject()->ForEachComponentInChildren<Collider>([this](Collider* c) {
    if (c->m_proxy >= 0 && c->m_system == this) m_proxies[static_cast<size_t>(c->m_proxy)].body = FindBody(*c);
  });
}

void PhysicsSystem::Unregister(Rigidbody* b, bool destroying) {
  if (!b || b->m_system != this) return;
  size_t i = static_cast<size_t>(b->m_index);
  // The last body takes the hole and its index follows. When b is the last it writes to itself,
  // and its index becomes -1 below.
  m_bodies[i] = m_bodies.back();
  m_bodies[i]->m_index = b->m_index;
  m_bodies.pop_back();
  // Cleared before the loop below, or FindBody would hand the same body straight back.
  b->m_system = nullptr;
  b->m_index = -1;
  // While objects are being freed their hierarchy may be half gone: just let go of the body.
  for (Proxy& p : m_proxies)
    if (p.collider && p.body == b) p.body = destroying ? nullptr : FindBody(*p.collider);
  if (b->m_grounded) {
    // The list holds plain pointers until the next step clears it, so a body that leaves must be
    // taken out now.
    auto it = std::find(m_groundedBodies.begin(), m_groundedBodies.end(), b);
    if (it != m_groundedBodies.end()) m_groundedBodies.erase(it);
  }
}

// ---- ignore rules ----

void PhysicsSystem::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
  if (!a || !b || a == b) return;
  uint64_t key = PairKey(a->m_serial, b->m_serial);
  if (ignore) {
    // Counts rise only when the pair is new, so ignoring a pair twice still takes a single resume
    // to undo.
    if (EmplaceRecycled(m_ignored, key, std::make_pair(a, b), m_freeIgnoreNodes)) {
      ++a->m_ignoreCount;
      ++b->m_ignoreCount;
      a->m_system = this;
      b->m_system = this;
    }
    return;
  }
  auto it = m_ignored.find(key);
  if (it == m_ignored.end()) return;
  Recycle(m_ignored, it, m_freeIgnoreNodes);
  for (Collider* c : {a, b})
    if (--c->m_ignoreCount == 0 && c->m_proxy < 0) c->m_system = nullptr;
}

bool PhysicsSystem::GetIgnoreCollision(const Collider* a, const Collider* b) const {
  if (!a || !b || a->m_ignoreCount == 0 || b->m_ignoreCount == 0) return false;
  return m_ignored.count(PairKey(a->m_serial, b->m_serial)) > 0;
}

void PhysicsSystem::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  // Shifting a 32-bit value by a layer outside 0 to 31 would be undefined, so such calls do
  // nothing.
  if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return;
  uint32_t b1 = 1u << layer1, b2 = 1u << layer2;
  if (ignore) {
    // Both rows are written, which keeps the matrix symmetric and lets a check read just one.
    // Layers 3 and 5 clear bit 5 of row 3 and bit 3 of row 5.
    m_layerCollides[layer1] &= ~b2;
    m_layerCollides[layer2] &= ~b1;
  } else {
    m_layerCollides[layer1] |= b2;
    m_layerCollides[layer2] |= b1;
  }
}

bool PhysicsSystem::GetIgnoreLayerCollision(int layer1, int layer2) const {
  if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return false;
  return !((m_layerCollides[layer1] >> layer2) & 1u);
}

bool PhysicsSystem::PairAllowed(const Proxy& a, const Proxy& b) const {
  // Colliders moved by one body, or sharing an object, never count as touching each other.
  if (a.body && a.body == b.body) return false;
  if (a.collider->gameObject() == b.collider->gameObject()) return false;
  if (!((m_layerCollides[a.layer & 31] >> (b.layer & 31)) & 1u)) return false;
  // A pair can be in the map only if both counts are above zero, so most lookups are avoided.
  if (a.collider->m_ignoreCount > 0 && b.collider->m_ignoreCount > 0 &&
      m_ignored.count(PairKey(a.serial, b.serial)))
    return false;
  return true;
}

// ---- queries ----

int PhysicsSystem::OverlapSphere(Vector3 center, float radius, int layerMask, std::vector<Collider*>& out) {
  out.clear();
  // Written this way round so that a NaN radius is refused along with negative ones.
  if (!(radius >= 0.f)) return 0;
  RefreshFresh();
  geom::Shape q = geom::Shape::Sphere(center, radius);
  geom::Aabb box = geom::BoundsOf(q);
  Gather(box, m_queryScratch);
  for (int slot : m_queryScratch) {
    const Proxy& p = m_proxies[static_cast<size_t>(slot)];
    // Cells are coarse, so the bounds weed out most candidates before the exact gap is worked out.
    if (!InMask(layerMask, p.layer) || !p.aabb.Overlaps(box)) continue;
    if (geom::Separation(q, p.shape) <= 0.f) out.push_back(p.collider);
  }
  // Gather's order depends on how slots fell into cells; sorting by serial makes the result
  // independent of the grid.
  std::sort(out.begin(), out.end(), [](const Collider* a, const Collider* b) { return a->m_serial < b->m_serial; });
  return static_cast<int>(out.size());
}

bool PhysicsSystem::CheckSphere(Vector3 center, float radius, int layerMask) {
  if (!(radius >= 0.f)) return false;
  RefreshFresh();
  geom::Shape q = geom::Shape::Sphere(center, radius);
  geom::Aabb box = geom::BoundsOf(q);
  Gather(box, m_queryScratch);
  for (int slot : m_queryScratch) {
    const Proxy& p = m_proxies[static_cast<size_t>(slot)];
    if (InMask(layerMask, p.layer) && p.aabb.Overlaps(box) && geom::Separation(q, p.shape) <= 0.f) return true;
  }
  return false;
}

bool PhysicsSystem::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit* hit) {
  float len = direction.magnitude();
  if (!(len > 1e-12f) || !(maxDistance >= 0.f)) return false;
  RefreshFresh();
  Vector3 d = direction / len;
  // Starts at the limit and shrinks with every hit. It is passed on as the ray's length, so shapes
  // further away fail early.
  float best = maxDistance;
  int bestSlot = -1;
  Vector3 bestNormal;
  if (++m_stamp == 0) {
    for (Proxy& p : m_proxies) p.stamp = 0;
    m_stamp = 1;
  }
  auto test = [&](int slot) {
    Proxy& p = m_proxies[static_cast<size_t>(slot)];
    if (p.stamp == m_stamp) return;
    p.stamp = m_stamp;
    if (!InMask(layerMask, p.layer)) return;
    float t;
    Vector3 n;
    // RayCast accepts a hit exactly at best. That lets one right at maxDistance count, while the
    // second test keeps the first of two equally near hits.
    if (geom::RayCast(p.shape, origin, d, best, t, n) && (bestSlot < 0 || t < best)) {
      best = t;
      bestSlot = slot;
      bestNormal = n;
    }
  };
  for (int s : m_big) test(s);
  if (m_gw > 0) {
    // Walk the grid columns the ray crosses, nearest first, until a hit is nearer than the next.
    const float cs = m_cellSize;
    float tEnter = 0.f, tExit = maxDistance;
    const int gx1 = m_gx0 + m_gw - 1, gz1 = m_gz0 + m_gh - 1;
    float lo[2] = {m_gx0 * cs, m_gz0 * cs}, hi[2] = {(gx1 + 1) * cs, (gz1 + 1) * cs};
    float o2[2] = {origin.x, origin.z}, d2[2] = {d.x, d.z};
    bool inside = true;
    // Cuts the ray down to the part above the grid's rectangle. On an axis it runs parallel to, it
    // is either within the range all along or never.
    for (int a = 0; a < 2 && inside; ++a) {
      if (std::fabs(d2[a]) < 1e-12f) {
        inside = o2[a] >= lo[a] && o2[a] <= hi[a];
        continue;
      }
      float t1 = (lo[a] - o2[a]) / d2[a], t2 = (hi[a] - o2[a]) / d2[a];
      if (t1 > t2) std::swap(t1, t2);
      tEnter = std::max(tEnter, t1);
      tExit = std::min(tExit, t2);
    }
    if (inside && tEnter <= tExit) {
      Vector3 start = origin + d * tEnter;
      // Rounding can put the entry point a hair outside the border cell, hence the clamp.
      int cx = std::clamp(CellOf(start.x, cs), m_gx0, gx1);
      int cz = std::clamp(CellOf(start.z, cs), m_gz0, gz1);
      const float inf = Physics::kInfinity;
      int sx = d.x > 0.f ? 1 : -1, sz = d.z > 0.f ? 1 : -1;
      // Distance from the ray's origin to the next cell border on each axis; dX and dZ are the
      // distances between borders. With cells of 4, origin x at 1 and d.x of 0.5, the first border
      // is at (4 - 1) / 0.5 = 6 and the others follow every 8.
      float tMaxX = std::fabs(d.x) < 1e-12f ? inf : ((cx + (sx > 0 ? 1 : 0)) * cs - origin.x) / d.x;
      float tMaxZ = std::fabs(d.z) < 1e-12f ? inf : ((cz + (sz > 0 ? 1 : 0)) * cs - origin.z) / d.z;
      float dX = std::fabs(d.x) < 1e-12f ? inf : cs / std::fabs(d.x);
      float dZ = std::fabs(d.z) < 1e-12f ? inf : cs / std::fabs(d.z);
      for (int guard = 0; guard < 1 << 22; ++guard) {
        for (int s : Cell(cx, cz)) test(s);
        float tNext = std::min(tMaxX, tMaxZ);
        // A hit is final only if it comes before the next border. A long shape listed in this cell
        // may be struck further on, in a column where something else is nearer.
        if ((bestSlot >= 0 && best <= tNext) || tNext > tExit) break;
        if (tMaxX < tMaxZ) {
          cx += sx;
          tMaxX += dX;
        } else {
          cz += sz;
          tMaxZ += dZ;
        }
        if (cx < m_gx0 || cx > gx1 || cz < m_gz0 || cz > gz1) break;
      }
    }
  }
  if (bestSlot < 0) return false;
  if (hit) {
    hit->collider = m_proxies[static_cast<size_t>(bestSlot)].collider;
    hit->distance = best;
    hit->point = origin + d * best;
    hit->normal = bestNormal;
  }
  return true;
}

// ---- step ----

void PhysicsSystem::MoveBody(Rigidbody* b, Vector3 delta) {
  // Moves only the transform; the caller must bring the proxies along, as PushOut and the stops in
  // Step do.
  Transform& t = b->transform();
  t.setPosition(t.position() + delta);
}

void PhysicsSystem::MarkGrounded(Rigidbody* b, Vector3 normal) {
  // A normal with y of 0.7 leans about 45.6°, so steeper slopes do not count as ground.
  if (normal.y <= 0.7f) return;
  // The flag keeps a body from being listed twice, however many contacts hold it up, and the most
  // upright normal is kept for friction.
  if (!b->m_grounded) m_groundedBodies.push_back(b);
  if (!b->m_grounded || normal.y > b->m_groundNormal.y) b->m_groundNormal = normal;
  b->m_grounded = true;
}

// The slot's proxy must have a body. The proxy is shifted together with the transform, so pairs
// tested later in the same step see the new place.
void PhysicsSystem::PushOut(int slot, Vector3 normal, float depth) {
  Proxy& p = m_proxies[static_cast<size_t>(slot)];
  if (depth > 0.f) {
    if (p.body->m_asleep) p.body->WakeUp();
    Vector3 delta = normal * depth;
    MoveBody(p.body, delta);
    p.shape = geom::Translated(p.shape, delta);
    p.aabb = geom::BoundsOf(p.shape);
    p.settled = false;
    // Cells only widen here, so later pair tests still cover the path taken before the push.
    PlaceInGrid(slot, p.cells.Union(p.aabb));
  }
}

void PhysicsSystem::Separate(int ia, int ib, const geom::Contact& c, float dt) {
  Proxy& a = m_proxies[static_cast<size_t>(ia)];
  Proxy& b = m_proxies[static_cast<size_t>(ib)];
  float depth = std::max(0.f, -c.separation);
  Vector3 n = c.normal;
  bool da = a.dynamic(), db = b.dynamic();
  auto stopInto = [](Rigidbody* body, Vector3 dir) {
    // Takes away only the speed into the surface: a velocity of (3, -2, 0) against an upward
    // normal becomes (3, 0, 0), and sliding goes on.
    float vn = Vector3::Dot(body->velocity, dir);
    if (vn < 0.f) body->velocity -= dir * vn;
  };
  if (da && !db) {
    PushOut(ia, n, depth);
    stopInto(a.body, n);
    MarkGrounded(a.body, n);
  } else if (db && !da) {
    PushOut(ib, -n, depth);
    stopInto(b.body, -n);
    MarkGrounded(b.body, -n);
  } else if (da && db) {
    if (a.body->m_asleep) a.body->WakeUp();
    if (b.body->m_asleep) b.body->WakeUp();
    // Shares go by inverse mass, a mass of 0 or less counting as 1. Masses 1 and 3 give shares of
    // 0.75 and 0.25, so a move of 0.4 splits into 0.3 and 0.1.
    float wa = a.body->mass > 0.f ? 1.f / a.body->mass : 1.f;
    float wb = b.body->mass > 0.f ? 1.f / b.body->mass : 1.f;
    float sum = wa + wb;
    wa /= sum;
    wb /= sum;
    // Bodies that start inside each other drift apart rather than jump.
    float move = std::min(depth, maxSeparationSpeed * dt);
    PushOut(ia, n, move * wa);
    PushOut(ib, -n, move * wb);
    float vn = Vector3::Dot(a.body->velocity - b.body->velocity, n);
    // Only a closing pair is changed. The two changes add up to the closing speed and keep
    // momentum: for masses 1 and 3 closing at 4, the lighter body changes by 3 and the heavier by
    // 1.
    if (vn < 0.f) {
      a.body->velocity -= n * (vn * wa);
      b.body->velocity += n * (vn * wb);
    }
    MarkGrounded(a.body, n);
    MarkGrounded(b.body, -n);
  }
}

void PhysicsSystem::Step(float dt) {
  // Turns a negative or NaN time into a step of no length.
  if (!(dt >= 0.f)) dt = 0.f;
  const float gravityMag = gravity.magnitude();

  // 1. Bodies.
  for (Rigidbody* b : m_bodies) {
    if (b->m_asleep) {
      // velocity and the other fields are plain members that game code writes without a call, so a
      // sleeping body has to be compared here to notice it.
      bool disturbed = b->isKinematic || b->velocity != Vector3::zero() || b->angularVelocity != Vector3::zero() ||
                       b->useGravity != b->m_sleptWithGravity;
      if (!disturbed) continue;
      b->WakeUp();
    }
    b->m_grounded = false;
    if (b->isKinematic || !b->isActiveAndEnabled()) {
      // Forces added while the body cannot be integrated are dropped, not saved up.
      b->m_pendingAccel = {};
      continue;
    }
    Vector3 v = b->velocity + (b->m_pendingAccel + (b->useGravity ? gravity : Vector3::zero())) * dt;
    b->m_pendingAccel = {};
    // Drag 2 over 0.02 s leaves 0.96 of the speed. The floor at 0 stops a large drag or a long
    // step from reversing the motion.
    if (b->drag > 0.f) v *= std::max(0.f, 1.f - b->drag * dt);
    Vector3 w = b->angularVelocity;
    if (b->angularDrag > 0.f) w *= std::max(0.f, 1.f - b->angularDrag * dt);
    b->velocity = v;
    b->angularVelocity = w;
    if (dt <= 0.f) continue;
    Transform& t = b->transform();
    // Uses the velocity just updated, so this step's gravity and forces already count in the move.
    if (v.sqrMagnitude() > 0.f) t.setPosition(t.position() + v * dt);
    float wm = w.magnitude();
    if (wm > 1e-6f)
      t.setRotation((Quaternion::AngleAxis(wm * dt * Mathf::Rad2Deg, w / wm) * t.rotation()).normalized());
  }
  m_groundedBodies.clear();

  // 2. Colliders up to their transforms. What moved (or was moved between steps) is listed for
  // the sweeps and pair tests below, in slot order.
  m_moved.clear();
  for (size_t i = 0; i < m_proxies.size(); ++i) {
    Proxy& p = m_proxies[i];
    if (!p.collider) continue;
    // Most colliders (the map, parked mechs, resting pickups) did not move: their shape, place in
    // the grid and zero displacement stay as the last step left them.
    if (p.settled && !p.fresh && !(p.body && !p.body->m_asleep) &&
        p.collider->transform().worldVersion() == p.poseVersion && FieldsSame(p)) {
      p.disp = p.shape.center - p.prevCenter;
      p.mover = false;
      if (p.disp != Vector3::zero()) m_moved.push_back(static_cast<int>(i));
      continue;
    }
    geom::Shape old = p.shape;
    SyncProxy(p);
    // The object may have been moved since Register, and that must not count as a sweep.
    if (p.fresh) p.prevCenter = p.shape.center;
    p.disp = p.shape.center - p.prevCenter;
    bool changed = !geom::SameShape(old, p.shape);
    if (changed && p.body && p.body->m_asleep) p.body->WakeUp();  // moved by game code
    // An awake body is a mover even when it stands still, so its contacts are tested again every
    // step.
    p.mover = p.fresh || changed || (p.body && !p.body->m_asleep);
    geom::Aabb cells = p.aabb;
    // Joins the box at its start to the box now, so that whatever was passed on the way is found.
    // After a move of 5 along x, a box from 10 to 11 covers 5 to 11.
    if (p.mover) cells = cells.Union({p.aabb.min - p.disp, p.aabb.max - p.disp});
    PlaceInGrid(static_cast<int>(i), cells);
    if (p.mover || p.disp != Vector3::zero()) m_moved.push_back(static_cast<int>(i));
  }
  m_freshSlots.clear();

  // 3. A body that moved further than its own thickness stops where it first met something solid.
  m_stops.clear();
  for (int slot : m_moved) {
    const size_t i = static_cast<size_t>(slot);
    Proxy& p = m_proxies[i];
    if (!p.collider || !p.dynamic() || p.fresh) continue;
    // A sphere of radius 0.5 is swept once it moves more than 0.25 in a step; shorter moves are
    // left to the push-out below.
    if (p.disp.magnitude() <= 0.5f * p.shape.thickness()) continue;
    Gather(p.cells, m_stepScratch);
    for (int j : m_stepScratch) {
      const Proxy& q = m_proxies[static_cast<size_t>(j)];
      if (static_cast<size_t>(j) == i || q.dynamic() || !p.cells.Overlaps(q.cells) || !PairAllowed(p, q)) continue;
      float toi = geom::SweepFirstTouch(p.shape, p.disp - q.disp, q.shape);
      // At 0 the pair overlapped from the start, and stopping there would pin the body in place.
      // At 1 they meet only at the end, so there is nothing to take back.
      if (toi <= 0.f || toi >= 1.f) continue;
      auto it = std::find_if(m_stops.begin(), m_stops.end(), [&](const Stop& s) { return s.body == p.body; });
      // The part of the move to undo: a move of 4 with a touch at 0.25 goes back by 3. A body with
      // several colliders keeps the earliest stop.
      Vector3 back = p.disp * (toi - 1.f);
      if (it == m_stops.end())
        m_stops.push_back({p.body, toi, back});
      else if (toi < it->toi)
        *it = {p.body, toi, back};
    }
  }
  for (const Stop& s : m_stops) {
    MoveBody(s.body, s.back);
    // All colliders of the body moved back with it, so each is read again. Their cells keep the
    // full sweep, which is wider than needed but misses nothing.
    for (size_t i = 0; i < m_proxies.size(); ++i) {
      Proxy& p = m_proxies[i];
      if (!p.collider || p.body != s.body) continue;
      SyncProxy(p);
      p.disp = p.shape.center - p.prevCenter;
    }
  }

  // 4. Pairs: touches, and bodies pushed out of what they entered.
  ++m_stepIndex;
  m_events.clear();
  for (int slot : m_moved) {
    const size_t i = static_cast<size_t>(slot);
    if (!m_proxies[i].collider || !m_proxies[i].mover) continue;
    Gather(m_proxies[i].cells, m_stepScratch);
    for (int jj : m_stepScratch) {
      size_t j = static_cast<size_t>(jj);
      Proxy& a = m_proxies[i];
      Proxy& b = m_proxies[j];
      // Two movers find each other from both sides; the pair is handled from the lower slot only,
      // or it would be pushed twice.
      if (j == i || !b.collider || (b.mover && j < i)) continue;
      if (!a.cells.Overlaps(b.cells) || !PairAllowed(a, b)) continue;
      Vector3 d = a.disp - b.disp;
      uint64_t key = PairKey(a.serial, b.serial);
      // Measured where the shapes stand now, including pushes from pairs handled earlier in this
      // loop.
      geom::Contact end = geom::ContactOf(a.shape, b.shape);
      auto known = m_contacts.find(key);
      if (known != m_contacts.end() && end.separation <= 0.f) {
        known->second.step = m_stepIndex;  // still touching
      } else {
        float toi = geom::SweepFirstTouch(a.shape, d, b.shape, end.separation);
        if (toi < 0.f) continue;
        // Apart at the end but touching on the way still counts as the same touch, so no second
        // event is sent.
        if (known != m_contacts.end()) {
          known->second.step = m_stepIndex;
        } else {
          EmplaceRecycled(m_contacts, key, ContactEntry{static_cast<int>(i), jj, m_stepIndex}, m_freeContactNodes);
          a.contactCount++;
          b.contactCount++;
          // Reported where they first met within the step.
          geom::Contact at = toi < 1.f ? geom::ContactOf(geom::Translated(a.shape, d * (toi - 1.f)), b.shape) : end;
          // Held as references that can be asked again later, because a handler of an earlier
          // event may have destroyed either collider. The serials stay usable for sorting.
          m_events.push_back({toi, a.serial, b.serial, Ref<Collider>(a.collider), Ref<Collider>(b.collider), at.point,
                              at.normal, dt > 0.f ? d / dt : Vector3::zero()});
        }
      }
      // Only an overlap at the end of the step is pushed apart; a pair that touched in passing
      // gets the event alone.
      if (end.separation <= 0.f && (a.dynamic() || b.dynamic())) Separate(static_cast<int>(i), jj, end, dt);
    }
  }

  // 5. The ground plane.
  if (groundPlaneEnabled) {
    for (size_t i = 0; i < m_proxies.size(); ++i) {
      Proxy& p = m_proxies[i];
      if (!p.collider || !p.dynamic() || p.body->m_asleep) continue;
      float low = p.aabb.min.y;
      // A collider exactly at ground height goes on: its push is zero, but it must still be marked
      // as grounded.
      if (low > groundHeight) continue;
      PushOut(static_cast<int>(i), Vector3::up(), groundHeight - low);
      if (p.body->velocity.y < 0.f) p.body->velocity.y = 0.f;
      MarkGrounded(p.body, Vector3::up());
    }
  }

  // 6. Resting friction, once per body.
  const float slow = friction * gravityMag * dt;
  for (Rigidbody* b : m_groundedBodies) {
    Vector3 n = b->m_groundNormal;
    Vector3 v = b->velocity;
    float vn = Vector3::Dot(v, n);
    Vector3 vt = v - n * vn;
    float sp = vt.magnitude();
    // The first branch also covers a sliding speed of 0, which would otherwise be divided by.
    // Speed along the normal is left as it was.
    b->velocity = sp <= slow ? n * vn : v - vt * (slow / sp);
    b->angularVelocity = Vector3::MoveTowards(b->angularVelocity, Vector3::zero(), 2.f * slow);
  }
  // Bodies that have rested still for half a second go to sleep.
  for (Rigidbody* b : m_bodies) {
    if (b->m_asleep || b->isKinematic) continue;
    bool still = b->m_grounded && b->velocity.sqrMagnitude() < kSleepSpeed * kSleepSpeed &&
                 b->angularVelocity.sqrMagnitude() < kSleepSpeed * kSleepSpeed;
    b->m_stillSteps = still ? b->m_stillSteps + 1 : 0;
    if (b->m_stillSteps >= kSleepSteps) {
      b->m_asleep = true;
      b->m_sleptWithGravity = b->useGravity;
      // Zeroed so that any speed found at the next step must have been set from outside, which is
      // what wakes the body.
      b->velocity = {};
      b->angularVelocity = {};
    }
  }

  // 7. Pairs no longer touching part; pairs where nothing moved stay as they were.
  for (auto it = m_contacts.begin(); it != m_contacts.end();) {
    ContactEntry& e = it->second;
    if (e.step != m_stepIndex) {
      const Proxy& a = m_proxies[static_cast<size_t>(e.a)];
      const Proxy& b = m_proxies[static_cast<size_t>(e.b)];
      // When neither side moved, the pair was never tested above, so a missing step number says
      // nothing. The contact stays unless the ignore rules now forbid it.
      if (!a.mover && !b.mover && PairAllowed(a, b)) {
        e.step = m_stepIndex;
      } else {
        it = EraseContact(it);
        continue;
      }
    }
    ++it;
  }
  for (Proxy& p : m_proxies)
    if (p.collider) {
      // Taken after all pushes, so the next sweep begins where this step really left the collider.
      p.prevCenter = p.shape.center;
      p.fresh = false;
      p.settled = !p.mover;
    }

  // 8. Events, earliest touch first. Handlers may enable, disable or destroy anything.
  std::sort(m_events.begin(), m_events.end(), [](const TouchEvent& x, const TouchEvent& y) {
    // Ties are settled by the pair's serials, so the order of events does not depend on the grid.
    if (x.toi != y.toi) return x.toi < y.toi;
    uint64_t kx = PairKey(x.sa, x.sb), ky = PairKey(y.sa, y.sb);
    return kx < ky;
  });
  // Moved into a list of its own, so a handler that leads to changes in m_events cannot disturb
  // the loop over these events.
  std::vector<TouchEvent> events;
  events.swap(m_events);
  Dispatch(events);
}

void PhysicsSystem::Deliver(Collider* c, const Collision& col) {
  SceneObject* o = c->gameObject();
  // One kept list per nesting level (a handler may cause another contact), so a contact allocates
  // nothing once the lists have grown.
  if (m_deliverLists.size() <= m_deliverDepth) m_deliverLists.emplace_back();
  std::vector<Ref<Component>>& targets = m_deliverLists[m_deliverDepth];
  targets.clear();
  // Receivers are gathered before any is called, since a handler may add or remove components
  // while the object's list would still be walked.
  auto collect = [&](SceneObject* obj) {
    for (const auto& comp : obj->components())
      if (comp->isActiveAndEnabled()) targets.emplace_back(comp.get());
  };
  collect(o);
  Rigidbody* body = c->m_proxy >= 0 ? m_proxies[static_cast<size_t>(c->m_proxy)].body : nullptr;
  // Skipped when the body sits on the collider's own object, or its components would hear the same
  // touch twice.
  if (body && body->gameObject() != o) collect(body->gameObject());
  ++m_deliverDepth;
  // Asked again just before each call: an earlier receiver may have destroyed or disabled this
  // one.
  for (auto& r : targets)
    if (Component* comp = r.get(); comp && comp->isActiveAndEnabled()) comp->OnCollisionEnter(col);
  --m_deliverDepth;
  targets.clear();
}

void PhysicsSystem::Dispatch(std::vector<TouchEvent>& events) {
  for (TouchEvent& e : events) {
    Collider* a = e.a.get();
    Collider* b = e.b.get();
    // A collider switched off by an earlier handler of this step touches nothing more.
    if (!a || !b || a->m_proxy < 0 || b->m_proxy < 0) continue;
    Collision toA;
    toA.collider = b;
    toA.gameObject = b->gameObject();
    toA.rigidbody = m_proxies[static_cast<size_t>(b->m_proxy)].body;
    toA.thisCollider = a;
    toA.point = e.point;
    toA.normal = e.normal;
    toA.relativeVelocity = e.relVel;
    // The same touch seen from the other side, so the normal and the relative velocity change sign
    // while the point stays.
    Collision toB;
    toB.collider = a;
    toB.gameObject = a->gameObject();
    toB.rigidbody = m_proxies[static_cast<size_t>(a->m_proxy)].body;
    toB.thisCollider = b;
    toB.point = e.point;
    toB.normal = -e.normal;
    toB.relativeVelocity = -e.relVel;
    Deliver(a, toA);
    // The handlers on a's side may have destroyed or disabled b, so its reference is checked
    // before b itself is read.
    if (e.b.get() && b->m_proxy >= 0) Deliver(b, toB);
  }
  if (m_events.empty()) {
    events.clear();
    m_events.swap(events);  // keep the capacity
  }
}

}  // namespace engine
