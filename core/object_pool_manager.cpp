#include "core/object_pool_manager.h"

#include <algorithm>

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
    engine::Destroy(gameObject());
    return;
  }
  m_Instance = this;
  InitUIObjectPool();
}

void ObjectPoolManager::InitUIObjectPool() {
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

engine::SceneObject* ObjectPoolManager::MakeModel(const std::string& path) {
  auto tmpl = engine::ObjectTemplate::Load(path);
  if (!tmpl) return nullptr;
  engine::SceneObject* model = engine::Instantiate(*tmpl, Staging());
  if (model) model->SetActive(false);
  return model;
}

engine::SceneObject* ObjectPoolManager::MakePooledCopy(const engine::SceneObject& original, const std::string& name,
                                                       bool isUIType) {
  // Made under the inactive holder, so the copy does not wake before it is first handed out.
  engine::SceneObject* copy = engine::Instantiate(original, Staging());
  copy->SetActive(false);
  copy->setName(name);
  engine::Transform* parent = &transform();
  if (isUIType) {
    InitUIObjectPool();
    parent = &m_uiObjectPool->transform();
  }
  copy->transform().SetParent(parent, false);
  copy->transform().setPosition(original.transform().position());
  copy->transform().setRotation(original.transform().rotation());
  if (isUIType) copy->transform().setLocalScale(engine::Vector3::one());
  return copy;
}

void ObjectPoolManager::ReservePool(const std::string& path, int size, bool isUIType) {
  if (m_objectPools.count(path)) return;
  engine::SceneObject* model = MakeModel(path);
  if (!model) {
    // A pool from nothing: it exists, but it can hand out nothing.
    m_missingTemplates.insert(path);
    m_objectPools[path];
    return;
  }
  ReservePool(path, *model, size, isUIType);
  engine::Destroy(model);
}

void ObjectPoolManager::ReservePool(const std::string& typeName, const engine::SceneObject& model, int size,
                                    bool isUIType) {
  if (m_objectPools.count(typeName)) return;
  Pool& pool = m_objectPools[typeName];
  for (int n = 1; n <= size; ++n) pool.emplace_back(MakePooledCopy(model, typeName + "_" + std::to_string(n), isUIType));
}

engine::SceneObject* ObjectPoolManager::GetObject(std::string_view typeName, bool autoActive, bool isUIType) {
  auto it = m_objectPools.find(typeName);
  if (it == m_objectPools.end()) {
    ReservePool(std::string(typeName), 1, isUIType);
    it = m_objectPools.find(typeName);
  }
  Pool& pool = it->second;
  std::erase_if(pool, [](const engine::Ref<engine::SceneObject>& o) { return !o || o->destroyPending(); });

  for (const auto& ref : pool) {
    engine::SceneObject* obj = ref.get();
    if (!obj) {
      engine::LogError("Object pool error :{}", typeName);
      continue;
    }
    if (obj->activeSelf()) continue;
    if (isUIType) obj->transform().setPosition(kUIParkPosition);
    obj->SetActive(autoActive);
    return obj;
  }

  if (overCreateSize <= 0) return nullptr;
  // Every object is in use: copy the first one; a pool that lost all of its objects starts again
  // from its template.
  engine::SceneObject* source = pool.empty() ? nullptr : pool.front().get();
  engine::SceneObject* model = nullptr;
  if (!source) {
    if (m_missingTemplates.count(typeName)) return nullptr;
    model = MakeModel(std::string(typeName));
    if (!model) {
      m_missingTemplates.emplace(typeName);
      return nullptr;
    }
    source = model;
  }
  const size_t oldSize = pool.size();
  engine::SceneObject* first = nullptr;
  for (int k = 1; k <= overCreateSize; ++k) {
    engine::SceneObject* copy =
        MakePooledCopy(*source, std::string(typeName) + "_" + std::to_string(oldSize + static_cast<size_t>(k)), isUIType);
    pool.emplace_back(copy);
    if (!first) first = copy;
  }
  if (model) engine::Destroy(model);
  first->SetActive(autoActive);
  return first;
}

void ObjectPoolManager::EnableAll(const std::string& typeName, bool isEnable) {
  auto it = m_objectPools.find(typeName);
  if (it == m_objectPools.end()) return;
  for (const auto& ref : it->second)
    if (engine::SceneObject* obj = ref.get()) obj->SetActive(isEnable);
}

void ObjectPoolManager::EnableAllType(bool isEnable) {
  for (const auto& [name, pool] : m_objectPools)
    for (const auto& ref : pool)
      if (engine::SceneObject* obj = ref.get()) obj->SetActive(isEnable);
}

void ObjectPoolManager::DestroyAll() {
  for (const auto& [name, pool] : m_objectPools)
    for (const auto& ref : pool) engine::Destroy(ref.get());
  m_objectPools.clear();
  m_missingTemplates.clear();
}

void ObjectPoolManager::DestroyTypeObject(const std::string& typeName) {
  auto it = m_objectPools.find(typeName);
  if (it == m_objectPools.end()) return;
  for (const auto& ref : it->second) engine::Destroy(ref.get());
  m_objectPools.erase(it);
  m_missingTemplates.erase(typeName);
}

int ObjectPoolManager::GetCountObjectType(const std::string& typeName) const {
  auto it = m_objectPools.find(typeName);
  if (it == m_objectPools.end()) return -1;
  return static_cast<int>(std::count_if(it->second.begin(), it->second.end(), [](const engine::Ref<engine::SceneObject>& o) {
    return o && !o->destroyPending() && o->activeSelf();
  }));
}
