#pragma once
// The world: every loaded scene and persistent object, the frame loop and the routine scheduler.
// One thread; per frame: hooks (input) → scene loads → Start → Update → routines → LateUpdate →
// GUI → hooks (physics) → destroys.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/world_system.h"

namespace engine {

class SceneAsset;

// The progress of an asynchronous scene load. progress reaches 0.9 when the scene is read and
// only its activation remains; isDone turns true once the scene's objects exist.
struct AsyncOperation {
  std::string sceneName;
  float progress = 0.f;
  bool isDone = false;
  bool failed = false;
  int stage = 0;
  std::shared_ptr<const SceneAsset> asset;
};

enum class FramePhase { BeforeUpdate, AfterLateUpdate, EndOfFrame };

class World {
 public:
  static constexpr int kPersistentScene = -1;

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world of this process; exactly one exists at a time.
  static World& Get();
  static World* Current();

  // A new root object in the active scene (or a child of `parent`).
  SceneObject* CreateObject(std::string name, Transform* parent = nullptr);
  // Ownership of a built object tree, as a root of the active scene.
  SceneObject* AdoptRoot(std::unique_ptr<SceneObject> object);

  // Destroy is deferred to the end of the frame; with a delay, after that many seconds of game time.
  void Destroy(SceneObject* object, float delay = 0.f);
  void Destroy(Component* component, float delay = 0.f);
  void DontDestroyOnLoad(SceneObject* object);

  SceneObject* Find(std::string_view name) const;
  SceneObject* FindWithTag(std::string_view tag) const;
  std::vector<SceneObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <typename T>
  T* FindObjectOfType(bool includeInactive = false) const {
    T* found = nullptr;
    VisitObjects([&](SceneObject* o) {
      if (found || (!includeInactive && !o->activeInHierarchy())) return;
      found = o->GetComponent<T>();
    });
    return found;
  }
  template <typename T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    FindObjectsOfType(out, includeInactive);
    return out;
  }
  // The same into a list of the caller's (cleared first), which keeps its storage.
  template <typename T>
  void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
    out.clear();
    VisitObjects([&](SceneObject* o) {
      if (!includeInactive && !o->activeInHierarchy()) return;
      for (const auto& c : o->components())
        if (T* t = c->template As<T>(); t && !c->destroyPending()) out.push_back(t);
    });
  }
  // Depth first over every object of every loaded scene, roots in creation order.
  void VisitObjects(const std::function<void(SceneObject*)>& fn) const;
  const std::vector<std::unique_ptr<SceneObject>>& roots() const { return m_roots; }

  // Scenes.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  // Loads at once (tests and tools); false when the scene does not exist.
  bool LoadScene(const std::string& name);
  const std::string& activeSceneName() const { return m_activeSceneName; }
  int activeScene() const { return m_activeScene; }

  // One frame with the given real frame time.
  void Step(float unscaledDelta);
  void AddFrameHook(FramePhase phase, std::function<void()> hook);

  // Routines (through Component::StartRoutine).
  RoutineHandle StartRoutine(Component* host, Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopRoutinesOf(const Component* host);
  size_t routineCount() const;
  // Room made now for `entries` more routines alive at once, and ready frames for the routine
  // kinds started so far (and for `entries` routines of the small sizes, started or not): a set-up
  // calls it once its routines run, so that more of them later (units and shots coming and going)
  // take no new storage.
  void ReserveRoutines(size_t entries);

  // Lifecycle plumbing for the object model and the template builder.
  void RegisterComponent(Component* c);
  // After a component's OnEnable/OnDisable state changed: keeps the per-frame hook lists.
  void EnabledChanged(Component* c);
  void Activate(SceneObject* object);    // the object became active in the hierarchy
  void Deactivate(SceneObject* object);  // the object stopped being active in the hierarchy
  bool lifecycleSuspended() const { return m_suspendLifecycle > 0; }
  void SuspendLifecycle() { ++m_suspendLifecycle; }
  void ResumeLifecycle() { --m_suspendLifecycle; }
  // Moves an object between owners (roots list or a parent's children).
  std::unique_ptr<SceneObject> Detach(SceneObject* object);

  // The world's instance of an engine system, or none when that system is not linked in. The
  // systems are made with the world, so each type's answer is found once and kept.
  template <typename T>
  T* GetSystem() const {
    static const size_t slot = NextSystemLookupSlot();
    if (slot >= m_systemLookup.size()) m_systemLookup.resize(slot + 1);
    SystemLookup& known = m_systemLookup[slot];
    if (!known.looked) {
      known.looked = true;
      for (const auto& s : m_systems)
        if (auto* t = dynamic_cast<T*>(s.get())) {
          known.system = t;
          break;
        }
    }
    return static_cast<T*>(known.system);
  }

  // Destroys every object of every loaded scene but the persistent ones, now.
  void UnloadScenes();

 private:
  struct RoutineEntry;
  struct DelayedDestroy;

  void RunHook(int hook, void (Component::*fn)());
  void ProcessSceneLoads();
  void RunStarts();
  void ResumeRoutines();
  void ProcessDestroys();
  void DestroyNow(SceneObject* object);
  void DestroyComponentNow(Component* c);
  void CallDisable(Component* c);
  void DestroyRoutine(RoutineEntry& e);
  bool WaitSatisfied(const WaitState& w) const;

  std::vector<std::unique_ptr<WorldSystem>> m_systems;
  struct SystemLookup {
    void* system = nullptr;  // the T* found
    bool looked = false;
  };
  static size_t NextSystemLookupSlot();
  mutable std::vector<SystemLookup> m_systemLookup;  // by a slot per looked-up type
  std::vector<std::unique_ptr<SceneObject>> m_roots;
  std::vector<Component*> m_components;  // creation order, for updates; null slots compacted per frame
  bool m_componentHoles = false;         // some slot of m_components was emptied this frame
  static constexpr int kHookCount = 3;  // Update, LateUpdate, OnGUI: the bits of Component::m_baseHooks
  // Entries keep the order they were listed under, so a switched-off component leaves an empty
  // entry (no shifting, nothing read through the pointer) until the walk compacts its list.
  struct HookEntry {
    uint64_t order;
    Component* c;  // none: switched off since
  };
  std::vector<HookEntry> m_hookLists[kHookCount];
  size_t m_hookEmpty[kHookCount] = {};
  uint64_t m_hookListVersion[kHookCount] = {};  // counts inserts and compactions: entries moved
  uint64_t m_nextOrder = 1;
  std::vector<Component*> m_pendingStart;
  std::vector<SceneObject*> m_destroyList;  // DestroyNow's, kept for its storage
  bool m_destroyListBusy = false;
  // Something that decides whether a waiting component may start changed since the last look
  // (a registration, an enable or disable, an activation): else the pooled hundreds are not scanned.
  bool m_startsChanged = false;
  std::vector<Component*> m_startScratch;  // RunStarts' working list, kept for its buffer
  std::vector<Ref<SceneObject>> m_destroyQueue;
  std::vector<Ref<Component>> m_componentDestroyQueue;
  std::vector<std::unique_ptr<DelayedDestroy>> m_delayed;
  std::vector<std::unique_ptr<RoutineEntry>> m_routines;
  std::vector<std::unique_ptr<RoutineEntry>> m_freeRoutineEntries;  // finished, kept for reuse
  uint64_t m_nextRoutineId = 1;
  uint64_t m_executingRoutine = 0;
  std::vector<std::shared_ptr<AsyncOperation>> m_loads;
  std::vector<std::function<void()>> m_hooks[3];
  int m_activeScene = 1;
  int m_nextScene = 2;
  std::string m_activeSceneName;
  int m_suspendLifecycle = 0;
  bool m_compactPending = false;
};

// Shorthands for game code.
inline void Destroy(SceneObject* o, float delay = 0.f) { if (o) World::Get().Destroy(o, delay); }
inline void Destroy(Component* c, float delay = 0.f) { if (c) World::Get().Destroy(c, delay); }
inline void DontDestroyOnLoad(SceneObject* o) { if (o) World::Get().DontDestroyOnLoad(o); }

}  // namespace engine
