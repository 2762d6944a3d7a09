/*
 * Keeps the table of component types that registrars fill and that lookups by name or C++ type
 * read. Field, method and IsA queries start at one type and climb through its bases, resolving
 * each base in the same table. The JSON readers at the end turn arrays and colour strings into
 * floats and report failure through an error text.
 */
#include "engine/type_registry.h"

#include <cstdio>
#include <mutex>

#include "engine/log.h"

namespace engine {
namespace {

struct Registry {
  // Owns the entries; the maps hold raw pointers, which stay valid when this vector grows because
  // each entry is its own allocation.
  std::vector<std::unique_ptr<TypeInfo>> types;
  std::unordered_map<std::string, TypeInfo*> byName;
  std::unordered_map<std::type_index, TypeInfo*> byType;
  // Ids of every type asked about or registered; guarded, as ids are handed out on first use.
  std::mutex idMutex;
  std::unordered_map<std::type_index, uint32_t> ids;
};

// Built on first call, so registrars that run during static initialisation can use it whatever
// order the .cpp files initialise in.
Registry& R() {
  static Registry r;
  return r;
}

}  // namespace

TypeInfo& TypeRegistry::Insert(std::unique_ptr<TypeInfo> info) {
  Registry& r = R();
  // A repeated name drops the new entry and hands back the first.
  if (auto it = r.byName.find(info->name()); it != r.byName.end()) {
    std::fprintf(stderr, "[TypeRegistry] component type %s registered twice\n", info->name().c_str());
    return *it->second;
  }
  TypeInfo* raw = info.get();
  raw->m_id = IdOf(raw->type());
  r.byName[raw->name()] = raw;
  r.byType.emplace(raw->type(), raw);
  r.types.push_back(std::move(info));
  return *raw;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  auto it = R().byName.find(std::string(name));
  return it == R().byName.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) {
  auto it = R().byType.find(type);
  return it == R().byType.end() ? nullptr : it->second;
}

uint32_t TypeRegistry::IdOf(std::type_index type) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.idMutex);
  // The size is read before the insertion, so the first type gets 1, the next 2, and a known type
  // keeps its id. 0 stays free as the value of an entry not yet inserted.
  return r.ids.try_emplace(type, static_cast<uint32_t>(r.ids.size() + 1)).first->second;
}

uint32_t detail::ComponentTypeIdOf(const Component& c) { return TypeRegistry::IdOf(std::type_index(typeid(c))); }

std::vector<const TypeInfo*> TypeRegistry::All() {
  std::vector<const TypeInfo*> out;
  for (auto& t : R().types) out.push_back(t.get());
  return out;
}

const FieldInfo* TypeInfo::FindField(std::string_view field) const {
  for (const TypeInfo* t = this; t;) {
    for (const auto& f : t->m_fields)
      if (f.name == field) return &f;
    // The base is looked up on each query rather than at registration, so a derived type may
    // register before its base. An unregistered base ends the climb.
    t = t->m_hasBase ? TypeRegistry::Find(t->m_base) : nullptr;
  }
  return nullptr;
}

// A field name declared in both a type and its base appears twice here, while FindField returns
// only the nearest.
std::vector<const FieldInfo*> TypeInfo::AllFields() const {
  std::vector<const FieldInfo*> out;
  for (const TypeInfo* t = this; t;) {
    for (const auto& f : t->m_fields) out.push_back(&f);
    t = t->m_hasBase ? TypeRegistry::Find(t->m_base) : nullptr;
  }
  return out;
}

const TypeInfo* TypeInfo::base() const { return m_hasBase ? TypeRegistry::Find(m_base) : nullptr; }

const MethodInfo* TypeInfo::FindMethod(std::string_view method) const {
  for (const TypeInfo* t = this; t; t = t->base())
    for (const auto& m : t->m_methods)
      if (m.name == method) return &m;
  return nullptr;
}

bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base())
    if (t == &other) return true;
  return false;
}

Component* FindComponentOfType(const SceneObject& object, const TypeInfo& type) {
  for (const auto& c : object.components()) {
    if (c->destroyPending()) continue;
    // Uses the object's dynamic type; a component whose own class is unregistered is skipped, even
    // if it derives from the wanted type.
    const TypeInfo* info = TypeRegistry::Find(std::type_index(typeid(*c)));
    if (info && info->IsA(type)) return c.get();
  }
  return nullptr;
}

// The output needs room for maxCount floats, and a bad element leaves the ones before it already
// written.
bool ReadFloats(const nlohmann::json& j, float* out, size_t minCount, size_t maxCount, std::string& err) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) {
    err = "expected an array of " + std::to_string(minCount) + " numbers";
    return false;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) {
      err = "expected numbers";
      return false;
    }
    out[i] = j[i].get<float>();
  }
  return true;
}

bool ReadColor(const nlohmann::json& j, Color& c, std::string& err) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    unsigned r = 0, g = 0, b = 0, a = 255;
    int n = 0;
    // "#FF8000" converts 3 values, giving 1, about 0.502 and 0, with alpha left at 255 and so 1.
    if (s.size() == 7 && s[0] == '#') n = std::sscanf(s.c_str() + 1, "%02x%02x%02x", &r, &g, &b);
    else if (s.size() == 9 && s[0] == '#') n = std::sscanf(s.c_str() + 1, "%02x%02x%02x%02x", &r, &g, &b, &a);
    if (n < 3) {
      err = "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"";
      return false;
    }
    c = {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
    return true;
  }
  // Array components are used as they are, not divided by 255; three numbers leave alpha at 1.
  // Reading into a local keeps the caller's colour unchanged on failure.
  float f[4] = {0, 0, 0, 1};
  if (!ReadFloats(j, f, 3, 4, err)) return false;
  c = {f[0], f[1], f[2], f[3]};
  return true;
}

}  // namespace engine
