/*
 * Hands out reusable scene objects from one list per path and lengthens a list when none of its
 * objects is free. GetObject returns the first inactive entry; failing that, MakePooledCopy
 * duplicates the pool's first object or, in an empty pool, a model from MakeModel. Both makers use
 * up spares kept by ReserveSpares before they instantiate anything. Copies are made under an
 * inactive staging object and then moved, still inactive, to the pool's parent.
 */
#include "core/object_pool_manager.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/object_template.h"
#include "engine/type_registry.h"
#include "engine/world.h"

ENGINE_REGISTER_COMPONENT(ObjectPoolManager) { t.Field("overCreateSize", &ObjectPoolManager::overCreateSize); }

namespace {
// Where UI-type objects wait off screen until their caller places them.
constexpr engine::Vector3 kUIParkPosition{-100.f, -100.f, 0.f};
}  // namespace

ObjectPoolManager* ObjectPoolManager::instance() {
  if (!m_Instance) {
    engine::SceneObject* obj = engine::World::Get().CreateObject("_ObjectPoolManager");
    m_Instance = obj->AddComponent<ObjectPoolManager>();
  }
  return m_Instance.get();
}

void ObjectPoolManager::Awake() {
  if (m_Instance && m_Instance.get() != this) {
    // A second manager removes its whole object and returns before making a UI pool of its own.
    engine::Destroy(gameObject());
    return;
  }
  m_Instance = this;
  InitUIObjectPool();
}

void ObjectPoolManager::InitUIObjectPool() {
  // Runs from Awake and again for each UI copy through PoolParent, so it must do nothing while the
  // pool object lives.
  if (m_uiObjectPool) return;
  engine::SceneObject* canvas = engine::Instantiate("Prefabs/CanvasWorldPositionUI");
  if (!canvas) engine::LogWarning("[ObjectPoolManager::InitUIObjectPool] no UI canvas; UI objects stay under the manager");
  engine::Transform* parent = canvas ? &canvas->transform() : &transform();
  engine::SceneObject* pool = engine::World::Get().CreateObject("_UIObjectPool", parent);
  pool->transform().setLocalPosition(engine::Vector3::zero());
  pool->transform().setLocalScale(engine::Vector3::one());
  m_uiObjectPool = pool;
}

engine::Transform* ObjectPoolManager::Staging() {
  if (!m_staging) {
    engine::SceneObject* s = engine::World::Get().CreateObject("_PoolStaging", &transform());
    s->SetActive(false);
    m_staging = s;
  }
  return &m_staging->transform();
}

ObjectPoolManager::Pool* ObjectPoolManager::Find(std::string_view path) {
  auto it = m_objectPools.find(path);
  // An entry that holds only spares reads as no pool; otherwise keeping spares would make the
  // later reserve calls return without filling it.
  return it == m_objectPools.end() || !it->second.made ? nullptr : &it->second.objects;
}

const ObjectPoolManager::Pool* ObjectPoolManager::Find(std::string_view path) const {
  auto it = m_objectPools.find(path);
  return it == m_objectPools.end() || !it->second.made ? nullptr : &it->second.objects;
}

ObjectPoolManager::Pool& ObjectPoolManager::Make(std::string_view path) {
  auto it = m_objectPools.find(path);
  if (it == m_objectPools.end()) it = m_objectPools.emplace(std::string(path), Entry{}).first;
  it->second.made = true;
  return it->second.objects;
}

ObjectPoolManager::Spares* ObjectPoolManager::SparesOf(std::string_view path) {
  auto it = m_objectPools.find(path);
  return it == m_objectPools.end() || it->second.spares.empty() ? nullptr : &it->second.spares;
}

engine::SceneObject* ObjectPoolManager::MakeModel(std::string_view path) {
  engine::Transform* staging = Staging();
  engine::SceneObject* model = nullptr;
  // The spare built from the template is kept first; the others are its duplicates.
  if (Spares* spares = SparesOf(path); spares && spares->front()->builtFromTemplate()) {
    // Uses up the front spare. Later calls then find a duplicate in front, or no spare, and load
    // the template until ReserveSpares builds a new first one.
    model = spares->front()->TakeAsTemplate(staging);
    spares->erase(spares->begin());
  } else {
    auto tmpl = engine::ObjectTemplate::Load(std::string(path));
    if (!tmpl) return nullptr;
    model = engine::Instantiate(*tmpl, staging);
  }
  if (model) model->SetActive(false);
  return model;
}

engine::Transform* ObjectPoolManager::PoolParent(bool isUIType) {
  if (!isUIType) return &transform();
  InitUIObjectPool();
  return &m_uiObjectPool->transform();
}

engine::SceneObject* ObjectPoolManager::MakePooledCopy(const engine::SceneObject& original, std::string_view typeName,
                                                       size_t number, bool isUIType) {
  // Made under the inactive holder, so the copy does not wake before it is first handed out.
  engine::Transform* staging = Staging();
  engine::SceneObject* copy = nullptr;
  // Taken from the back, so the template-built spare in front is used last and stays available to
  // MakeModel. A spare that does not fit is kept, and the copy is instantiated instead.
  if (Spares* spares = SparesOf(typeName); spares && spares->back()->Fits(original)) {
    copy = spares->back()->TakeAsCopy(original, staging);
    spares->pop_back();
  } else {
    copy = engine::Instantiate(original, staging);
  }
  // Must come before SetParent: under an active parent a copy still marked active would wake
  // before anyone asked for it.
  copy->SetActive(false);
  char name[160];
  const auto written = fmt::format_to_n(name, sizeof name, "{}_{}", typeName, number);
  // format_to_n reports the length the full text would need, which can exceed the buffer. A
  // 170-character path with number 3 needs 172, so the name is cut to the 160 written.
  copy->assignName(std::string_view(name, std::min(written.size, sizeof name)));
  engine::Transform* parent = PoolParent(isUIType);
  copy->transform().SetParent(parent, false);
  // SetParent with false keeps the local values, so the world position and rotation are copied
  // afterwards to cancel any offset of the new parent.
  copy->transform().setPosition(original.transform().position());
  copy->transform().setRotation(original.transform().rotation());
  if (isUIType) copy->transform().setLocalScale(engine::Vector3::one());
  return copy;
}

void ObjectPoolManager::ReservePool(const std::string& path, int size, bool isUIType) {
  ReserveFromTemplate(path, size, isUIType);
}

void ObjectPoolManager::ReserveFromTemplate(std::string_view path, int size, bool isUIType) {
  if (Find(path)) return;
  engine::SceneObject* model = MakeModel(path);
  if (!model) {
    // A pool from nothing: it exists, but it can hand out nothing.
    m_missingTemplates.emplace(path);
    // The empty pool still counts as made, so later reserve calls return at once and GetObject has
    // a list to work on.
    Make(path);
    return;
  }
  ReserveFromModel(path, *model, size, isUIType);
  // The model only served as the pattern; it never enters the pool.
  engine::Destroy(model);
}

void ObjectPoolManager::ReservePool(const std::string& typeName, const engine::SceneObject& model, int size,
                                    bool isUIType) {
  ReserveFromModel(typeName, model, size, isUIType);
}

void ObjectPoolManager::ReserveFromModel(std::string_view typeName, const engine::SceneObject& model, int size,
                                         bool isUIType) {
  if (Find(typeName)) return;
  Pool& pool = Make(typeName);
  // Room for the spares too, so growing into them later does not reallocate the list: size 20 with
  // 8 spares reserves 28.
  pool.reserve(static_cast<size_t>(size) + static_cast<size_t>(SpareCount(typeName)));
  for (int n = 1; n <= size; ++n) pool.emplace_back(MakePooledCopy(model, typeName, static_cast<size_t>(n), isUIType));
}

void ObjectPoolManager::ReserveSpares(const std::string& path, int count, bool isUIType) {
  auto tmpl = engine::ObjectTemplate::Load(path);
  if (!tmpl || count <= 0) return;
  // May create the entry, with `made` still false, so Find goes on reporting no pool.
  Entry& entry = m_objectPools[path];
  entry.spares.reserve(entry.spares.size() + static_cast<size_t>(count));
  // Beyond the path, a copy's name needs an underscore and at most 20 digits of a 64-bit number,
  // 21 characters in all.
  const size_t nameRoom = path.size() + 24;
  std::unique_ptr<engine::SpareTree> built;
  if (entry.spares.empty() || !entry.spares.front()->builtFromTemplate()) {
    built = engine::SpareTree::Build(*tmpl, nameRoom);
    if (!built) return;
  }
  const engine::SpareTree& from = built ? *built : *entry.spares.front();
  // The built tree counts as one of the requested spares. With count 5 and no spares yet, one is
  // built and four are duplicated; with a template-built spare already in front, all five are
  // duplicates.
  for (int n = built ? 1 : 0; n < count; ++n) entry.spares.push_back(from.Duplicate(nameRoom));
  if (built) entry.spares.insert(entry.spares.begin(), std::move(built));
  // Where the copies go, and the pool's list, have room for them already (a pool made on first
  // use takes one copy, then grows by overCreateSize).
  const size_t more = entry.spares.size() + static_cast<size_t>(std::max(overCreateSize, 0));
  // Nothing is made here that is not made already: a new object would take an instance id.
  engine::SceneObject* parent = isUIType ? m_uiObjectPool.get() : gameObject();
  if (parent) parent->transform().AddChildRoom(more);
  entry.objects.reserve(entry.objects.size() + more);
}

int ObjectPoolManager::SpareCount(std::string_view path) const {
  auto it = m_objectPools.find(path);
  return it == m_objectPools.end() ? 0 : static_cast<int>(it->second.spares.size());
}

engine::SceneObject* ObjectPoolManager::GetObject(std::string_view typeName, bool autoActive, bool isUIType) {
  Pool* found = Find(typeName);
  if (!found) {
    ReserveFromTemplate(typeName, 1, isUIType);
    // Cannot be null now: ReserveFromTemplate marks the pool made even when the template is
    // missing.
    found = Find(typeName);
  }
  Pool& pool = *found;
  // Objects destroyed elsewhere leave the list first, including those whose destruction is only
  // pending, so no caller receives one about to vanish.
  std::erase_if(pool, [](const engine::Ref<engine::SceneObject>& o) { return !o || o->destroyPending(); });

  for (const auto& ref : pool) {
    engine::SceneObject* obj = ref.get();
    if (!obj) {
      engine::LogError("Object pool error :{}", typeName);
      continue;
    }
    if (obj->activeSelf()) continue;
    // Moved before activation, so the object does not show for a moment where it was last used.
    if (isUIType) obj->transform().setPosition(kUIParkPosition);
    // With autoActive false the object still counts as free, and the next request can return the
    // same one. The caller has to activate it before asking again.
    obj->SetActive(autoActive);
    return obj;
  }

  // Zero or less fixes the pool's size, and a request beyond it gets null. Past this line the copy
  // loop runs at least once, so `first` is set.
  if (overCreateSize <= 0) return nullptr;
  // Every object is in use: copy the first one; a pool that lost all of its objects starts again
  // from its template.
  engine::SceneObject* source = pool.empty() ? nullptr : pool.front().get();
  engine::SceneObject* model = nullptr;
  if (!source) {
    if (m_missingTemplates.count(typeName)) return nullptr;
    model = MakeModel(typeName);
    if (!model) {
      m_missingTemplates.emplace(typeName);
      return nullptr;
    }
    source = model;
  }
  // Taken before the loop because the list grows inside it. One object and an overCreateSize of 10
  // give numbers 2 to 11. After removals a number can be given again, so names do not identify
  // objects.
  const size_t oldSize = pool.size();
  engine::SceneObject* first = nullptr;
  for (int k = 1; k <= overCreateSize; ++k) {
    engine::SceneObject* copy = MakePooledCopy(*source, typeName, oldSize + static_cast<size_t>(k), isUIType);
    pool.emplace_back(copy);
    if (!first) first = copy;
  }
  // Only after the loop, since `source` may point at this model.
  if (model) engine::Destroy(model);
  first->SetActive(autoActive);
  return first;
}

void ObjectPoolManager::EnableAll(const std::string& typeName, bool isEnable) {
  Pool* pool = Find(typeName);
  if (!pool) return;
  for (const auto& ref : *pool)
    if (engine::SceneObject* obj = ref.get()) obj->SetActive(isEnable);
}

void ObjectPoolManager::EnableAllType(bool isEnable) {
  for (const auto& [name, entry] : m_objectPools)
    for (const auto& ref : entry.objects)
      if (engine::SceneObject* obj = ref.get()) obj->SetActive(isEnable);
}

void ObjectPoolManager::DestroyAll() {
  for (const auto& [name, entry] : m_objectPools)
    for (const auto& ref : entry.objects) engine::Destroy(ref.get());
  // Unused spares go with the entries, while the staging object and the UI parent stay for pools
  // made later.
  m_objectPools.clear();
  m_missingTemplates.clear();
}

void ObjectPoolManager::DestroyTypeObject(const std::string& typeName) {
  auto it = m_objectPools.find(typeName);
  if (it == m_objectPools.end()) return;
  for (const auto& ref : it->second.objects) engine::Destroy(ref.get());
  m_objectPools.erase(it);
  // Forgetting the miss lets the next request look the template up again.
  m_missingTemplates.erase(typeName);
}

int ObjectPoolManager::GetCountObjectType(const std::string& typeName) const {
  const Pool* pool = Find(typeName);
  if (!pool) return -1;
  // Objects handed out with autoActive false are not counted until someone activates them.
  return static_cast<int>(std::count_if(pool->begin(), pool->end(), [](const engine::Ref<engine::SceneObject>& o) {
    return o && !o->destroyPending() && o->activeSelf();
  }));
}
