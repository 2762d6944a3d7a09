#pragma once
// Per-world engine systems (physics, navigation, animation, audio, input...). Each registers once
// with ENGINE_REGISTER_SYSTEM; every World makes its own instance of each, in priority order, and
// calls its hooks at fixed places of the frame.
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace engine {

class World;

class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  // Before Start/Update (input devices, HTTP polling, agents that feed Update).
  virtual void BeforeUpdate() {}
  // After LateUpdate and GUI (physics step and collision events, animation events).
  virtual void AfterLateUpdate() {}
  // After deferred destroys.
  virtual void EndOfFrame() {}
  // After a scene's objects were created and woken (e.g. build the navigation mesh).
  virtual void OnSceneLoaded() {}

  World& world() const { return *m_world; }

 private:
  friend class World;
  World* m_world = nullptr;
};

struct SystemFactory {
  int priority;  // lower runs first within each hook
  std::type_index type;
  std::function<std::unique_ptr<WorldSystem>()> create;
};

void RegisterSystemFactory(SystemFactory factory);
const std::vector<SystemFactory>& SystemFactories();

template <typename T>
struct SystemRegistrar {
  explicit SystemRegistrar(int priority) {
    RegisterSystemFactory({priority, std::type_index(typeid(T)), [] { return std::unique_ptr<WorldSystem>(new T()); }});
  }
};

}  // namespace engine

#define ENGINE_REGISTER_SYSTEM(Type, priority) \
  static const ::engine::SystemRegistrar<Type> s_engineSystemRegistrar_##Type(priority)
