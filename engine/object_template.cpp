/*
 * Turns JSON templates and scenes into trees of objects with components, and copies live trees.
 * The objects and components are made first and the references between them are set afterwards,
 * since a field may point at something made later. Both steps run with the World's lifecycle
 * suspended; then the tree is placed under a parent or in the World, and activated last. Spare
 * trees have their objects made ahead of time, so that taking one has only ids, values and placing
 * left to do. Parsed templates are cached by path.
 */
#include "engine/object_template.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <typeindex>
#include <unordered_map>

#include "engine/file_util.h"
#include "engine/layers.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/type_registry.h"
#include "engine/world.h"

using nlohmann::json;

namespace engine {

// Works in two ways: BuildNode and ResolveRefs read JSON and report into the shared context, while
// the static methods work on live trees and need no context.
class TemplateBuilder {
 public:
  explicit TemplateBuilder(BuildContext& ctx) : m_ctx(ctx) {}

  std::unique_ptr<SceneObject> BuildNode(const json& node, const std::string& where, int depth = 0);
  // Resolves the queued references against `resolve`; errors name the file.
  void ResolveRefs(const std::function<SceneObject*(const std::string&)>& resolve);

  static std::unique_ptr<SceneObject> CloneTree(const SceneObject& src, CloneMap& map,
                                                std::vector<std::pair<Component*, const Component*>>& pairs);
  // Second pass of a copy. It runs once the copies of the whole tree are in the map, so a field
  // that points inside the source tree can be matched to its counterpart in the new one. The type
  // info is used unchecked because pairs holds just components whose type was found in the
  // registry.
  static void CopyFields(const std::vector<std::pair<Component*, const Component*>>& pairs, const CloneMap& map) {
    for (auto& [dst, src] : pairs) {
      const TypeInfo* info = TypeRegistry::Find(std::type_index(typeid(*src)));
      info->ForEachField([&](const FieldInfo& f) { f.copy(*dst, *src, map); });
      // Comes after this component's last field, but components later in the list have not had
      // their fields copied yet.
      dst->OnFieldsSet();
    }
  }
  // SpareTree's side: CloneTree's walk over a tree of the same shape, made earlier.
  static bool SameShape(const SceneObject& spare, const SceneObject& src);
  static void FillCopy(SceneObject& spare, const SceneObject& src, CloneMap& map,
                       std::vector<std::pair<Component*, const Component*>>& pairs);
  // Resets this one node and does not walk down; FillCopy calls it for each node it visits.
  static void MarkFresh(SceneObject& o) {
    o.m_transform.m_worldDirty = true;
    o.m_transform.m_worldVersion = 0;
  }
  static void SetParentRaw(SceneObject* child, SceneObject* parent) {
    child->m_transform.m_parent = parent;
    child->m_transform.MarkWorldDirty();
    child->RefreshActiveInHierarchy(true);
  }
  // Takes ownership and appends, so sibling order is the order of the calls. The child's local
  // position, rotation and scale stay as they are and now count from the new parent.
  static void AddChildRaw(SceneObject* parent, std::unique_ptr<SceneObject> child) {
    child->m_transform.m_parent = parent;
    child->m_transform.MarkWorldDirty();
    child->RefreshActiveInHierarchy(true);
    parent->m_transform.m_children.push_back(std::move(child));
  }

 private:
  // Gives messages such as "oak.json: root/Trunk: unknown layer 40": the file, the place in the
  // tree, then the fault.
  void Error(const std::string& where, const std::string& what) { m_ctx.errors.push_back(m_ctx.file + ": " + where + ": " + what); }
  BuildContext& m_ctx;
};

namespace {

// The lookup uses the keys and ignores the bool. A key that BuildNode learns to read must be added
// here too, or nodes using it are reported for an unknown key.
const std::unordered_map<std::string, bool>& NodeKeys() {
  static const std::unordered_map<std::string, bool> keys = {
      {"name", true},  {"tag", true},      {"layer", true},    {"active", true},  {"position", true},
      {"rotation", true}, {"scale", true}, {"components", true}, {"children", true}, {"template", true}};
  return keys;
}

struct TemplateCache {
  // Keyed by the path that was asked for. Entries are shared, so whoever still holds a template
  // keeps it after ClearCache.
  std::unordered_map<std::string, std::shared_ptr<const ObjectTemplate>> byPath;
};

TemplateCache& Cache() {
  static TemplateCache c;
  return c;
}

// Writes err on failure and leaves it alone on success. Both Load functions rely on this: they
// start with an empty err, add their own checks and take a still empty err as success.
std::optional<json> ParseDocument(const std::string& file, std::string& err) {
  auto text = ReadFile(file);
  if (!text) {
    err = file + ": cannot be read";
    return std::nullopt;
  }
  json doc;
  try {
    doc = json::parse(*text);
  } catch (const json::exception& e) {
    // The parser's message carries the byte offset of the fault.
    err = file + ": not valid JSON (" + e.what() + ")";
    return std::nullopt;
  }
  if (!doc.is_object()) {
    err = file + ": not a JSON object";
    return std::nullopt;
  }
  return doc;
}

// "kind" of a resource document; empty when it is missing or not a string.
std::string KindOf(const json& doc) {
  auto it = doc.find("kind");
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The templates being built, innermost last: a template that includes itself, directly or
// through others, would otherwise be built over and over (twice per level: 2^64 copies).
std::vector<std::string>& IncludeChain() {
  thread_local std::vector<std::string> chain;
  return chain;
}

// Push and pop are tied to a block, so an early return in BuildNode still takes the path off the
// chain. Copying is forbidden because a second destructor would pop an entry that belongs to an
// outer template.
struct IncludeScope {
  explicit IncludeScope(const std::string& path) { IncludeChain().push_back(path); }
  ~IncludeScope() { IncludeChain().pop_back(); }
  IncludeScope(const IncludeScope&) = delete;
  IncludeScope& operator=(const IncludeScope&) = delete;
};

// Paths are compared as plain strings, so this depends on IncludeScope and the "template" key
// using the same spelling; the depth limit in BuildNode is the second stop.
bool IsBeingBuilt(const std::string& path) {
  const auto& chain = IncludeChain();
  return std::find(chain.begin(), chain.end(), path) != chain.end();
}

void LogErrors(const BuildContext& ctx) {
  for (const auto& e : ctx.errors) LogError("[ObjectTemplate] {}", e);
}

// "." and an empty path mean the root itself; other paths are searched from the root's transform,
// and null means nothing was found.
SceneObject* ResolveInTree(SceneObject* root, const std::string& path) {
  if (path == "." || path.empty()) return root;
  Transform* t = root->transform().Find(path);
  return t ? t->gameObject() : nullptr;
}

}  // namespace

// Builds one node and, by recursion, its children. Null comes back for a node that is not an
// object, is too deep or has a failed include; other faults are recorded and skipped, so one run
// can report many of them and still give a tree. References are just queued here, and the caller
// must run ResolveRefs when the tree is complete.
std::unique_ptr<SceneObject> TemplateBuilder::BuildNode(const json& node, const std::string& where, int depth) {
  if (!node.is_object()) {
    Error(where, "an object node must be a JSON object");
    return nullptr;
  }
  // Depth counts children and includes alike. The root is 0, so a node at depth 64 is still built
  // and one at 65 is refused.
  if (depth > 64) {
    Error(where, "templates nest too deeply (a template that includes itself?)");
    return nullptr;
  }
  std::unique_ptr<SceneObject> obj;
  if (auto it = node.find("template"); it != node.end()) {
    if (!it->is_string()) {
      Error(where, "\"template\" must be a resource path");
      return nullptr;
    }
    const std::string& includePath = it->get_ref<const std::string&>();
    if (IsBeingBuilt(includePath)) {
      Error(where, "template \"" + includePath + "\" includes itself");
      return nullptr;
    }
    auto tmpl = ObjectTemplate::Load(includePath);
    if (!tmpl) {
      Error(where, "template \"" + includePath + "\" not found");
      return nullptr;
    }
    // The included template gets its own context, so its errors name its own file and its
    // references are queued apart from those of the including file.
    BuildContext inner;
    inner.file = tmpl->path();
    TemplateBuilder b(inner);
    // Ends with this block, before the node's own children are built, so a child may include the
    // same template again without being taken for a cycle.
    IncludeScope scope(tmpl->path());
    obj = b.BuildNode(tmpl->root(), "root", depth + 1);
    if (obj) {
      SceneObject* r = obj.get();
      // Resolved before this node's own components and children are added: paths written in the
      // template are looked up in the template's tree alone.
      b.ResolveRefs([r](const std::string& p) { return ResolveInTree(r, p); });
    }
    for (auto& e : inner.errors) m_ctx.errors.push_back(e);
    if (!obj) return nullptr;
  } else {
    obj = std::make_unique<SceneObject>("GameObject");
  }

  // From here on the node's keys are laid over what the include produced: single values replace
  // the template's, while components and children are added after the template's own.
  for (auto it = node.begin(); it != node.end(); ++it)
    if (!NodeKeys().count(it.key())) Error(where, "unknown node key \"" + it.key() + "\"");

  std::string err;
  if (auto it = node.find("name"); it != node.end()) {
    if (it->is_string()) obj->m_name = it->get<std::string>();
    else Error(where, "\"name\" must be a string");
  }
  // Formed after the name is read, so later messages show the final name; without a "name" key it
  // is the template's name or "GameObject".
  std::string here = where + "/" + obj->m_name;
  if (auto it = node.find("tag"); it != node.end()) {
    if (it->is_string()) obj->m_tag = it->get<std::string>();
    else Error(here, "\"tag\" must be a string");
  }
  // Accepts a number from 0 to 31 or a known layer name. A rejected value leaves the layer the
  // object already had.
  if (auto it = node.find("layer"); it != node.end()) {
    // Read wide: a narrowing read would take 4294967297 for layer 1.
    if (it->is_number_integer() && it->get<int64_t>() >= 0 && it->get<int64_t>() < 32) {
      obj->m_layer = static_cast<int>(it->get<int64_t>());
    } else if (it->is_string() && Layers::NameToLayer(it->get<std::string>()) >= 0) {
      obj->m_layer = Layers::NameToLayer(it->get<std::string>());
    } else {
      Error(here, "unknown layer " + it->dump());
    }
  }
  if (auto it = node.find("active"); it != node.end()) {
    if (it->is_boolean()) obj->m_activeSelf = it->get<bool>();
    else Error(here, "\"active\" must be true or false");
  }
  // Shared by the three reads below. It is used just after a successful read, so a bad value keeps
  // the earlier one, which may come from the included template.
  float f[3];
  if (auto it = node.find("position"); it != node.end()) {
    if (ReadFloats(*it, f, 3, 3, err)) obj->m_transform.m_localPosition = {f[0], f[1], f[2]};
    else Error(here, "position: " + err);
  }
  // Written in JSON as three Euler angles and stored as a quaternion.
  if (auto it = node.find("rotation"); it != node.end()) {
    if (ReadFloats(*it, f, 3, 3, err)) obj->m_transform.m_localRotation = Quaternion::Euler(f[0], f[1], f[2]);
    else Error(here, "rotation: " + err);
  }
  if (auto it = node.find("scale"); it != node.end()) {
    if (ReadFloats(*it, f, 3, 3, err)) obj->m_transform.m_localScale = {f[0], f[1], f[2]};
    else Error(here, "scale: " + err);
  }

  if (auto it = node.find("components"); it != node.end()) {
    if (!it->is_array()) {
      Error(here, "\"components\" must be an array");
    } else {
      // A component that cannot be made is reported and left out, and the loop goes on with the
      // next.
      for (const auto& cj : *it) {
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
          Error(here, "a component needs a \"type\"");
          continue;
        }
        std::string type = cj["type"].get<std::string>();
        const TypeInfo* info = TypeRegistry::Find(type);
        if (!info) {
          Error(here, "unknown component type \"" + type + "\"");
          continue;
        }
        std::unique_ptr<Component> comp = info->Create();
        for (auto f2 = cj.begin(); f2 != cj.end(); ++f2) {
          if (f2.key() == "type") continue;
          // "enabled" belongs to every component and not to the type's field list, so it is
          // handled before FindField could call it unknown.
          if (f2.key() == "enabled") {
            if (f2->is_boolean()) comp->m_enabled = f2->get<bool>();
            else Error(here + ":" + type, "\"enabled\" must be true or false");
            continue;
          }
          const FieldInfo* field = info->FindField(f2.key());
          if (!field) {
            Error(here + ":" + type, "unknown field \"" + f2.key() + "\"");
            continue;
          }
          // Remembers the queue's length so that the references added by this field's read can be
          // told apart. Each gets its origin appended: "Arm/Hand" read for field target of a type
          // Aim on root/Body becomes "Arm/Hand", the separator, then "root/Body:Aim.target".
          // ResolveRefs splits it again.
          size_t before = m_ctx.refs.size();
          std::string ferr;
          if (!field->read(*comp, *f2, m_ctx, ferr)) Error(here + ":" + type + "." + f2.key(), ferr);
          for (size_t i = before; i < m_ctx.refs.size(); ++i) m_ctx.refs[i].path += "\x1f" + here + ":" + type + "." + f2.key();
        }
        // At this point queued references are not yet assigned and the component is not yet
        // attached to its object, so an override must not count on either. In CopyFields the same
        // call comes after attaching.
        comp->OnFieldsSet();
        obj->AttachComponent(std::move(comp));
      }
    }
  }

  if (auto it = node.find("children"); it != node.end()) {
    if (!it->is_array()) {
      Error(here, "\"children\" must be an array");
    } else {
      for (const auto& cn : *it) {
        auto child = BuildNode(cn, here, depth + 1);
        // A failed child is dropped while its error stays in the context; the siblings are still
        // built.
        if (child) AddChildRaw(obj.get(), std::move(child));
      }
    }
  }
  return obj;
}

// Must run after the whole tree is built, because a reference may name an object that comes later
// in the file. A reference that fails is reported and the others are still assigned. The queue is
// emptied at the end, so a second call does nothing.
void TemplateBuilder::ResolveRefs(const std::function<SceneObject*(const std::string&)>& resolve) {
  for (auto& r : m_ctx.refs) {
    // The path carries where it was written, after a separator, for the error message.
    std::string path = r.path, where;
    if (auto sep = path.find('\x1f'); sep != std::string::npos) {
      where = path.substr(sep + 1);
      path = path.substr(0, sep);
    }
    SceneObject* target = resolve(path);
    if (!target) {
      Error(where, "reference \"" + path + "\" does not resolve");
      continue;
    }
    if (!r.assign(target)) Error(where, "object \"" + path + "\" lacks the referenced component");
  }
  m_ctx.refs.clear();
}

// First pass of a copy: makes the objects and components, but leaves registered fields to
// CopyFields. The map links each source to its copy, and pairs lists the components to fill. Parts
// waiting to be destroyed are left out, with everything under them. SameShape and FillCopy repeat
// this walk, so a change to what is skipped or to the order must be made there too.
std::unique_ptr<SceneObject> TemplateBuilder::CloneTree(const SceneObject& src, CloneMap& map,
                                                        std::vector<std::pair<Component*, const Component*>>& pairs) {
  auto obj = std::make_unique<SceneObject>(src.m_name);
  obj->m_tag = src.m_tag;
  obj->m_layer = src.m_layer;
  obj->m_activeSelf = src.m_activeSelf;
  obj->m_transform.m_localPosition = src.m_transform.m_localPosition;
  obj->m_transform.m_localRotation = src.m_transform.m_localRotation;
  obj->m_transform.m_localScale = src.m_transform.m_localScale;
  obj->m_transform.MarkWorldDirty();
  map.add(&src, obj.get());
  for (const auto& c : src.m_components) {
    if (c->m_destroyPending) continue;
    const TypeInfo* info = TypeRegistry::Find(std::type_index(typeid(*c)));
    if (!info) {
      LogWarning("[Instantiate] {} has an unregistered component; the copy goes without it", src.m_name);
      continue;
    }
    auto copy = info->Create();
    // Copied by hand, as in BuildNode, because it is not one of the registered fields.
    copy->m_enabled = c->m_enabled;
    Component* raw = obj->AttachComponent(std::move(copy));
    map.add(c.get(), raw);
    pairs.emplace_back(raw, c.get());
  }
  for (const auto& ch : src.m_transform.m_children) {
    if (ch->m_destroyPending) continue;
    AddChildRaw(obj.get(), CloneTree(*ch, map, pairs));
  }
  return obj;
}

namespace {
// What CloneTree takes from a source object: its components not being destroyed, of registered types.
template <typename F>
void ForEachCopiedComponent(const SceneObject& src, F&& f) {
  // Must keep the same filter and order as CloneTree, since its callers pair the n-th call with
  // the n-th component of the spare. Unregistered types are passed over without a warning here.
  for (const auto& c : src.components()) {
    if (c->destroyPending()) continue;
    if (const TypeInfo* info = TypeRegistry::Find(std::type_index(typeid(*c)))) f(*c, *info);
  }
}
}  // namespace

// Compares component types and child counts, in order and all the way down. Names and values do
// not matter, as FillCopy overwrites them. A source with three components, one of them being
// destroyed, fits a spare with exactly two.
bool TemplateBuilder::SameShape(const SceneObject& spare, const SceneObject& src) {
  size_t i = 0;
  bool same = true;
  ForEachCopiedComponent(src, [&](const Component& c, const TypeInfo&) {
    // The walk cannot be stopped from inside, so after the first mismatch the remaining calls do
    // nothing.
    if (!same) return;
    same = i < spare.m_components.size() && typeid(*spare.m_components[i]) == typeid(c);
    ++i;
  });
  // The count is checked as well: a spare with one component too many would pass the loop and keep
  // a component that the source does not have.
  if (!same || i != spare.m_components.size()) return false;
  size_t k = 0;
  for (const auto& ch : src.m_transform.m_children) {
    if (ch->m_destroyPending) continue;
    if (k >= spare.m_transform.m_children.size() || !SameShape(*spare.m_transform.m_children[k], *ch)) return false;
    ++k;
  }
  return k == spare.m_transform.m_children.size();
}

// Writes the source's values over a spare that already has the right shape. It indexes components
// and children without bounds checks, so SameShape must have said yes for this same source, with
// no change to either tree in between.
void TemplateBuilder::FillCopy(SceneObject& obj, const SceneObject& src, CloneMap& map,
                               std::vector<std::pair<Component*, const Component*>>& pairs) {
  // Ids are taken in the order in which CloneTree creates things: the object, its components, then
  // its children.
  obj.TakeInstanceId();
  // Assigning reuses the string's storage, so a root name that fits the room reserved by Build or
  // Duplicate needs no allocation.
  obj.m_name.assign(src.m_name);
  obj.m_tag.assign(src.m_tag);
  obj.m_layer = src.m_layer;
  obj.m_activeSelf = src.m_activeSelf;
  obj.m_transform.m_localPosition = src.m_transform.m_localPosition;
  obj.m_transform.m_localRotation = src.m_transform.m_localRotation;
  obj.m_transform.m_localScale = src.m_transform.m_localScale;
  MarkFresh(obj);
  map.add(&src, &obj);
  size_t i = 0;
  ForEachCopiedComponent(src, [&](const Component& c, const TypeInfo&) {
    Component* dst = obj.m_components[i++].get();
    dst->TakeInstanceId();
    dst->m_enabled = c.m_enabled;
    map.add(&c, dst);
    pairs.emplace_back(dst, &c);
  });
  size_t k = 0;
  for (const auto& ch : src.m_transform.m_children) {
    if (ch->m_destroyPending) continue;
    FillCopy(*obj.m_transform.m_children[k++], *ch, map, pairs);
  }
}

// ---- templates ----

std::shared_ptr<const ObjectTemplate> ObjectTemplate::FromJson(std::string path, json root) {
  // Neither checks the JSON nor touches the cache. The path becomes the file name in error
  // messages and the entry in the include chain.
  auto t = std::make_shared<ObjectTemplate>();
  t->m_path = std::move(path);
  t->m_root = std::move(root);
  return t;
}

// Only successes are cached, so a missing or faulty file is looked up and reported again on each
// call. The check covers "kind" and the presence of "root"; what is inside the root is judged when
// it is built.
std::shared_ptr<const ObjectTemplate> ObjectTemplate::Load(const std::string& path) {
  auto& cache = Cache().byPath;
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  auto file = Resources::Locate(path, {".json"});
  if (!file) {
    LogWarning("[ObjectTemplate::Load] no template at \"{}\"", path);
    return nullptr;
  }
  std::string err;
  auto doc = ParseDocument(*file, err);
  if (doc && KindOf(*doc) != "template") err = *file + ": \"kind\" is not \"template\"";
  else if (doc && !doc->contains("root")) err = *file + ": a template needs a \"root\"";
  if (!err.empty()) {
    LogError("[ObjectTemplate::Load] \"{}\" is not a template: {}", path, err);
    return nullptr;
  }
  auto t = FromJson(path, std::move((*doc)["root"]));
  cache[path] = t;
  return t;
}

void ObjectTemplate::UnloadUnused() {
  // Parsed templates stay: they are a few kilobytes of parsed JSON each, bounded by the files, and
  // the next battle instantiates the same ones again (parsing them was a fifth of a battle's set-up).
}

// The next Load of a path reads its file again.
void ObjectTemplate::ClearCache() { Cache().byPath.clear(); }

namespace {

// Hands the tree to the parent or, without one, to the World, and returns a pointer that does not
// own it. Activation is left to the caller, who may want to set the pose first.
SceneObject* Place(std::unique_ptr<SceneObject> obj, Transform* parent) {
  World& w = World::Get();
  SceneObject* raw = obj.get();
  if (parent) TemplateBuilder::AddChildRaw(parent->gameObject(), std::move(obj));
  else w.AdoptRoot(std::move(obj));
  return raw;
}

// Null for pos or rot keeps what the template says. Faults are logged, but a tree whose root could
// be built is still placed and returned.
SceneObject* BuildAndPlace(const ObjectTemplate& tmpl, Transform* parent, const Vector3* pos, const Quaternion* rot) {
  World& w = World::Get();
  BuildContext ctx;
  ctx.file = tmpl.path();
  w.SuspendLifecycle();
  TemplateBuilder b(ctx);
  std::unique_ptr<SceneObject> obj;
  {
    // Puts the template itself on the chain, so a node in it that includes it again is refused at
    // once.
    IncludeScope scope(tmpl.path());
    obj = b.BuildNode(tmpl.root(), "root");
  }
  if (obj) {
    SceneObject* r = obj.get();
    b.ResolveRefs([r](const std::string& p) { return ResolveInTree(r, p); });
  }
  w.ResumeLifecycle();
  LogErrors(ctx);
  // Checked only now, so that a failed build also resumes the lifecycle and logs its errors.
  if (!obj) return nullptr;
  SceneObject* raw = Place(std::move(obj), parent);
  // The pose is set after placing and before Activate, which thus gets the object where it is
  // meant to be.
  if (pos) raw->transform().setPosition(*pos);
  if (rot) raw->transform().setRotation(*rot);
  if (raw->activeInHierarchy()) w.Activate(raw);
  return raw;
}

}  // namespace

SceneObject* Instantiate(const ObjectTemplate& tmpl, Transform* parent) {
  return BuildAndPlace(tmpl, parent, nullptr, nullptr);
}

SceneObject* Instantiate(const ObjectTemplate& tmpl, Vector3 position, Quaternion rotation, Transform* parent) {
  return BuildAndPlace(tmpl, parent, &position, &rotation);
}

SceneObject* Instantiate(const std::string& templatePath, Transform* parent) {
  // The local pointer keeps the template alive for the whole build, even if the cache were cleared
  // meanwhile.
  auto t = ObjectTemplate::Load(templatePath);
  return t ? Instantiate(*t, parent) : nullptr;
}

SceneObject* Instantiate(const SceneObject& original, Transform* parent) {
  World& w = World::Get();
  CloneMap map;
  std::vector<std::pair<Component*, const Component*>> pairs;
  w.SuspendLifecycle();
  auto obj = TemplateBuilder::CloneTree(original, map, pairs);
  // The order is fixed: the map is filled by CloneTree, then sealed, then read by CopyFields.
  map.seal();
  TemplateBuilder::CopyFields(pairs, map);
  w.ResumeLifecycle();
  SceneObject* raw = Place(std::move(obj), parent);
  // The copied values are local ones. If the original has local x 2 under an unrotated, unscaled
  // parent at x 10, it stands at 12, but a root copy would stand at 2, so the pose is set again.
  // Under a given parent the local values are kept.
  if (!parent) {
    raw->transform().setPosition(original.transform().position());
    raw->transform().setRotation(original.transform().rotation());
  }
  if (raw->activeInHierarchy()) w.Activate(raw);
  return raw;
}

// ---- spare trees ----

namespace {
// The copy's bookkeeping, kept for its storage: a grown pool copies many trees in one frame.
struct CopyScratch {
  CloneMap map;
  std::vector<std::pair<Component*, const Component*>> pairs;
};
// One buffer for all callers, so it serves one copy at a time. TakeAsCopy is done with it before
// it activates the tree, so a copy started during activation may use it again.
CopyScratch& Scratch() {
  static CopyScratch s;
  return s;
}
}  // namespace

// Builds like Instantiate, but holds the tree back unplaced and without ids. It is stricter too: a
// single error gives null, and nothing is logged.
std::unique_ptr<SpareTree> SpareTree::Build(const ObjectTemplate& tmpl, size_t nameRoom) {
  World& w = World::Get();
  std::unique_ptr<SpareTree> spare(new SpareTree());
  spare->m_path = tmpl.path();
  BuildContext ctx;
  ctx.file = tmpl.path();
  w.SuspendLifecycle();
  {
    // Objects made in this block get no id yet and are noted in m_buildOrder, which TakeAsTemplate
    // later walks to number them.
    Object::UnnumberedScope unnumbered(&spare->m_buildOrder);
    TemplateBuilder b(ctx);
    IncludeScope scope(tmpl.path());
    spare->m_root = b.BuildNode(tmpl.root(), "root");
    if (spare->m_root) {
      SceneObject* r = spare->m_root.get();
      b.ResolveRefs([r](const std::string& p) { return ResolveInTree(r, p); });
    }
  }
  w.ResumeLifecycle();
  // A faulty template is left to Instantiate, which reports it where it is used.
  if (!spare->m_root || !ctx.errors.empty()) return nullptr;
  spare->m_fromTemplate = true;
  spare->m_root->m_name.reserve(nameRoom);
  CopyScratch& scratch = Scratch();
  // The build order holds objects and components alike: 3 objects with 5 components give 8, the
  // number of map entries for a copy, while pairs needs 5. Reserving here moves that growth out of
  // TakeAsCopy.
  scratch.map.reserve(spare->m_buildOrder.size());
  scratch.pairs.reserve(spare->m_buildOrder.size());
  return spare;
}

// Makes another spare from this one, which stays as it is. Once this spare has been taken its root
// is gone and the result is null.
std::unique_ptr<SpareTree> SpareTree::Duplicate(size_t nameRoom) const {
  if (!m_root) return nullptr;
  World& w = World::Get();
  std::unique_ptr<SpareTree> spare(new SpareTree());
  spare->m_path = m_path;
  CloneMap map;
  std::vector<std::pair<Component*, const Component*>> pairs;
  w.SuspendLifecycle();
  {
    // No build order is recorded, so the new spare can be used by TakeAsCopy alone, where FillCopy
    // takes the ids during its own walk.
    Object::UnnumberedScope unnumbered(nullptr);
    spare->m_root = TemplateBuilder::CloneTree(*m_root, map, pairs);
    map.seal();
    TemplateBuilder::CopyFields(pairs, map);
  }
  w.ResumeLifecycle();
  spare->m_root->m_name.reserve(nameRoom);
  return spare;
}

SpareTree::~SpareTree() = default;

// Works once and only while the spare still has its tree, because the root is moved out. The root
// keeps the pose from the template.
SceneObject* SpareTree::TakeAsTemplate(Transform* parent) {
  assert(m_fromTemplate && "a duplicated spare is taken as a copy only");
  World& w = World::Get();
  // BuildNode made them in this order: the ids are the ones that build would take now.
  for (Object* o : m_buildOrder) o->TakeInstanceId();
  // The tree now belongs to the parent or the World, and these pointers would dangle once it is
  // destroyed.
  m_buildOrder.clear();
  SceneObject* raw = Place(std::move(m_root), parent);
  if (raw->activeInHierarchy()) w.Activate(raw);
  return raw;
}

// Ask this right before TakeAsCopy with the same original, since the original may have gained or
// lost parts since the spare was made. It is also false for a spare already taken.
bool SpareTree::Fits(const SceneObject& original) const {
  return m_root && TemplateBuilder::SameShape(*m_root, original);
}

// Gives the same result as Instantiate on the original, but fills existing objects instead of
// making new ones. It works once per spare and does not test the shape itself, so Fits must have
// been true.
SceneObject* SpareTree::TakeAsCopy(const SceneObject& original, Transform* parent) {
  World& w = World::Get();
  CopyScratch& scratch = Scratch();
  scratch.map.clear();
  scratch.pairs.clear();
  w.SuspendLifecycle();
  TemplateBuilder::FillCopy(*m_root, original, scratch.map, scratch.pairs);
  scratch.map.seal();
  TemplateBuilder::CopyFields(scratch.pairs, scratch.map);
  w.ResumeLifecycle();
  m_buildOrder.clear();
  SceneObject* raw = Place(std::move(m_root), parent);
  // As in Instantiate: without a parent the copy takes the original's place in the world, not its
  // local values.
  if (!parent) {
    raw->transform().setPosition(original.transform().position());
    raw->transform().setRotation(original.transform().rotation());
  }
  if (raw->activeInHierarchy()) w.Activate(raw);
  return raw;
}

// ---- scenes ----

std::shared_ptr<const SceneAsset> SceneAsset::Load(const std::string& sceneName) {
  // A missing scene gives null without a log line, unlike a missing template. Scenes are not
  // cached, so each call parses the file again.
  auto file = Resources::Locate("Scenes/" + sceneName, {".json"});
  if (!file) return nullptr;
  std::string err;
  auto doc = ParseDocument(*file, err);
  // On this non-const document, looking up a missing "objects" inserts a null, which is not an
  // array, so a missing key gets the same error as one of the wrong type.
  if (doc && KindOf(*doc) != "scene") err = *file + ": \"kind\" is not \"scene\"";
  else if (doc && !(*doc)["objects"].is_array()) err = *file + ": a scene needs an \"objects\" array";
  if (!err.empty()) {
    LogError("[SceneAsset::Load] \"{}\" is not a scene: {}", sceneName, err);
    return nullptr;
  }
  auto s = std::make_shared<SceneAsset>();
  s->m_name = sceneName;
  s->m_objects = std::move((*doc)["objects"]);
  return s;
}

namespace {

// All roots share one builder and so one queue of references, resolved after the last root is
// built; an object may therefore refer to one in another root, whichever comes first in the file.
std::vector<std::unique_ptr<SceneObject>> BuildScene(const json& objects, BuildContext& ctx) {
  std::vector<std::unique_ptr<SceneObject>> roots;
  TemplateBuilder b(ctx);
  for (const auto& n : objects)
    if (auto o = b.BuildNode(n, "scene")) roots.push_back(std::move(o));
  // The first part of the path names a root and the rest is searched inside it: "Camp/Fire/Smoke"
  // looks for "Fire/Smoke" in the root "Camp", and "Camp" alone means that root. If several roots
  // share the name, the first one decides, even when the rest is not found in it.
  b.ResolveRefs([&roots](const std::string& path) -> SceneObject* {
    std::string first = path.substr(0, path.find('/'));
    std::string rest = path.size() > first.size() ? path.substr(first.size() + 1) : std::string();
    for (auto& r : roots)
      if (r->name() == first) return ResolveInTree(r.get(), rest);
    return nullptr;
  });
  return roots;
}

}  // namespace

void SceneAsset::InstantiateInto(World& world) const {
  BuildContext ctx;
  ctx.file = "Scenes/" + m_name;
  world.SuspendLifecycle();
  auto roots = BuildScene(m_objects, ctx);
  world.ResumeLifecycle();
  LogErrors(ctx);
  // All roots are handed to the World before the first is activated, so that code run by an
  // activation finds the whole scene in place.
  std::vector<SceneObject*> placed;
  for (auto& r : roots) placed.push_back(world.AdoptRoot(std::move(r)));
  for (SceneObject* o : placed)
    if (o->activeInHierarchy()) world.Activate(o);
}

namespace {
// One registry of resource kinds; a checker that reads the file itself ignores the parsed document.
using AnyValidator = std::function<std::vector<std::string>(const std::string& file, const nlohmann::json& doc)>;
// Created on first use, so validators can be registered from static initialisers in any order.
std::unordered_map<std::string, AnyValidator>& Validators() {
  static std::unordered_map<std::string, AnyValidator> v;
  return v;
}
}  // namespace

// Registering a kind again replaces its earlier validator.
void RegisterResourceValidator(const std::string& kind, ResourceValidator validator) { Validators()[kind] = validator; }

void RegisterResourceKindValidator(const std::string& kind, ResourceKindValidator validator) {
  Validators()[kind] = [validator](const std::string& file, const nlohmann::json&) { return validator(file); };
}

// Returns the faults found, or an empty list if there are none. A registered validator goes first,
// even for "template" and "scene"; without one, those two kinds are checked by really building
// them.
std::vector<std::string> ValidateResourceFile(const std::string& file) {
  std::string err;
  auto doc = ParseDocument(file, err);
  if (!doc) return {err};
  const std::string kind = KindOf(*doc);
  if (auto v = Validators().find(kind); v != Validators().end()) return v->second(file, *doc);
  BuildContext ctx;
  ctx.file = file;
  World& w = World::Get();
  // The trial trees are never placed or activated, and they are destroyed before the lifecycle
  // resumes.
  w.SuspendLifecycle();
  if (kind == "template") {
    if (!doc->contains("root")) {
      ctx.errors.push_back(file + ": a template needs a \"root\"");
    } else {
      // No IncludeScope is opened, as only the file name is known here and not a resource path. A
      // template that includes itself is thus caught one level further in, when the loaded copy is
      // built.
      TemplateBuilder b(ctx);
      auto obj = b.BuildNode((*doc)["root"], "root");
      if (obj) {
        SceneObject* r = obj.get();
        b.ResolveRefs([r](const std::string& p) { return ResolveInTree(r, p); });
      }
    }
  } else if (kind == "scene") {
    if (!(*doc)["objects"].is_array()) ctx.errors.push_back(file + ": a scene needs an \"objects\" array");
    else BuildScene((*doc)["objects"], ctx);
  } else {
    ctx.errors.push_back(file + ": unknown \"kind\" \"" + kind + "\"");
  }
  w.ResumeLifecycle();
  return ctx.errors;
}

}  // namespace engine
