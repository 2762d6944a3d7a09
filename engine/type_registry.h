#pragma once
// Registry of component types and their serialised fields. Each type registers once, with
// ENGINE_REGISTER_COMPONENT in its .cpp; templates and scenes name types and fields from here.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/field_codec.h"
#include "engine/object.h"

namespace engine {

struct FieldInfo {
  std::string name;
  // Reads a JSON value into the field; references are queued on the context.
  std::function<bool(Component&, const nlohmann::json&, BuildContext&, std::string& err)> read;
  // Copies the field from a live component (clone); references are remapped through the map.
  std::function<void(Component& dst, const Component& src, const CloneMap&)> copy;
};

class TypeInfo {
 public:
  TypeInfo(std::string name, std::type_index type) : m_name(std::move(name)), m_type(type) {}

  const std::string& name() const { return m_name; }
  std::type_index type() const { return m_type; }
  std::unique_ptr<Component> Create() const { return m_create(); }
  // Own fields, then the base type's (registered separately), nearest first.
  const FieldInfo* FindField(std::string_view field) const;
  std::vector<const FieldInfo*> AllFields() const;

  template <typename C, typename M>
  TypeInfo& Field(const char* fieldName, M C::*member) {
    FieldInfo f;
    f.name = fieldName;
    f.read = [member](Component& c, const nlohmann::json& j, BuildContext& ctx, std::string& err) {
      return FieldCodec<M>::Read(j, static_cast<C&>(c).*member, ctx, err);
    };
    f.copy = [member](Component& dst, const Component& src, const CloneMap& map) {
      FieldCodec<M>::Copy(static_cast<C&>(dst).*member, static_cast<const C&>(src).*member, map);
    };
    m_fields.push_back(std::move(f));
    return *this;
  }
  template <typename B>
  TypeInfo& Base() {
    m_base = std::type_index(typeid(B));
    m_hasBase = true;
    return *this;
  }

  std::function<std::unique_ptr<Component>()> m_create;

 private:
  std::string m_name;
  std::type_index m_type;
  std::vector<FieldInfo> m_fields;
  std::type_index m_base = std::type_index(typeid(void));
  bool m_hasBase = false;
};

class TypeRegistry {
 public:
  template <typename T>
  static TypeInfo& Add(const char* name) {
    auto info = std::make_unique<TypeInfo>(name, std::type_index(typeid(T)));
    info->m_create = [] { return std::unique_ptr<Component>(new T()); };
    return Insert(std::move(info));
  }
  static const TypeInfo* Find(std::string_view name);
  static const TypeInfo* Find(std::type_index type);
  static std::vector<const TypeInfo*> All();

 private:
  static TypeInfo& Insert(std::unique_ptr<TypeInfo> info);
};

template <typename T>
struct TypeRegistrar {
  TypeRegistrar(const char* name, void (*reflect)(TypeInfo&)) { reflect(TypeRegistry::Add<T>(name)); }
};

}  // namespace engine

// Registers a component type under its own name; the body that follows lists its fields on `t`.
//   ENGINE_REGISTER_COMPONENT(SceneManager) { t.Field("m_fadeTime", &SceneManager::m_fadeTime); }
#define ENGINE_REGISTER_COMPONENT(Type)                                                       \
  static void EngineReflect_##Type(::engine::TypeInfo& t);                                    \
  static const ::engine::TypeRegistrar<Type> s_engineRegistrar_##Type(#Type, &EngineReflect_##Type); \
  static void EngineReflect_##Type([[maybe_unused]] ::engine::TypeInfo& t)
