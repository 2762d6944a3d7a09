#pragma once
// Ready copies of short-lived objects (shots, effects, pickups, bots, damage numbers), one pool per
// template path. A free object is an inactive one; callers give an object back by deactivating it.
// Each scene gets its own manager and pools: they end with the scene.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/object_template.h"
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
  // `count` trees of the template at `path` built now and kept out of the world, for the pool to
  // grow into (and to make its model from, when the pool is made on first use): a pool that runs
  // dry mid-battle then makes its copies in them, as it would have made them anew, without new
  // storage. Nothing when the template does not build. Spares already kept count.
  void ReserveSpares(const std::string& path, int count, bool isUIType = false);
  // Spares not used yet; 0 for a path without any.
  int SpareCount(std::string_view path) const;
  // A free object of the type (grown by overCreateSize when none is), active if autoActive; none
  // when the type has no template.
  // A view, so that a shot's literal path is looked up without building a string per shot.
  engine::SceneObject* GetObject(std::string_view typeName, bool autoActive = true, bool isUIType = false);

  void EnableAll(const std::string& typeName, bool isEnable);
  void EnableAllType(bool isEnable);
  void DestroyAll();
  void DestroyTypeObject(const std::string& typeName);
  // Every object of the path's pool, free or in use, for a caller readying them at set-up; none
  // when the pool is not made.
  const std::vector<engine::Ref<engine::SceneObject>>* PooledObjects(std::string_view path) const {
    return Find(path);
  }
  // Objects of the pool in use (active); -1 when there is no such pool.
  int GetCountObjectType(const std::string& typeName) const;

  void Awake() override;

 private:
  using Pool = std::vector<engine::Ref<engine::SceneObject>>;
  using Spares = std::vector<std::unique_ptr<engine::SpareTree>>;

  void InitUIObjectPool();
  // ReservePool's two forms, without building the path as a string.
  void ReserveFromTemplate(std::string_view path, int size, bool isUIType);
  void ReserveFromModel(std::string_view typeName, const engine::SceneObject& model, int size, bool isUIType);
  // An inactive copy of `original` under the pool's parent, named "<typeName>_<number>", scaled
  // to 1 for UI types; made in a spare of the type when one fits.
  engine::SceneObject* MakePooledCopy(const engine::SceneObject& original, std::string_view typeName, size_t number,
                                      bool isUIType);
  // The template at `path` built inactive, as the model of a pool; none when there is no template.
  engine::SceneObject* MakeModel(std::string_view path);
  engine::Transform* Staging();
  engine::Transform* PoolParent(bool isUIType);
  Spares* SparesOf(std::string_view path);

  // A path's entry exists once the pool is made, or earlier when spares were kept for it: a pool
  // made mid-battle then adds no entry.
  struct Entry {
    Pool objects;
    Spares spares;
    bool made = false;
  };
  // The made pool of the path, or none.
  Pool* Find(std::string_view path);
  const Pool* Find(std::string_view path) const;
  // The path's made pool, made empty if it was not.
  Pool& Make(std::string_view path);

  std::map<std::string, Entry, std::less<>> m_objectPools;
  // Inactive holder where copies are made, so they wake only when first handed out.
  engine::Ref<engine::SceneObject> m_staging;
  std::set<std::string, std::less<>> m_missingTemplates;  // looked up once, not on every request

  static inline engine::Ref<ObjectPoolManager> m_Instance;
};
