#pragma once
// Object templates and scenes are JSON documents under resources/:
//   template: {"kind": "template", "root": NODE}
//   scene:    {"kind": "scene", "objects": [NODE, ...]}
//   NODE:     {"name", "tag", "layer", "active", "position", "rotation" (Euler), "scale",
//              "components": [{"type": "Name", "enabled": true, "<field>": value, ...}],
//              "children": [NODE, ...], "template": "Prefabs/Other" (an instance of another template)}
// References to objects of the same file are {"ref": "Child/Path"} ("." = the template's root;
// in scenes the first name is a root object's).
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class World;

class ObjectTemplate {
 public:
  const std::string& path() const { return m_path; }
  const nlohmann::json& root() const { return m_root; }

  // Cached by path; none (and one logged error) when missing or unreadable.
  static std::shared_ptr<const ObjectTemplate> Load(const std::string& path);
  static std::shared_ptr<const ObjectTemplate> FromJson(std::string path, nlohmann::json root);
  // Kept across scene changes (Resources::UnloadUnusedAssets leaves them); ClearCache drops them.
  static void UnloadUnused();
  static void ClearCache();

 private:
  std::string m_path;
  nlohmann::json m_root;
};

class SceneAsset {
 public:
  static std::shared_ptr<const SceneAsset> Load(const std::string& sceneName);
  void InstantiateInto(World& world) const;
  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
  nlohmann::json m_objects;
};

// Creates the template's objects; Awake/OnEnable run before this returns (if active).
SceneObject* Instantiate(const ObjectTemplate& tmpl, Transform* parent = nullptr);
SceneObject* Instantiate(const ObjectTemplate& tmpl, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
// Loads by path and instantiates; none when the template does not exist.
SceneObject* Instantiate(const std::string& templatePath, Transform* parent = nullptr);
// Copies a live object: its tree, components and their registered fields; references inside the
// copied tree point at the copies.
SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr);

// A template's tree built ahead of need and kept outside the world: its objects have no instance
// ids yet, nothing of it is registered and no hook of it has run. Taking it gives what Instantiate
// would make at that moment (the ids taken then and in the same order, the same fields and pose),
// in storage made earlier, so that a pool grown mid-battle does not wait on the heap.
class SpareTree {
 public:
  // The template's tree; none when it does not build cleanly. `nameRoom`: characters the root's
  // name keeps room for (a pooled copy is renamed).
  static std::unique_ptr<SpareTree> Build(const ObjectTemplate& tmpl, size_t nameRoom = 0);
  // Another spare of the same tree, copied from this one (quicker than reading the template again);
  // it serves as a copy (TakeAsCopy) only.
  std::unique_ptr<SpareTree> Duplicate(size_t nameRoom = 0) const;
  // Whether it can be taken as its template (TakeAsTemplate): built from it, not duplicated.
  bool builtFromTemplate() const { return m_fromTemplate; }
  ~SpareTree();
  SpareTree(const SpareTree&) = delete;
  SpareTree& operator=(const SpareTree&) = delete;

  const std::string& templatePath() const { return m_path; }
  // Instantiate(tmpl, parent) of the template it was built from. The spare is used up.
  SceneObject* TakeAsTemplate(Transform* parent);
  // Whether Instantiate(original) would make a tree of this one's shape: the same component types
  // in the same order on each object, the same number of children.
  bool Fits(const SceneObject& original) const;
  // Instantiate(original, parent), when it Fits. The spare is used up.
  SceneObject* TakeAsCopy(const SceneObject& original, Transform* parent);

 private:
  SpareTree() = default;
  std::string m_path;
  std::unique_ptr<SceneObject> m_root;
  std::vector<Object*> m_buildOrder;  // objects and components as they were made
  bool m_fromTemplate = false;
};

// Checks one resource file (template or scene): unknown component types or fields, bad values,
// unresolved references. Empty when clean. Needs a World; creates no lasting objects.
std::vector<std::string> ValidateResourceFile(const std::string& file);
// Other resource kinds (sprite atlases, animator controllers, materials, ...) are checked by their
// own module, which registers a checker for its kind at start-up in one registry: ValidateResourceFile
// hands a document of that "kind" to it, parsed (first form) or by its file name alone (second).
using ResourceValidator = std::vector<std::string> (*)(const std::string& file, const nlohmann::json& doc);
void RegisterResourceValidator(const std::string& kind, ResourceValidator validator);
using ResourceKindValidator = std::vector<std::string> (*)(const std::string& file);
void RegisterResourceKindValidator(const std::string& kind, ResourceKindValidator validator);

}  // namespace engine
