#pragma once
// Ready copies of short-lived objects (shots, effects, pickups, bots, damage numbers), one pool per
// template path. A free object is an inactive one; callers give an object back by deactivating it.
// Each scene gets its own manager and pools: they end with the scene.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"

class ObjectPoolManager : public engine::Component {
 public:
  // The live manager; made on an object "_ObjectPoolManager" of the active scene when there is none.
  static ObjectPoolManager* instance();

  int overCreateSize = 10;  // objects added when a pool runs dry
  engine::Ref<engine::SceneObject> m_uiObjectPool;

  // A pool of `size` copies of the template at the resource path; nothing if the pool exists.
  void ReservePool(const std::string& path, int size, bool isUIType = false);
  // A pool of `size` copies of a live object; nothing if the pool exists.
  void ReservePool(const std::string& typeName, const engine::SceneObject& model, int size, bool isUIType = false);
  // A free object of the type (grown by overCreateSize when none is), active if autoActive; none
  // when the type has no template.
  // A view, so that a shot's literal path is looked up without building a string per shot.
  engine::SceneObject* GetObject(std::string_view typeName, bool autoActive = true, bool isUIType = false);

  void EnableAll(const std::string& typeName, bool isEnable);
  void EnableAllType(bool isEnable);
  void DestroyAll();
  void DestroyTypeObject(const std::string& typeName);
  // Objects of the pool in use (active); -1 when there is no such pool.
  int GetCountObjectType(const std::string& typeName) const;

  void Awake() override;

 private:
  using Pool = std::vector<engine::Ref<engine::SceneObject>>;

  void InitUIObjectPool();
  // An inactive copy of `original` under the pool's parent, named, scaled to 1 for UI types.
  engine::SceneObject* MakePooledCopy(const engine::SceneObject& original, const std::string& name, bool isUIType);
  // The template at `path` built inactive, as the model of a pool; none when there is no template.
  engine::SceneObject* MakeModel(const std::string& path);
  engine::Transform* Staging();

  std::map<std::string, Pool, std::less<>> m_objectPools;
  // Inactive holder where copies are made, so they wake only when first handed out.
  engine::Ref<engine::SceneObject> m_staging;
  std::set<std::string, std::less<>> m_missingTemplates;  // looked up once, not on every request

  static inline engine::Ref<ObjectPoolManager> m_Instance;
};
