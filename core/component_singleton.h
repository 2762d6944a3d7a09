#pragma once
// Base of manager components that outlive scenes (the sound manager, the request manager).
#include <string>
#include <typeindex>

#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/world.h"

template <typename T>
class ComponentSingleton : public engine::Component {
 public:
  // Creates "<ClassName>" with a T on it, kept across scene loads, when none is alive.
  static T* instance() {
    if (!m_instance) {
      engine::World& world = engine::World::Get();
      engine::SceneObject* obj = world.CreateObject(ClassName());
      T* t = obj->AddComponent<T>();
      m_instance = t;
      world.DontDestroyOnLoad(obj);
    }
    return m_instance.get();
  }
  static bool exists() { return static_cast<bool>(m_instance); }

  void Awake() override {
    if (!m_instance) {
      m_instance = static_cast<T*>(this);
    } else if (m_instance.get() != this) {
      engine::Destroy(this);  // only the first one lives
    }
  }

 protected:
  static std::string ClassName() {
    const engine::TypeInfo* info = engine::TypeRegistry::Find(std::type_index(typeid(T)));
    return info ? info->name() : std::string(typeid(T).name());
  }
  static inline engine::Ref<T> m_instance;
};
