#pragma once
// Scene objects, their transforms and components.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {

class SceneObject;
class Component;
class World;
struct Collision;

namespace detail {
// Dense integer ids of component types, from the type registry (ids from 1; a type not registered
// gets one the first time it is met). Whether a type casts to another is found once per pair and
// kept, so lookups compare integers instead of walking type information.
uint32_t ComponentTypeIdOf(const Component& c);
constexpr uint32_t kCastCacheSize = 2048;
template <typename T>
struct CastCache {
  // 0: not known yet, 1: casts, 2: does not.
  static inline std::atomic<uint8_t> known[kCastCacheSize] = {};
};
// Types reached from Component by a plain (non-virtual, unambiguous) base: a cast found to hold
// for a dynamic type holds as a static_cast for every object of that type.
template <typename T>
inline constexpr bool kStaticCastable = std::is_base_of_v<Component, T> && requires(Component* c) { static_cast<T*>(c); };
}  // namespace detail

// Base of everything a handle can point at.
class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  const std::shared_ptr<LifeToken>& lifeToken() const { return m_life; }
  int GetInstanceID() const { return m_instanceId; }
  // How many objects were made so far (the frame statistics count a frame's new ones).
  static int MadeCount();

  // While one lives, new objects get no instance id (0) and are listed in `order`, as made: trees
  // built ahead of need take their ids only when they come into use, as if made then.
  class UnnumberedScope {
   public:
    explicit UnnumberedScope(std::vector<Object*>* order);
    ~UnnumberedScope();
    UnnumberedScope(const UnnumberedScope&) = delete;
    UnnumberedScope& operator=(const UnnumberedScope&) = delete;

   private:
    std::vector<Object*>* m_previous;
    bool m_wasOn;
  };

 protected:
  friend class TemplateBuilder;
  friend class SpareTree;
  // True unless an UnnumberedScope lives: a constructor taking a number of its own (a serial)
  // leaves it to TakeLateNumbers then.
  static bool Numbering();
  // The next instance id, as a newly made object would take it, and then TakeLateNumbers.
  void TakeInstanceId();
  // Numbers a type takes in its constructor besides the id, for an object made unnumbered.
  virtual void TakeLateNumbers() {}
  std::shared_ptr<LifeToken> m_life;
  int m_instanceId;
};

class Transform {
 public:
  explicit Transform(SceneObject* owner) : m_owner(owner) {}

  SceneObject* gameObject() const { return m_owner; }
  Transform* parent() const;
  // worldPositionStays keeps the world pose (the default, as "place at S, then parent to S").
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(m_children.size()); }
  // Room for `extra` more children on top of the room there is, so that adding them later takes
  // no new storage (callers that each expect some add up).
  void AddChildRoom(size_t extra) { m_children.reserve(m_children.capacity() + extra); }
  Transform* GetChild(int index) const;
  // Direct child by name, or a path of names separated by '/'.
  Transform* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  bool IsChildOf(const Transform* other) const;
  Transform* root();

  Vector3 localPosition() const { return m_localPosition; }
  void setLocalPosition(Vector3 p) { m_localPosition = p; MarkWorldDirty(); }
  Quaternion localRotation() const { return m_localRotation; }
  void setLocalRotation(Quaternion q) { m_localRotation = q; MarkWorldDirty(); }
  Vector3 localScale() const { return m_localScale; }
  void setLocalScale(Vector3 s) { m_localScale = s; MarkWorldDirty(); }
  Vector3 localEulerAngles() const { return m_localRotation.eulerAngles(); }
  void setLocalEulerAngles(Vector3 e) { m_localRotation = Quaternion::Euler(e); MarkWorldDirty(); }

  // The world pose is kept and worked out again only after a change above it.
  Vector3 position() const { UpdateWorld(); return m_worldPosition; }
  void setPosition(Vector3 p);
  Quaternion rotation() const { UpdateWorld(); return m_worldRotation; }
  void setRotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vector3 e) { setRotation(Quaternion::Euler(e)); }
  Vector3 lossyScale() const { UpdateWorld(); return m_worldScale; }
  // Changes whenever the world pose is worked out again (so after any change above or here): a
  // reader that kept the number knows whether its copy of the pose may be out of date.
  uint32_t worldVersion() const { UpdateWorld(); return m_worldVersion; }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void setForward(Vector3 f) { setRotation(Quaternion::LookRotation(f)); }

  Vector3 TransformPoint(Vector3 p) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
  void Translate(Vector3 delta) { setPosition(position() + delta); }
  void Rotate(Vector3 eulerDeg) {
    m_localRotation = (m_localRotation * Quaternion::Euler(eulerDeg)).normalized();
    MarkWorldDirty();
  }
  void LookAt(Vector3 worldPoint, Vector3 up = Vector3::up());

 private:
  friend class SceneObject;
  friend class World;
  friend class TemplateBuilder;
  // Marks this transform and everything below it; a dirty transform's subtree is all dirty, so the
  // walk stops at the first one already marked.
  void MarkWorldDirty();
  void UpdateWorld() const {
    if (m_worldDirty) ComputeWorld();
  }
  void ComputeWorld() const;
  SceneObject* m_owner;
  SceneObject* m_parent = nullptr;
  std::vector<std::unique_ptr<SceneObject>> m_children;
  Vector3 m_localPosition;
  Quaternion m_localRotation;
  Vector3 m_localScale = Vector3::one();
  mutable Vector3 m_worldPosition;
  mutable Quaternion m_worldRotation;
  mutable Vector3 m_worldScale = Vector3::one();
  mutable bool m_worldDirty = true;
  mutable uint32_t m_worldVersion = 0;
};

class SceneObject : public Object {
 public:
  explicit SceneObject(std::string name = "GameObject");
  ~SceneObject() override;

  const std::string& name() const { return m_name; }
  void setName(std::string n) { m_name = std::move(n); }
  // Into the name's own buffer: no new string when it is long enough.
  void assignName(std::string_view n) { m_name.assign(n); }
  const std::string& tag() const { return m_tag; }
  void setTag(std::string t) { m_tag = std::move(t); }
  bool CompareTag(std::string_view t) const { return m_tag == t; }
  int layer() const { return m_layer; }
  void setLayer(int l) { m_layer = l; }

  Transform& transform() { return m_transform; }
  const Transform& transform() const { return m_transform; }

  bool activeSelf() const { return m_activeSelf; }
  // Kept up to date by activation and re-parenting, not walked.
  bool activeInHierarchy() const { return m_activeInHierarchy; }
  // Runs OnEnable/OnDisable synchronously on the affected components.
  void SetActive(bool active);

  bool destroyPending() const { return m_destroyPending; }
  int sceneHandle() const;  // the scene it belongs to; World::kPersistentScene when kept across loads

  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
  }
  // Takes ownership; runs Awake/OnEnable when the object is active.
  Component* AttachComponent(std::unique_ptr<Component> c);

  template <typename T>
  T* GetComponent() const;
  template <typename T>
  std::vector<T*> GetComponents() const;
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <typename T>
  T* GetComponentInParent() const;
  // Calls f(T*) for what GetComponentsInChildren would list, in its order, without a list.
  template <typename T, typename F>
  void ForEachComponentInChildren(F&& f, bool includeInactive = false) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

 private:
  friend class World;
  friend class Transform;
  friend class Component;
  friend class TemplateBuilder;
  friend class SpareTree;
  // Works the flag out again from the parent's; `all` goes through the whole subtree (a tree built
  // or attached anew), else it stops where nothing changes.
  void RefreshActiveInHierarchy(bool all = false);
  std::string m_name;
  std::string m_tag = "Untagged";
  int m_layer = 0;
  bool m_activeSelf = true;
  bool m_activeInHierarchy = true;
  bool m_destroyPending = false;
  int m_scene = 0;  // for roots; children read their root's
  Transform m_transform{this};
  std::vector<std::unique_ptr<Component>> m_components;
};

class Component : public Object {
 public:
  Component();
  ~Component() override;

  SceneObject* gameObject() const { return m_object; }
  Transform& transform() const { return m_object->transform(); }
  const std::string& name() const { return m_object->name(); }
  const std::string& tag() const { return m_object->tag(); }

  bool enabled() const { return m_enabled; }
  void setEnabled(bool e);
  bool isActiveAndEnabled() const { return m_enabled && m_object && m_object->activeInHierarchy() && !m_destroyPending; }
  bool destroyPending() const { return m_destroyPending; }

  template <typename T>
  T* GetComponent() const { return m_object->GetComponent<T>(); }
  // The registry's id of this component's type (see detail::ComponentTypeIdOf).
  uint32_t typeId() const {
    if (m_typeId == 0) m_typeId = detail::ComponentTypeIdOf(*this);
    return m_typeId;
  }
  // This component as a T, or none: dynamic_cast, answered from the per-type table after the first time.
  template <typename T>
  T* As();

  // Starts a routine on this component: it runs now until its first wait. Refused (empty
  // handle) when the object is inactive.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  // Hooks the world calls; all optional.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  // A type that does not override one of these three reaches the empty base once, which marks it,
  // and the world calls that hook of it no more (most components of a mech have none).
  virtual void Update() { m_baseHooks |= kBaseUpdate; }
  virtual void LateUpdate() { m_baseHooks |= kBaseLateUpdate; }
  virtual void OnGUI() { m_baseHooks |= kBaseOnGUI; }
  virtual void OnDestroy() {}
  // When its fields have been read from a file (references inside the file come later) or copied
  // from another component, before Awake: storage sized from them is taken here, while the
  // object is made, not when it first works.
  virtual void OnFieldsSet() {}
  virtual void OnCollisionEnter(const Collision&) {}
  // An animation event by name with its int argument; return false when not handled.
  virtual bool OnAnimationEvent(std::string_view /*name*/, int /*arg*/) { return false; }

 private:
  friend class World;
  friend class SceneObject;
  friend class TemplateBuilder;
  SceneObject* m_object = nullptr;
  bool m_enabled = true;
  bool m_awoken = false;
  bool m_started = false;
  bool m_enabledCalled = false;  // OnEnable ran and OnDisable has not
  bool m_destroyPending = false;
  static constexpr uint8_t kBaseUpdate = 1, kBaseLateUpdate = 2, kBaseOnGUI = 4;
  uint8_t m_baseHooks = 0;  // the per-frame hooks this type leaves to the base
  size_t m_worldIndex = SIZE_MAX;
  uint64_t m_order = 0;  // registration order: the order of the per-frame hook lists
  uint32_t m_routineCount = 0;  // routines of this host not yet destroyed: stopping none scans nothing
  mutable uint32_t m_typeId = 0;  // 0 until first asked
};

namespace detail {
template <typename T>
T* CastComponent(Component* c) {
  if constexpr (std::is_same_v<T, Component>) {
    return c;
  } else {
    if constexpr (kStaticCastable<T>) {
      const uint32_t id = c->typeId();
      if (id < kCastCacheSize) {
        std::atomic<uint8_t>& slot = CastCache<T>::known[id];
        uint8_t k = slot.load(std::memory_order_relaxed);
        if (k == 0) {
          k = dynamic_cast<T*>(c) ? 1 : 2;
          slot.store(k, std::memory_order_relaxed);
        }
        return k == 1 ? static_cast<T*>(c) : nullptr;
      }
    }
    return dynamic_cast<T*>(c);
  }
}
}  // namespace detail

template <typename T>
T* Component::As() {
  return detail::CastComponent<T>(this);
}

template <typename T>
T* SceneObject::GetComponent() const {
  for (const auto& c : m_components) {
    if (c->destroyPending()) continue;
    if (auto* t = c->template As<T>()) return t;
  }
  return nullptr;
}

template <typename T>
std::vector<T*> SceneObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : m_components)
    if (auto* t = c->template As<T>(); t && !c->destroyPending()) out.push_back(t);
  return out;
}

template <typename T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (const auto& child : m_transform.m_children)
    if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <typename T, typename F>
void SceneObject::ForEachComponentInChildren(F&& f, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return;
  for (const auto& c : m_components)
    if (auto* t = c->template As<T>(); t && !c->destroyPending()) f(t);
  for (const auto& child : m_transform.m_children) child->ForEachComponentInChildren<T>(f, includeInactive);
}

template <typename T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  ForEachComponentInChildren<T>([&out](T* t) { out.push_back(t); }, includeInactive);
  return out;
}

template <typename T>
T* SceneObject::GetComponentInParent() const {
  for (const SceneObject* o = this; o; o = o->m_transform.m_parent)
    if (auto* t = o->GetComponent<T>()) return t;
  return nullptr;
}

}  // namespace engine
