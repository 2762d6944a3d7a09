#pragma once
// Registry of component types and their serialised fields. Each type registers once, with
// ENGINE_REGISTER_COMPONENT in its .cpp; templates and scenes name types and fields from here.
#include <functional>
#include <memory>
#include <type_traits>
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

// What a method bound in a template receives: a fixed value or object written in the file, or the
// firing event's own argument.
struct MethodArgs {
  const nlohmann::json* value = nullptr;
  SceneObject* object = nullptr;
  std::type_index eventType = std::type_index(typeid(void));
  const void* eventValue = nullptr;
};

struct MethodInfo {
  std::string name;
  std::type_index paramType = std::type_index(typeid(void));  // decayed; void when none
  bool paramFromObject = false;                                 // a component pointer, filled from an object
  std::function<bool(const SceneObject&)> objectFits;           // the object carries that component
  std::function<bool(const nlohmann::json&)> valueFits;         // a fixed value of the parameter's kind
  // False when the arguments do not fit the parameter.
  std::function<bool(Component&, const MethodArgs&)> invoke;
};

namespace detail {
template <typename D>
bool MethodArgFromJson(const nlohmann::json& j, D& out) {
  if constexpr (std::is_same_v<D, bool>) {
    if (j.is_boolean()) { out = j.get<bool>(); return true; }
    if (j.is_number_integer()) { out = j.get<int>() != 0; return true; }
    return false;
  } else if constexpr (std::is_enum_v<D>) {
    if (!j.is_number_integer()) return false;
    out = static_cast<D>(j.get<int>());
    return true;
  } else if constexpr (std::is_integral_v<D>) {
    if (!j.is_number_integer()) return false;
    out = j.get<D>();
    return true;
  } else if constexpr (std::is_floating_point_v<D>) {
    if (!j.is_number()) return false;
    out = j.get<D>();
    return true;
  } else if constexpr (std::is_same_v<D, std::string>) {
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
  } else {
    return false;
  }
}
template <typename D>
inline constexpr bool kFixedValueParam =
    std::is_arithmetic_v<D> || std::is_enum_v<D> || std::is_same_v<D, std::string>;
}  // namespace detail

class TypeInfo {
 public:
  TypeInfo(std::string name, std::type_index type) : m_name(std::move(name)), m_type(type) {}

  const std::string& name() const { return m_name; }
  std::type_index type() const { return m_type; }
  uint32_t id() const { return m_id; }
  std::unique_ptr<Component> Create() const { return m_create(); }
  // Own fields, then the base type's (registered separately), nearest first.
  const FieldInfo* FindField(std::string_view field) const;
  std::vector<const FieldInfo*> AllFields() const;
  // f(const FieldInfo&) in AllFields' order, without the list.
  template <typename F>
  void ForEachField(F&& f) const {
    for (const TypeInfo* t = this; t; t = t->base())
      for (const auto& field : t->m_fields) f(field);
  }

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
  // A method that templates may bind to events (button clicks, value changes, pointer events).
  template <typename C, typename R>
  TypeInfo& Method(const char* methodName, R (C::*fn)()) {
    MethodInfo m;
    m.name = methodName;
    m.invoke = [fn](Component& c, const MethodArgs&) {
      (static_cast<C&>(c).*fn)();
      return true;
    };
    m_methods.push_back(std::move(m));
    return *this;
  }
  template <typename C, typename R, typename A>
  TypeInfo& Method(const char* methodName, R (C::*fn)(A)) {
    using D = std::remove_cv_t<std::remove_reference_t<A>>;
    MethodInfo m;
    m.name = methodName;
    m.paramType = std::type_index(typeid(D));
    if constexpr (std::is_pointer_v<D> && std::is_base_of_v<Component, std::remove_pointer_t<D>>) {
      using T = std::remove_pointer_t<D>;
      m.paramFromObject = true;
      m.objectFits = [](const SceneObject& o) { return o.GetComponent<T>() != nullptr; };
      m.invoke = [fn](Component& c, const MethodArgs& a) {
        T* arg = nullptr;
        if (a.object) arg = a.object->GetComponent<T>();
        else if (a.eventType == std::type_index(typeid(D)) && a.eventValue) arg = *static_cast<T* const*>(a.eventValue);
        else return false;
        (static_cast<C&>(c).*fn)(arg);
        return true;
      };
    } else if constexpr (detail::kFixedValueParam<D>) {
      m.valueFits = [](const nlohmann::json& j) {
        D probe{};
        return detail::MethodArgFromJson(j, probe);
      };
      m.invoke = [fn](Component& c, const MethodArgs& a) {
        D arg{};
        if (a.value) {
          if (!detail::MethodArgFromJson(*a.value, arg)) return false;
        } else if (a.eventType == std::type_index(typeid(D)) && a.eventValue) {
          arg = *static_cast<const D*>(a.eventValue);
        } else {
          return false;
        }
        (static_cast<C&>(c).*fn)(arg);
        return true;
      };
    } else {
      // Anything else (pointer event data, ...) can only come from the event itself.
      m.invoke = [fn](Component& c, const MethodArgs& a) {
        if (a.eventType != std::type_index(typeid(D)) || !a.eventValue) return false;
        (static_cast<C&>(c).*fn)(*static_cast<const D*>(a.eventValue));
        return true;
      };
    }
    m_methods.push_back(std::move(m));
    return *this;
  }
  // Own methods first, then the base type's.
  const MethodInfo* FindMethod(std::string_view method) const;
  // This type or one of its registered bases.
  bool IsA(const TypeInfo& other) const;
  const TypeInfo* base() const;

  template <typename B>
  TypeInfo& Base() {
    m_base = std::type_index(typeid(B));
    m_hasBase = true;
    return *this;
  }

  std::function<std::unique_ptr<Component>()> m_create;

 private:
  friend class TypeRegistry;
  std::string m_name;
  std::type_index m_type;
  uint32_t m_id = 0;
  std::vector<FieldInfo> m_fields;
  std::vector<MethodInfo> m_methods;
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
  // The type's dense integer id (from 1): registered types are numbered as they register, any
  // other component type the first time it is asked about.
  static uint32_t IdOf(std::type_index type);
  static std::vector<const TypeInfo*> All();

 private:
  static TypeInfo& Insert(std::unique_ptr<TypeInfo> info);
};

// The first component of the object whose registered type is `type` or derives from it.
Component* FindComponentOfType(const SceneObject& object, const TypeInfo& type);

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
