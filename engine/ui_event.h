#pragma once
// Events of UI widgets (a button's click, a toggle's value change, ...). Listeners come from two
// places: calls written in the template, which name a component type and one of its registered
// methods on an object of the same file, and listeners that game code adds at run time. Firing
// runs the template's calls first, in file order, then the run-time listeners in the order added.
//
// Template form of an event field:
//   "onClick": [{"target": {"ref": "."}, "component": "UIPopUpBase", "method": "OkEvent"},
//               {"target": {"ref": "Panel"}, "component": "Lobby", "method": "Pick", "arg": 2}]
// "arg" is a fixed number, boolean, string or {"ref": "path"} (for a component-pointer parameter:
// that object's component). Without "arg" a one-parameter method receives the event's own value,
// which must then be of the parameter's type.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/field_codec.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "engine/type_registry.h"

namespace engine {

struct PersistentCall {
  Ref<SceneObject> target;
  std::string component;
  std::string method;
  nlohmann::json argument;        // null when none
  Ref<SceneObject> argumentObject;
  bool hasArgumentObject = false;

  // Runs the call with the event's value (eventType void when the event has none).
  void Invoke(std::type_index eventType, const void* eventValue) const;
};

// Reads one call; `eventType` is the event's argument type (void for none).
bool ReadPersistentCall(const nlohmann::json& j, PersistentCall& call, std::type_index eventType, BuildContext& ctx,
                        std::string& err);

namespace detail {
template <typename... A>
struct EventArg {
  static std::type_index Type() { return std::type_index(typeid(void)); }
};
template <typename A>
struct EventArg<A> {
  static std::type_index Type() { return std::type_index(typeid(std::remove_cv_t<std::remove_reference_t<A>>)); }
};
}  // namespace detail

template <typename... Args>
class UIEvent {
  static_assert(sizeof...(Args) <= 1, "UI events carry at most one value");

 public:
  using Listener = std::function<void(Args...)>;

  // Returns an id for RemoveListener.
  int AddListener(Listener fn) {
    int id = ++m_nextId;
    m_listeners.push_back({id, std::make_shared<Listener>(std::move(fn))});
    return id;
  }
  void RemoveListener(int id) {
    for (size_t i = 0; i < m_listeners.size(); ++i)
      if (m_listeners[i].id == id) {
        m_listeners.erase(m_listeners.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  // Run-time listeners only; the template's calls stay.
  void RemoveAllListeners() { m_listeners.clear(); }
  int listenerCount() const { return static_cast<int>(m_listeners.size()); }

  void Invoke(Args... args) const {
    std::type_index type = detail::EventArg<Args...>::Type();
    const void* value = nullptr;
    ((value = static_cast<const void*>(std::addressof(args))), ...);
    for (const auto& call : persistentCalls) call.Invoke(type, value);
    // A listener may add or remove listeners; those removed meanwhile are skipped.
    auto snapshot = m_listeners;
    for (const auto& l : snapshot) {
      bool still = false;
      for (const auto& cur : m_listeners) still = still || cur.id == l.id;
      if (still) (*l.fn)(args...);
    }
  }

  std::vector<PersistentCall> persistentCalls;

 private:
  struct Entry {
    int id;
    std::shared_ptr<Listener> fn;
  };
  std::vector<Entry> m_listeners;
  int m_nextId = 0;
};

template <typename... Args>
struct FieldCodec<UIEvent<Args...>> {
  static std::type_index EventType() { return detail::EventArg<Args...>::Type(); }
  static bool Read(const nlohmann::json& j, UIEvent<Args...>& v, BuildContext& ctx, std::string& err) {
    if (!j.is_array()) {
      err = "expected an array of calls";
      return false;
    }
    v.persistentCalls.clear();
    v.persistentCalls.reserve(j.size());  // references point into the elements
    for (size_t i = 0; i < j.size(); ++i) {
      v.persistentCalls.emplace_back();
      if (!ReadPersistentCall(j[i], v.persistentCalls.back(), EventType(), ctx, err)) {
        err = "[" + std::to_string(i) + "]: " + err;
        return false;
      }
    }
    return true;
  }
  // The template's calls are copied (targets inside the copied tree point at the copies); run-time
  // listeners belong to the original.
  static void Copy(UIEvent<Args...>& d, const UIEvent<Args...>& s, const CloneMap& map) {
    d.persistentCalls = s.persistentCalls;
    for (auto& c : d.persistentCalls) {
      FieldCodec<Ref<SceneObject>>::Copy(c.target, c.target, map);
      FieldCodec<Ref<SceneObject>>::Copy(c.argumentObject, c.argumentObject, map);
    }
  }
};

}  // namespace engine
