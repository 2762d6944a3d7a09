/*
 * Keeps the tree of scene objects with their poses and active flags, numbers new objects, and
 * starts or stops components as objects and components are switched on and off. A parent owns its
 * children and the world owns the roots, so moving a transform means handing its object from one
 * list to another. Local poses are what is stored; a change marks the subtree dirty, and the next
 * read works the world pose out from the parent's. Active flags go the other way, pushed down at
 * once, and the world is told only after they are right.
 */
#include "engine/object.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/world.h"

namespace engine {
namespace {
int g_nextInstanceId = 1;
bool g_unnumbered = false;
std::vector<Object*>* g_unnumberedOrder = nullptr;
}  // namespace

// Ids count up from 1, so the 0 left by an unnumbered scope can't be mistaken for a real one.
Object::Object() : m_life(std::make_shared<LifeToken>()), m_instanceId(0) {
  if (!g_unnumbered) {
    m_instanceId = g_nextInstanceId++;
  } else if (g_unnumberedOrder) {
    g_unnumberedOrder->push_back(this);
  }
}
// The token is shared, so a handle that holds it can still read the flag after the object's memory
// is gone.
Object::~Object() { m_life->alive = false; }

bool Object::Numbering() { return !g_unnumbered; }

void Object::TakeInstanceId() {
  m_instanceId = g_nextInstanceId++;
  TakeLateNumbers();
}

// Scopes nest: the previous list and flag are put back on destruction, so they must end in reverse
// order of their making. With a null order, objects are left unnumbered but not listed.
Object::UnnumberedScope::UnnumberedScope(std::vector<Object*>* order) : m_previous(g_unnumberedOrder), m_wasOn(g_unnumbered) {
  g_unnumbered = true;
  g_unnumberedOrder = order;
}

Object::UnnumberedScope::~UnnumberedScope() {
  g_unnumbered = m_wasOn;
  g_unnumberedOrder = m_previous;
}

// After three numbered objects the next id is 4 and this gives 3. Unnumbered objects count only
// once they take an id.
int Object::MadeCount() { return g_nextInstanceId - 1; }

// ---- Transform ----

Transform* Transform::parent() const { return m_parent ? &m_parent->m_transform : nullptr; }

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return &m_children[static_cast<size_t>(index)]->m_transform;
}

// An empty path gives this transform, and so "a/" gives the same as "a". The first child of a
// matching name is followed without going back, so "a/b" fails if only a second "a" holds a "b".
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (const auto& c : cur->m_children)
      if (c->name() == part) {
        next = &c->m_transform;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

int Transform::GetSiblingIndex() const {
  const auto* list = m_parent ? &m_parent->m_transform.m_children : &World::Get().roots();
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == m_owner) return static_cast<int>(i);
  // 0 is also the answer when the object isn't in the list.
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto* list = m_parent ? &m_parent->m_transform.m_children
                        : const_cast<std::vector<std::unique_ptr<SceneObject>>*>(&World::Get().roots());
  auto it = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == m_owner; });
  if (it == list->end()) return;
  auto self = std::move(*it);
  list->erase(it);
  // The index counts places after the removal: moving A to 2 in A B C D gives B C A D. Clamping
  // lets INT32_MAX mean last.
  index = std::clamp(index, 0, static_cast<int>(list->size()));
  list->insert(list->begin() + index, std::move(self));
}

void Transform::SetAsLastSibling() { SetSiblingIndex(INT32_MAX); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

// A transform counts as its own child here, which is how SetParent also refuses an object as its
// own parent.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent())
    if (t == other) return true;
  return false;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent()) t = t->parent();
  return t;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent()) return;
  if (newParent && newParent->IsChildOf(this)) {
    LogWarning("[Transform::SetParent] {} cannot become a child of its own descendant", m_owner->name());
    return;
  }
  // Read before the detach, while the old parents still define the world pose.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  bool wasActive = m_owner->activeInHierarchy();
  World& world = World::Get();
  auto self = world.Detach(m_owner);
  if (!self) return;
  if (newParent) {
    m_parent = newParent->m_owner;
    newParent->m_children.push_back(std::move(self));
  } else {
    m_parent = nullptr;
    world.AdoptRoot(std::move(self));
  }
  MarkWorldDirty();
  m_owner->RefreshActiveInHierarchy(true);
  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
    Vector3 ps = newParent ? newParent->lossyScale() : Vector3::one();
    auto div = [](float a, float b) { return b != 0.f ? a / b : a; };
    // World scale 6 under a parent scale of 2 gives 3; under 0 the world value itself is kept.
    // Writing the field directly is enough because setRotation left this pose dirty and only the
    // parent's has been read since.
    m_localScale = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
  }
  bool nowActive = m_owner->activeInHierarchy();
  // Done last, so that code run by the change sees the new parent and pose.
  if (wasActive && !nowActive) world.Deactivate(m_owner);
  if (!wasActive && nowActive) world.Activate(m_owner);
}

void Transform::MarkWorldDirty() {
  if (m_worldDirty) return;
  m_worldDirty = true;
  for (const auto& c : m_children) c->m_transform.MarkWorldDirty();
}

// The same formulas as composing the parents' poses one by one, so cached and fresh poses agree
// to the bit.
void Transform::ComputeWorld() const {
  if (!m_parent) {
    m_worldPosition = m_localPosition;
    m_worldRotation = m_localRotation;
    m_worldScale = m_localScale;
  } else {
    const Transform& p = m_parent->m_transform;
    // Cleaning the parent first means no clean transform has a dirty ancestor, which
    // MarkWorldDirty's early stop relies on.
    p.UpdateWorld();
    // With an unrotated parent at x 10 and scale 2, a local x of 3 lands at 16.
    m_worldPosition = p.m_worldPosition + p.m_worldRotation * Vector3::Scale(p.m_worldScale, m_localPosition);
    m_worldRotation = (p.m_worldRotation * m_localRotation).normalized();
    m_worldScale = Vector3::Scale(p.m_worldScale, m_localScale);
  }
  ++m_worldVersion;
  m_worldDirty = false;
}

void Transform::setPosition(Vector3 p) {
  m_localPosition = m_parent ? m_parent->m_transform.InverseTransformPoint(p) : p;
  MarkWorldDirty();
}

void Transform::setRotation(Quaternion q) {
  m_localRotation = m_parent ? (Quaternion::Inverse(m_parent->m_transform.rotation()) * q).normalized() : q;
  MarkWorldDirty();
}

Vector3 Transform::TransformPoint(Vector3 p) const {
  return position() + rotation() * Vector3::Scale(lossyScale(), p);
}

// Undoes TransformPoint in reverse order: position, rotation, then scale. An axis of zero scale
// has no inverse and gives 0.
Vector3 Transform::InverseTransformPoint(Vector3 p) const {
  Vector3 local = Quaternion::Inverse(rotation()) * (p - position());
  Vector3 s = lossyScale();
  auto div = [](float a, float b) { return b != 0.f ? a / b : 0.f; };
  return {div(local.x, s.x), div(local.y, s.y), div(local.z, s.z)};
}

void Transform::LookAt(Vector3 worldPoint, Vector3 up) {
  Vector3 d = worldPoint - position();
  // A point at the transform's own position gives no direction, so the rotation stays.
  if (d.sqrMagnitude() > 0.f) setRotation(Quaternion::LookRotation(d, up));
}

// ---- SceneObject ----

SceneObject::SceneObject(std::string name) : m_name(std::move(name)) {}

SceneObject::~SceneObject() {
  // Children first, so a component's destructor can still look at its parents.
  m_transform.m_children.clear();
  m_components.clear();
}

void SceneObject::RefreshActiveInHierarchy(bool all) {
  const SceneObject* p = m_transform.m_parent;
  // Reads only the direct parent's flag, so that one must already be right; the recursion sets
  // each object before its children.
  const bool now = m_activeSelf && (!p || p->m_activeInHierarchy);
  if (now == m_activeInHierarchy && !all) return;  // the subtree below depends only on this flag
  m_activeInHierarchy = now;
  for (const auto& c : m_transform.m_children) c->RefreshActiveInHierarchy(all);
}

int SceneObject::sceneHandle() const {
  const SceneObject* o = this;
  while (o->m_transform.m_parent) o = o->m_transform.m_parent;
  return o->m_scene;
}

void SceneObject::SetActive(bool active) {
  if (m_activeSelf == active) return;
  bool was = activeInHierarchy();
  m_activeSelf = active;
  RefreshActiveInHierarchy();
  bool now = activeInHierarchy();
  World* w = World::Current();
  if (!w) return;
  // Under an inactive parent both values are false, so only the object's own flag changes and the
  // world isn't called.
  if (was && !now) w->Deactivate(this);
  if (!was && now) w->Activate(this);
}

Component* SceneObject::AttachComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // Set before any hook runs, since Awake may already ask for its object or transform.
  raw->m_object = this;
  m_components.push_back(std::move(c));
  World* w = World::Current();
  if (w) {
    if (!w->lifecycleSuspended() && activeInHierarchy()) {
      w->RegisterComponent(raw);
      raw->m_awoken = true;
      raw->Awake();
      // Awake can change all of this. If it switches the component off and on again, setEnabled
      // has already run OnEnable, and m_enabledCalled prevents a second run.
      if (raw->m_enabled && !raw->m_destroyPending && !raw->m_enabledCalled && activeInHierarchy()) {
        raw->m_enabledCalled = true;
        w->EnabledChanged(raw);
        raw->OnEnable();
      }
    }
  }
  return raw;
}

// ---- Component ----

Component::Component() = default;
Component::~Component() = default;

void Component::setEnabled(bool e) {
  if (m_enabled == e) return;
  m_enabled = e;
  // On an inactive object only the flag is kept, with no hook run.
  if (!m_object || !m_object->activeInHierarchy() || m_destroyPending) return;
  if (e && !m_enabledCalled) {
    if (!m_awoken) {
      m_awoken = true;
      Awake();
    }
    m_enabledCalled = true;
    World::Get().EnabledChanged(this);
    OnEnable();
  } else if (!e && m_enabledCalled) {
    // Cleared before OnDisable, as it is set before OnEnable, so a hook that calls setEnabled
    // itself finds the current state and the two hooks stay paired.
    m_enabledCalled = false;
    World::Get().EnabledChanged(this);
    OnDisable();
  }
}

RoutineHandle Component::StartRoutine(Routine routine) { return World::Get().StartRoutine(this, std::move(routine)); }
void Component::StopRoutine(RoutineHandle handle) { World::Get().StopRoutine(handle); }
void Component::StopAllRoutines() { World::Get().StopRoutinesOf(this); }

}  // namespace engine
