#include "engine/world.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <exception>

#include "engine/log.h"
#include "engine/object_template.h"
#include "engine/time.h"

namespace engine {
namespace {
World* g_world = nullptr;
}

// One running routine. Entries are held by unique_ptr, so a RoutineEntry* stays good while
// m_routines grows, and finished ones are reused through m_freeRoutineEntries.
struct World::RoutineEntry {
  uint64_t id = 0;
  // Compared with a host's address in StopRoutinesOf() and never dereferenced; code that needs the
  // live component goes through the Ref below.
  Component* hostRaw = nullptr;
  Ref<Component> host;
  Routine::Handle root;
  // Set either by DestroyRoutine() or as a request to a routine that is executing. In the second
  // case root is still valid and is destroyed after resume() returns.
  bool stopped = false;
};

// One of the two Refs is set, depending on which Destroy() overload made the entry. A Ref whose
// target has died by the due time yields null and the entry is simply dropped.
struct World::DelayedDestroy {
  Ref<SceneObject> object;
  Ref<Component> component;
  float due = 0.f;
};

// ---- routine awaitables ----

namespace {
// Freed routine frames by size class (64-byte steps up to 2 KiB), linked through their first bytes.
// The store only grows to the most frames alive at once. Under AddressSanitizer every frame is its
// own allocation, so that a use after the end is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycleFrames = false;
#else
constexpr bool kRecycleFrames = true;
#endif
constexpr std::size_t kFrameStep = 64, kFrameClasses = 32;
constexpr std::size_t kSmallFrameClasses = 4;  // up to 256 bytes
struct FreeFrame {
  FreeFrame* next;
};
thread_local FreeFrame* t_freeFrames[kFrameClasses] = {};
thread_local std::size_t t_framesMade[kFrameClasses] = {};  // by class, ever
// Rounds up to whole steps: 100 bytes gives (100 + 63) / 64 = class 2, a 128-byte block, while
// exactly 128 bytes is also class 2.
std::size_t FrameClass(std::size_t size) { return (size + kFrameStep - 1) / kFrameStep; }
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  const std::size_t c = FrameClass(size);
  if (!kRecycleFrames || c == 0 || c >= kFrameClasses) return ::operator new(size);
  if (FreeFrame* f = t_freeFrames[c]) {
    t_freeFrames[c] = f->next;
    return f;
  }
  ++t_framesMade[c];
  return ::operator new(c * kFrameStep);
}

// Must pick the same class as operator new, which works because the coroutine passes the same size
// to both. The two bypass conditions must also stay identical, or a block would enter a list it
// does not fit.
void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  const std::size_t c = FrameClass(size);
  if (!kRecycleFrames || c == 0 || c >= kFrameClasses) {
    ::operator delete(frame);
    return;
  }
  auto* f = static_cast<FreeFrame*>(frame);
  f->next = t_freeFrames[c];
  t_freeFrames[c] = f;
}

void World::ReserveRoutines(size_t entries) {
  m_routines.reserve(m_routines.size() + entries);
  m_freeRoutineEntries.reserve(m_freeRoutineEntries.size() + entries);
  for (size_t i = 0; i < entries; ++i) m_freeRoutineEntries.push_back(std::make_unique<RoutineEntry>());
  if (!kRecycleFrames) return;
  // Half as many frames again of each size in use, for more routines alive at once than now; of
  // the small sizes most routines have, room for `entries` at once even where the set-up ran few.
  for (std::size_t c = 1; c < kFrameClasses; ++c) {
    std::size_t more = t_framesMade[c] == 0 ? 0 : t_framesMade[c] / 2 + 4;
    if (c <= kSmallFrameClasses && t_framesMade[c] + more < entries) more = entries - t_framesMade[c];
    for (std::size_t k = 0; k < more; ++k) {
      auto* f = static_cast<FreeFrame*>(::operator new(c * kFrameStep));
      f->next = t_freeFrames[c];
      t_freeFrames[c] = f;
    }
    t_framesMade[c] += more;
  }
}

// Ends the process after logging, so an exception in a routine never comes out of resume() into
// the frame loop.
void Routine::promise_type::unhandled_exception() {
  // Game logic does not throw; an escaped exception is a programming error.
  try {
    // Rethrown only to find out its type, so that what() can be logged where there is one.
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    LogError("[Routine] unhandled exception: {}", e.what());
  } catch (...) {
    LogError("[Routine] unhandled exception");
  }
  std::terminate();
}

namespace {
void BeginWait(Routine::Handle h, WaitKind kind, float until = 0.f, std::function<bool()> condition = {}) {
  // The wait is stored on the root's promise even when a nested routine suspends, since the world
  // polls only the root and then resumes the leaf.
  auto& w = h.promise().root->wait;
  w.kind = kind;
  // Remembering the frame makes each wait last until at least the next one, even with zero seconds
  // or a condition that already holds.
  w.frame = Time::frameCount();
  w.until = until;
  // Assigned for timed waits too, which drops the previous condition and whatever it captured.
  w.condition = std::move(condition);
}
}  // namespace

void NextFrame::await_suspend(Routine::Handle h) const { BeginWait(h, WaitKind::Frame); }
// The end time is fixed at suspension. A 0.5 s wait begun at 2.0 ends at 2.5; with frames at 2.2,
// 2.4 and 2.6 the routine resumes at 2.6, and a following wait counts from there, not from 2.5.
void WaitForSeconds::await_suspend(Routine::Handle h) const { BeginWait(h, WaitKind::GameTime, Time::time() + seconds); }
void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  BeginWait(h, WaitKind::RealTime, Time::unscaledTime() + seconds);
}
void WaitUntil::await_suspend(Routine::Handle h) const { BeginWait(h, WaitKind::Condition, 0.f, condition); }
void WaitWhile::await_suspend(Routine::Handle h) const {
  BeginWait(h, WaitKind::Condition, 0.f, [c = condition] { return !c(); });
}

// ---- world ----

namespace {
std::vector<SystemFactory>& Factories() {
  // Built on first use, so a registration made from a static initializer in another source file
  // finds the list already constructed.
  static std::vector<SystemFactory> f;
  return f;
}
}  // namespace

// Keeps the list sorted by ascending priority, with equal priorities in registration order: adding
// a 10 to 0, 10, 20 puts it just before the 20. The World constructor reads the list once, so a
// factory added later does not reach an existing world.
void RegisterSystemFactory(SystemFactory factory) {
  auto& f = Factories();
  auto it = f.begin();
  while (it != f.end() && it->priority <= factory.priority) ++it;
  f.insert(it, std::move(factory));
}

const std::vector<SystemFactory>& SystemFactories() { return Factories(); }

size_t World::NextSystemLookupSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}

World::World() {
  assert(!g_world && "one world at a time");
  g_world = this;
  m_destroyList.reserve(256);
  for (const auto& f : Factories()) {
    auto s = f.create();
    s->m_world = this;
    m_systems.push_back(std::move(s));
  }
}

World::~World() {
  // Tear down without callbacks into game code that may already be gone.
  for (auto& e : m_routines)
    if (e->root) e->root.destroy();
  m_routines.clear();
  m_roots.clear();
  m_systemLookup.clear();  // lookups while the systems go find what is left, as before
  m_systems.clear();
  m_systemLookup.clear();
  g_world = nullptr;
}

World& World::Get() {
  assert(g_world && "no world exists");
  return *g_world;
}

World* World::Current() { return g_world; }

SceneObject* World::CreateObject(std::string name, Transform* parent) {
  auto obj = std::make_unique<SceneObject>(std::move(name));
  SceneObject* raw = obj.get();
  if (parent) {
    raw->m_transform.m_parent = parent->gameObject();
    raw->RefreshActiveInHierarchy(true);
    parent->m_children.push_back(std::move(obj));
  } else {
    AdoptRoot(std::move(obj));
  }
  return raw;
}

SceneObject* World::AdoptRoot(std::unique_ptr<SceneObject> object) {
  SceneObject* raw = object.get();
  raw->m_transform.m_parent = nullptr;
  raw->m_transform.MarkWorldDirty();
  raw->RefreshActiveInHierarchy(true);
  if (raw->m_scene != kPersistentScene) raw->m_scene = m_activeScene;
  m_roots.push_back(std::move(object));
  return raw;
}

// Takes ownership away from the parent's child list or the root list. The object's parent pointer
// is left as it was, so the new owner has to set it, as AdoptRoot() does. Returns null when the
// object is not in the list it should be in.
std::unique_ptr<SceneObject> World::Detach(SceneObject* object) {
  auto& list = object->m_transform.m_parent ? object->m_transform.m_parent->m_transform.m_children : m_roots;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == object; });
  if (it == list.end()) return nullptr;
  auto owned = std::move(*it);
  list.erase(it);
  if (!object->m_transform.m_parent) {
    // A root that becomes a child keeps the scene of its new root; remember persistence only on roots.
    if (object->m_scene != kPersistentScene) object->m_scene = m_activeScene;
  }
  return owned;
}

// Marks the root, because UnloadScenes() looks at roots only. Calling it on a child therefore
// keeps the whole tree around it.
void World::DontDestroyOnLoad(SceneObject* object) {
  SceneObject* root = object;
  while (root->m_transform.m_parent) root = root->m_transform.m_parent;
  root->m_scene = kPersistentScene;
}

void World::Destroy(SceneObject* object, float delay) {
  if (!object) return;
  // A delayed destroy does not set m_destroyPending yet, so the object can still be found until it
  // is due. Zero and negative delays queue at once.
  if (delay > 0.f) {
    auto d = std::make_unique<DelayedDestroy>();
    d->object = object;
    d->due = Time::time() + delay;
    m_delayed.push_back(std::move(d));
    return;
  }
  // Repeated calls queue the object once.
  if (object->m_destroyPending) return;
  object->m_destroyPending = true;
  m_destroyQueue.emplace_back(object);
}

void World::Destroy(Component* component, float delay) {
  if (!component) return;
  if (delay > 0.f) {
    auto d = std::make_unique<DelayedDestroy>();
    d->component = component;
    d->due = Time::time() + delay;
    m_delayed.push_back(std::move(d));
    return;
  }
  if (component->m_destroyPending) return;
  component->m_destroyPending = true;
  m_componentDestroyQueue.emplace_back(component);
}

void World::VisitObjects(const std::function<void(SceneObject*)>& fn) const {
  // Depth first, parent before children. An object awaiting destruction is skipped with its whole
  // subtree, although it is still in memory. The loops re-read the size each time, so fn may
  // append objects.
  std::function<void(SceneObject*)> visit = [&](SceneObject* o) {
    if (o->m_destroyPending) return;
    fn(o);
    for (size_t i = 0; i < o->m_transform.m_children.size(); ++i) visit(o->m_transform.m_children[i].get());
  };
  for (size_t i = 0; i < m_roots.size(); ++i) visit(m_roots[i].get());
}

// Returns the first match in hierarchy order among active objects, or null. The walk does not stop
// at the match, so the cost is the whole tree each time.
SceneObject* World::Find(std::string_view name) const {
  SceneObject* found = nullptr;
  VisitObjects([&](SceneObject* o) {
    if (!found && o->activeInHierarchy() && o->name() == name) found = o;
  });
  return found;
}

SceneObject* World::FindWithTag(std::string_view tag) const {
  SceneObject* found = nullptr;
  VisitObjects([&](SceneObject* o) {
    if (!found && o->activeInHierarchy() && o->tag() == tag) found = o;
  });
  return found;
}

std::vector<SceneObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  VisitObjects([&](SceneObject* o) {
    if (o->activeInHierarchy() && o->tag() == tag) out.push_back(o);
  });
  return out;
}

void World::AddFrameHook(FramePhase phase, std::function<void()> hook) {
  m_hooks[static_cast<int>(phase)].push_back(std::move(hook));
}

// ---- lifecycle ----

void World::RegisterComponent(Component* c) {
  c->m_worldIndex = m_components.size();
  c->m_order = m_nextOrder++;
  m_components.push_back(c);
  m_pendingStart.push_back(c);  // Start runs before its first Update, on the next frame
  m_startsChanged = true;
  if (c->m_enabledCalled) EnabledChanged(c);
}

void World::EnabledChanged(Component* c) {
  m_startsChanged = true;
  if (c->m_worldIndex == SIZE_MAX) return;  // not registered yet: registration puts it in
  for (int h = 0; h < kHookCount; ++h) {
    std::vector<HookEntry>& list = m_hookLists[h];
    auto it = std::lower_bound(list.begin(), list.end(), c->m_order,
                               [](const HookEntry& x, uint64_t order) { return x.order < order; });
    const bool present = it != list.end() && it->order == c->m_order;
    const bool listed = present && it->c == c;
    const bool belongs = c->m_enabledCalled && !(c->m_baseHooks & (1u << h));
    if (listed == belongs) continue;
    if (!belongs) {
      it->c = nullptr;
      ++m_hookEmpty[h];
    } else if (present) {
      it->c = c;
      --m_hookEmpty[h];
    } else {
      list.insert(it, HookEntry{c->m_order, c});
      ++m_hookListVersion[h];
    }
  }
}

namespace {
// The children as they were, since the handlers may change the list; on the stack for the usual few,
// as pooled shots and effects switch on and off many times a second.
class ChildrenSnapshot {
 public:
  // 16 children fit in m_inline, 17 go to the vector. The pointers do not own anything; they
  // survive a Destroy() called by a handler, since that only queues.
  explicit ChildrenSnapshot(const std::vector<std::unique_ptr<SceneObject>>& children) : m_size(children.size()) {
    if (m_size > kInline) m_large.resize(m_size);
    SceneObject** out = data();
    for (size_t i = 0; i < m_size; ++i) out[i] = children[i].get();
  }
  SceneObject** begin() { return data(); }
  SceneObject** end() { return data() + m_size; }

 private:
  static constexpr size_t kInline = 16;
  SceneObject** data() { return m_size > kInline ? m_large.data() : m_inline; }
  size_t m_size;
  SceneObject* m_inline[kInline];
  std::vector<SceneObject*> m_large;
};
}  // namespace

void World::Activate(SceneObject* object) {
  m_startsChanged = true;
  if (m_suspendLifecycle > 0 || !object->activeInHierarchy()) return;
  // Awake and OnEnable per component, then the children, as each becomes active.
  for (size_t i = 0; i < object->m_components.size(); ++i) {
    Component* c = object->m_components[i].get();
    if (c->m_destroyPending) continue;
    if (c->m_worldIndex == SIZE_MAX) RegisterComponent(c);
    if (!c->m_awoken) {
      c->m_awoken = true;
      c->Awake();
    }
    if (c->m_enabled && !c->m_enabledCalled && !c->m_destroyPending && object->activeInHierarchy()) {
      c->m_enabledCalled = true;
      EnabledChanged(c);
      c->OnEnable();
    }
  }
  ChildrenSnapshot children(object->m_transform.m_children);
  for (SceneObject* ch : children)
    if (ch->m_activeSelf && object->activeInHierarchy()) Activate(ch);
}

void World::CallDisable(Component* c) {
  if (!c->m_enabledCalled) return;
  c->m_enabledCalled = false;
  EnabledChanged(c);
  c->OnDisable();
}

void World::Deactivate(SceneObject* object) {
  m_startsChanged = true;
  if (m_suspendLifecycle > 0) return;
  for (size_t i = 0; i < object->m_components.size(); ++i) {
    Component* c = object->m_components[i].get();
    StopRoutinesOf(c);
    CallDisable(c);
  }
  ChildrenSnapshot children(object->m_transform.m_children);
  for (SceneObject* ch : children)
    if (ch->m_activeSelf) Deactivate(ch);
}

// ---- routines ----

RoutineHandle World::StartRoutine(Component* host, Routine routine) {
  if (!host || !routine.valid()) return {};
  if (!host->m_object || !host->m_object->activeInHierarchy() || host->m_destroyPending) {
    LogWarning("[World::StartRoutine] {} is inactive; routine not started", host->name());
    return {};
  }
  std::unique_ptr<RoutineEntry> e;
  if (!m_freeRoutineEntries.empty()) {
    e = std::move(m_freeRoutineEntries.back());
    m_freeRoutineEntries.pop_back();
  } else {
    e = std::make_unique<RoutineEntry>();
  }
  e->id = m_nextRoutineId++;
  e->hostRaw = host;
  e->host = host;
  ++host->m_routineCount;
  e->root = routine.release();
  e->root.promise().leaf = e->root;
  RoutineHandle handle{e->id};
  RoutineEntry* raw = e.get();
  m_routines.push_back(std::move(e));
  // Runs now until its first wait.
  uint64_t prev = m_executingRoutine;
  m_executingRoutine = raw->id;
  raw->root.promise().leaf.resume();
  m_executingRoutine = prev;
  // The vector may have grown; find the entry again by id, from the back, where it was put (a
  // battle keeps hundreds of routines running).
  for (auto it = m_routines.rbegin(); it != m_routines.rend(); ++it) {
    auto& r = *it;
    if (r->id != handle.id) continue;
    if (r->root.done() || r->stopped) {
      DestroyRoutine(*r);
      return handle;
    }
    break;
  }
  return handle;
}

void World::DestroyRoutine(RoutineEntry& e) {
  if (e.root) {
    e.root.destroy();
    e.root = {};
    if (Component* host = e.host.get()) --host->m_routineCount;
  }
  e.stopped = true;
  m_compactPending = true;
}

void World::StopRoutine(RoutineHandle handle) {
  if (!handle) return;
  for (auto& e : m_routines) {
    if (e->id != handle.id || e->stopped) continue;
    // A coroutine may be destroyed only while suspended, so a routine that stops itself is merely
    // marked and runs on to its next wait or its end.
    if (e->id == m_executingRoutine) {
      e->stopped = true;  // destroyed once it suspends
    } else {
      DestroyRoutine(*e);
    }
    return;
  }
}

void World::StopRoutinesOf(const Component* host) {
  // Deactivating a pooled shot or a HUD marker stops the routines of each of its components: most
  // have none, and the list holds hundreds.
  if (host && host->m_routineCount == 0) return;
  for (auto& e : m_routines) {
    if (e->hostRaw != host || e->stopped) continue;
    if (e->id == m_executingRoutine) {
      e->stopped = true;
    } else {
      DestroyRoutine(*e);
    }
  }
}

size_t World::routineCount() const {
  size_t n = 0;
  for (auto& e : m_routines)
    if (!e->stopped) ++n;
  return n;
}

bool World::WaitSatisfied(const WaitState& w) const {
  switch (w.kind) {
    case WaitKind::None: return true;
    case WaitKind::Frame: return Time::frameCount() > w.frame;
    case WaitKind::GameTime: return Time::frameCount() > w.frame && Time::time() >= w.until;
    case WaitKind::RealTime: return Time::frameCount() > w.frame && Time::unscaledTime() >= w.until;
    // An empty condition never holds, so such a routine waits until it is stopped or its host goes
    // away.
    case WaitKind::Condition: return Time::frameCount() > w.frame && w.condition && w.condition();
  }
  return true;
}

void World::ResumeRoutines() {
  // Routines started during the pass have already run to their first wait and are not looked at
  // until the next frame.
  size_t count = m_routines.size();
  for (size_t i = 0; i < count && i < m_routines.size(); ++i) {
    RoutineEntry* e = m_routines[i].get();
    if (e->stopped || !e->root) continue;
    Component* host = e->host.get();
    // Tests the hierarchy, not the component's own enabled flag. A routine whose host is gone or
    // inactive is ended here, not paused.
    if (!host || !host->m_object || !host->m_object->activeInHierarchy()) {
      DestroyRoutine(*e);
      continue;
    }
    if (!WaitSatisfied(e->root.promise().wait)) continue;
    uint64_t id = e->id;
    m_executingRoutine = id;
    e->root.promise().leaf.resume();
    m_executingRoutine = 0;
    // The entry may have moved if routines were started meanwhile; entries are heap-stable.
    if (e->root && (e->root.done() || e->stopped)) DestroyRoutine(*e);
  }
  if (m_compactPending) {
    // Finished entries are kept for the next routines instead of being freed.
    size_t kept = 0;
    // Keeps the resume order. With A, stopped B, C: B's entry moves to the free list, C moves to
    // slot 1, and resize(2) drops the emptied tail.
    for (size_t i = 0; i < m_routines.size(); ++i) {
      std::unique_ptr<RoutineEntry>& e = m_routines[i];
      if (e->stopped) {
        *e = RoutineEntry{};
        m_freeRoutineEntries.push_back(std::move(e));
      } else {
        if (kept != i) m_routines[kept] = std::move(e);
        ++kept;
      }
    }
    m_routines.resize(kept);
    m_compactPending = false;
  }
}

// ---- frame ----

void World::RunStarts() {
  // Pooled objects wait here for their activation frame after frame: the two lists trade their
  // buffers, so putting them back allocates nothing.
  if (!m_startsChanged) return;
  m_startsChanged = false;
  std::vector<Component*>& pending = m_startScratch;
  pending.clear();
  pending.swap(m_pendingStart);
  for (Component* c : pending) {
    // A component destroyed before its first frame is gone from the list (see DestroyComponentNow).
    if (!c || c->m_started || c->m_destroyPending || !c->m_enabledCalled || !c->isActiveAndEnabled()) {
      if (c && !c->m_started && !c->m_destroyPending) m_pendingStart.push_back(c);  // waits for activation
      continue;
    }
    c->m_started = true;
    c->Start();
  }
  pending.clear();
}

// A hook's list holds the enabled components whose type overrides it, in registration order, as the
// whole component list used to be walked. The hooks may enable, disable or create components: the
// walk goes on after the last one it visited, and the ones registered during it wait for the next
// frame, as they did.
void World::RunHook(int hook, void (Component::*fn)()) {
  const uint8_t bit = static_cast<uint8_t>(1u << hook);
  std::vector<HookEntry>& list = m_hookLists[hook];
  const uint64_t limit = m_nextOrder;
  size_t i = 0;
  while (i < list.size()) {
    Component* c = list[i].c;
    const uint64_t order = list[i].order;
    if (order >= limit) break;
    if (!c || !(c->m_started && c->m_enabledCalled && c->isActiveAndEnabled())) {
      ++i;
      continue;
    }
    const uint64_t version = m_hookListVersion[hook];
    (c->*fn)();
    if (m_hookListVersion[hook] == version) {
      // Nothing moved; the entry still holding c means c is alive. The empty base changes
      // nothing else: off the list it goes.
      if (list[i].c == c && (c->m_baseHooks & bit)) EnabledChanged(c);
      ++i;
    } else {
      i = static_cast<size_t>(std::upper_bound(list.begin(), list.end(), order,
                                               [](uint64_t o, const HookEntry& x) { return o < x.order; }) -
                              list.begin());
    }
  }
  if (m_hookEmpty[hook] > 0) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const HookEntry& e) { return !e.c; }), list.end());
    m_hookEmpty[hook] = 0;
    ++m_hookListVersion[hook];
  }
}

// The frame loops test the cheap flags first: the hooks a type leaves to the base, and
// m_enabledCalled, false for every component of an inactive object (the pools hold hundreds); both
// spare the walk up the hierarchy.
void World::Step(float unscaledDelta) {
  Time::BeginFrame(unscaledDelta);
  for (auto& h : m_hooks[static_cast<int>(FramePhase::BeforeUpdate)]) h();
  for (auto& s : m_systems) s->BeforeUpdate();
  ProcessSceneLoads();
  RunStarts();
  RunHook(0, &Component::Update);
  ResumeRoutines();
  RunHook(1, &Component::LateUpdate);
  RunHook(2, &Component::OnGUI);
  for (auto& h : m_hooks[static_cast<int>(FramePhase::AfterLateUpdate)]) h();
  for (auto& s : m_systems) s->AfterLateUpdate();
  // Delayed destroys that are due.
  for (size_t i = 0; i < m_delayed.size();) {
    auto& d = m_delayed[i];
    if (Time::time() >= d->due) {
      if (auto* o = d->object.get()) Destroy(o);
      if (auto* c = d->component.get()) Destroy(c);
      m_delayed.erase(m_delayed.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  ProcessDestroys();
  for (auto& s : m_systems) s->EndOfFrame();
  for (auto& h : m_hooks[static_cast<int>(FramePhase::EndOfFrame)]) h();
}

void World::ProcessDestroys() {
  while (!m_destroyQueue.empty() || !m_componentDestroyQueue.empty()) {
    auto comps = std::move(m_componentDestroyQueue);
    m_componentDestroyQueue.clear();
    for (auto& r : comps)
      if (Component* c = r.get()) DestroyComponentNow(c);
    auto objs = std::move(m_destroyQueue);
    m_destroyQueue.clear();
    for (auto& r : objs)
      if (SceneObject* o = r.get()) DestroyNow(o);
  }
  // Compact the update list.
  if (!m_componentHoles) return;
  m_componentHoles = false;
  auto it = std::remove(m_components.begin(), m_components.end(), nullptr);
  if (it != m_components.end()) {
    m_components.erase(it, m_components.end());
    for (size_t i = 0; i < m_components.size(); ++i) m_components[i]->m_worldIndex = i;
  }
}

void World::DestroyComponentNow(Component* c) {
  SceneObject* o = c->m_object;
  StopRoutinesOf(c);
  CallDisable(c);
  if (c->m_awoken) c->OnDestroy();
  if (c->m_worldIndex < m_components.size() && m_components[c->m_worldIndex] == c) {
    m_components[c->m_worldIndex] = nullptr;
    m_componentHoles = true;
  }
  std::replace(m_pendingStart.begin(), m_pendingStart.end(), c, static_cast<Component*>(nullptr));
  auto& list = o->m_components;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; });
  if (it != list.end()) list.erase(it);  // the token dies with the component
}

void World::DestroyNow(SceneObject* object) {
  // Disable and destroy callbacks over the whole subtree first, then free it. The subtree's list
  // is kept between calls, so a destroy in a battle makes no storage for it; a destroy from inside
  // another's callbacks takes a list of its own.
  std::vector<SceneObject*> ownList;
  const bool nested = m_destroyListBusy;
  std::vector<SceneObject*>& subtree = nested ? ownList : m_destroyList;
  subtree.clear();
  m_destroyListBusy = true;
  std::function<void(SceneObject*)> collect = [&](SceneObject* o) {
    subtree.push_back(o);
    for (auto& ch : o->m_transform.m_children) collect(ch.get());
  };
  collect(object);
  for (SceneObject* o : subtree) {
    o->m_destroyPending = true;
    for (auto& c : o->m_components) {
      StopRoutinesOf(c.get());
      CallDisable(c.get());
    }
  }
  for (SceneObject* o : subtree)
    for (size_t i = 0; i < o->m_components.size(); ++i) {
      Component* c = o->m_components[i].get();
      if (c->m_awoken) c->OnDestroy();
    }
  for (SceneObject* o : subtree) {
    o->m_life->alive = false;
    for (auto& c : o->m_components) {
      c->m_life->alive = false;
      c->m_destroyPending = true;
      if (c->m_worldIndex < m_components.size() && m_components[c->m_worldIndex] == c.get()) {
        m_components[c->m_worldIndex] = nullptr;
        m_componentHoles = true;
      }
      std::replace(m_pendingStart.begin(), m_pendingStart.end(), c.get(), static_cast<Component*>(nullptr));
    }
  }
  auto owned = Detach(object);
  owned.reset();
  m_destroyListBusy = nested;
  subtree.clear();
}

void World::UnloadScenes() {
  // Collected first, because DestroyNow() removes entries from m_roots.
  std::vector<SceneObject*> doomed;
  for (auto& r : m_roots)
    if (r->m_scene != kPersistentScene) doomed.push_back(r.get());
  for (SceneObject* o : doomed) DestroyNow(o);
  auto it = std::remove(m_components.begin(), m_components.end(), nullptr);
  m_components.erase(it, m_components.end());
  for (size_t i = 0; i < m_components.size(); ++i) m_components[i]->m_worldIndex = i;
}

// ---- scenes ----

std::shared_ptr<AsyncOperation> World::LoadSceneAsync(const std::string& name) {
  // Only queues the request; ProcessSceneLoads() does the work in later steps, and the caller
  // follows it through the shared operation.
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName = name;
  m_loads.push_back(op);
  return op;
}

bool World::LoadScene(const std::string& name) {
  // Loaded before anything is unloaded, so a missing scene returns false and leaves the current
  // one running.
  auto asset = SceneAsset::Load(name);
  if (!asset) return false;
  UnloadScenes();
  // The new id must be set between unloading and instantiating: AdoptRoot() stamps it on the roots
  // that are created next.
  m_activeScene = m_nextScene++;
  m_activeSceneName = name;
  asset->InstantiateInto(*this);
  for (auto& s : m_systems) s->OnSceneLoaded();
  return true;
}

// One stage per operation and frame. A load requested in Update of frame 10 is parsed in frame 11
// (progress 0.9) and activated in frame 12. A failed load ends with isDone and failed both set,
// and the current scene stays.
void World::ProcessSceneLoads() {
  for (size_t i = 0; i < m_loads.size();) {
    // A copy of the shared_ptr, so the operation outlives its erasure from the list and a
    // reallocation caused by a new request.
    auto op = m_loads[i];
    switch (op->stage) {
      case 0:  // read and parse; the activation waits for the next frame
        op->asset = SceneAsset::Load(op->sceneName);
        if (!op->asset) {
          LogError("[World::LoadSceneAsync] scene \"{}\" not found or unreadable", op->sceneName);
          op->failed = true;
          op->isDone = true;
          op->progress = 1.f;
          m_loads.erase(m_loads.begin() + static_cast<long>(i));
          continue;
        }
        op->progress = 0.9f;
        op->stage = 1;
        ++i;
        break;
      default:
        UnloadScenes();
        m_activeScene = m_nextScene++;
        m_activeSceneName = op->sceneName;
        op->asset->InstantiateInto(*this);
        // The caller may keep the operation for long; the parsed asset is released now.
        op->asset.reset();
        for (auto& s : m_systems) s->OnSceneLoaded();
        op->progress = 1.f;
        op->isDone = true;
        m_loads.erase(m_loads.begin() + static_cast<long>(i));
        break;
    }
  }
}

}  // namespace engine
