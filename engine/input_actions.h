#pragma once
// Input actions: named actions in action maps, bound to keyboard and gamepad controls, read from a
// JSON document:
//   {"name": "...", "maps": [{"name", "id", "actions": [{"name", "type", "id", "expectedControlType",
//     "processors", "interactions", "initialStateCheck"}], "bindings": [{"name", "id", "path",
//     "interactions", "processors", "groups", "action", "isComposite", "isPartOfComposite"}]}],
//    "controlSchemes": [{"name", "bindingGroup", "devices": [{"devicePath", "isOptional", "isOR"}]}]}
// Paths: "<Keyboard>/w", "<Gamepad>/leftStick", "<Gamepad>/dpad", "<Gamepad>/dpad/up",
// "<Gamepad>/leftStick/x", "<Gamepad>/buttonSouth", ... A composite binding ("2DVector", optionally
// "2DVector(mode=0|1|2)") takes the bindings marked isPartOfComposite that follow it, named
// "up", "down", "left", "right"; its value is (right − left, up − down), normalised in the default
// mode 0 (digital, normalised), as is in 1 (digital) and 2 (analog).
//
// Events (all on the main thread, inside the InputSystem's frame-start update, in the order the
// device changes were fed):
//   Value:       started + performed when the bound value leaves zero, performed on every change,
//                canceled when it returns to zero. Several bindings: the most actuated one counts.
//   Button:      started + performed when pressed (actuation ≥ 0.5), canceled when released (below
//                0.375). A button held while the action is enabled counts only once released.
//   PassThrough: performed on every change, no started or canceled.
// Disabling an action that is in progress cancels it. Processors and interactions are kept in
// the document but not applied.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/input_devices.h"
#include "engine/math.h"
#include "engine/world_system.h"

namespace engine {

class InputAction;
class InputActionMap;
class InputActionAsset;
class InputSystem;

enum class InputActionType { Value, Button, PassThrough };
enum class InputActionPhase { Disabled, Waiting, Started, Performed, Canceled };

struct InputBinding {
  std::string name;
  std::string id;
  std::string path;
  std::string interactions;
  std::string processors;
  std::string groups;  // binding groups, ';'-separated
  std::string action;
  bool isComposite = false;
  bool isPartOfComposite = false;

  bool InGroup(std::string_view group) const;
};

struct InputControlSchemeDevice {
  std::string devicePath;
  bool isOptional = false;
  bool isOR = false;
};

struct InputControlScheme {
  std::string name;
  std::string bindingGroup;
  std::vector<InputControlSchemeDevice> devices;
};

struct InputActionCallbackContext {
  InputAction* action = nullptr;
  InputActionPhase phase = InputActionPhase::Waiting;
  std::string control;  // path of the control that drives the action ("" when none)
  float time = 0.f;     // real seconds since start

  bool started() const { return phase == InputActionPhase::Started; }
  bool performed() const { return phase == InputActionPhase::Performed; }
  bool canceled() const { return phase == InputActionPhase::Canceled; }
  // Vector2 reads the 2D value ((v, 0) for a one-dimensional control); float reads a 1D value or
  // a vector's length.
  template <typename T>
  T ReadValue() const;
  bool ReadValueAsButton() const { return magnitude >= 0.5f; }

  Vector2 value;
  float magnitude = 0.f;
  bool isVector = false;
};

// Listeners of one action event; removal by the id Add returned.
class InputActionEvent {
 public:
  using Listener = std::function<void(const InputActionCallbackContext&)>;
  int Add(Listener fn);
  void Remove(int id);
  void Clear() { m_listeners.clear(); }
  int count() const { return static_cast<int>(m_listeners.size()); }
  void Invoke(const InputActionCallbackContext& ctx) const;

 private:
  struct Entry {
    int id;
    std::shared_ptr<Listener> fn;
  };
  std::vector<Entry> m_listeners;
  int m_nextId = 0;
};

class InputAction {
 public:
  const std::string& name() const { return m_name; }
  const std::string& id() const { return m_id; }
  InputActionType type() const { return m_type; }
  const std::string& expectedControlType() const { return m_expectedControlType; }
  const std::string& processors() const { return m_processors; }
  const std::string& interactions() const { return m_interactions; }
  bool initialStateCheck() const { return m_initialStateCheck; }
  InputActionMap* actionMap() const { return m_map; }
  // This action's bindings in document order (composites followed by their parts).
  std::vector<const InputBinding*> bindings() const;

  void Enable();
  void Disable();
  bool enabled() const { return m_enabled; }
  InputActionPhase phase() const { return m_enabled ? m_phase : InputActionPhase::Disabled; }

  template <typename T>
  T ReadValue() const;
  // Performed during this frame.
  bool triggered() const;
  bool WasPressedThisFrame() const;
  bool WasReleasedThisFrame() const;
  bool IsPressed() const { return m_magnitude >= 0.5f; }
  const std::string& activeControl() const { return m_control; }

  InputActionEvent started;
  InputActionEvent performed;
  InputActionEvent canceled;

 private:
  friend class InputActionMap;
  friend class InputActionAsset;
  friend class InputSystem;
  struct Resolved;
  struct Sample {
    Vector2 value;
    float magnitude = 0.f;
    bool isVector = false;
    std::string control;
  };
  Sample Compute() const;
  void Stop(bool notify);
  void Resolve();
  void Evaluate();
  void Fire(const InputActionEvent& ev, InputActionPhase phase);

  std::string m_name, m_id, m_expectedControlType, m_processors, m_interactions;
  InputActionType m_type = InputActionType::Value;
  bool m_initialStateCheck = false;
  InputActionMap* m_map = nullptr;
  bool m_enabled = false;
  InputSystem* m_system = nullptr;
  InputActionPhase m_phase = InputActionPhase::Disabled;
  Vector2 m_value;
  float m_magnitude = 0.f;
  bool m_isVector = false;
  std::string m_control;
  bool m_pressed = false;
  bool m_heldAtEnable = false;
  int64_t m_performedFrame = -1, m_pressedFrame = -1, m_releasedFrame = -1;
  std::vector<Resolved> m_resolved;
  bool m_resolveDirty = true;
};

class InputActionMap {
 public:
  const std::string& name() const { return m_name; }
  const std::string& id() const { return m_id; }
  InputActionAsset* asset() const { return m_asset; }
  std::vector<InputAction*> actions() const;
  const std::vector<InputBinding>& bindings() const { return m_bindings; }
  // None when the map has no action of that name.
  InputAction* FindAction(std::string_view name) const;
  void Enable();
  void Disable();
  // Every action of the map is enabled.
  bool enabled() const;

 private:
  friend class InputActionAsset;
  friend class InputAction;
  std::string m_name, m_id;
  InputActionAsset* m_asset = nullptr;
  std::vector<std::unique_ptr<InputAction>> m_actions;
  std::vector<InputBinding> m_bindings;
};

class InputActionAsset {
 public:
  // None (with the reason in err) when the document is malformed.
  static std::unique_ptr<InputActionAsset> FromJson(std::string_view text, std::string* err = nullptr);
  nlohmann::json ToJson() const;
  // Disables every action without calling listeners (they may be gone already).
  ~InputActionAsset();

  const std::string& name() const { return m_name; }
  std::vector<InputActionMap*> actionMaps() const;
  InputActionMap* FindActionMap(std::string_view name) const;
  // "Map/Action" or an action name searched in every map.
  InputAction* FindAction(std::string_view nameOrPath) const;
  bool Contains(const InputAction* action) const;
  std::vector<InputAction*> actions() const;
  const std::vector<InputControlScheme>& controlSchemes() const { return m_schemes; }
  int FindControlSchemeIndex(std::string_view name) const;

  void Enable();
  void Disable();
  bool enabled() const;

  // Only bindings in this group count (none: every binding).
  const std::optional<std::string>& bindingMask() const { return m_bindingMask; }
  void setBindingMask(std::optional<std::string> group);
  // Only bindings to these devices ("<Gamepad>", "<Keyboard>") count (none: every device).
  const std::optional<std::vector<std::string>>& devices() const { return m_devices; }
  void setDevices(std::optional<std::vector<std::string>> devices);

 private:
  friend class InputAction;
  void MarkDirty();
  std::string m_name;
  std::vector<std::unique_ptr<InputActionMap>> m_maps;
  std::vector<InputControlScheme> m_schemes;
  std::optional<std::string> m_bindingMask;
  std::optional<std::vector<std::string>> m_devices;
};

// Owns the devices, applies what was fed to them and evaluates the enabled actions, once per frame
// before the updates.
class InputSystem : public WorldSystem {
 public:
  InputSystem();
  ~InputSystem() override;
  static InputSystem* current();

  Keyboard& keyboard() { return m_keyboard; }
  Gamepad& gamepad() { return m_gamepad; }
  Mouse& mouse() { return m_mouse; }

  // Applies the fed changes and fires the action events now (the frame start does this).
  void ProcessEvents();
  void BeforeUpdate() override { ProcessEvents(); }

  void QueueKey(KeyCode key, bool down);
  void QueueGamepadAxis(int axis, Vector2 v);  // 0 left stick, 1 right stick, 2 left trigger, 3 right trigger
  void QueueGamepadButton(GamepadButton b, bool down);
  void QueueMousePosition(Vector2 p);
  void QueueMouseButton(MouseButton b, bool down);

 private:
  friend class InputAction;
  struct DeviceEvent {
    enum Kind { Key, Axis, Button, MousePosition, MouseButtonChange } kind;
    KeyCode key = KeyCode::None;
    int axis = 0;
    Vector2 value;
    GamepadButton button = GamepadButton::South;
    bool down = false;
    MouseButton mouseButton = MouseButton::Left;
  };
  void Register(InputAction* a);
  void Unregister(InputAction* a);
  void EvaluateAll();

  Keyboard m_keyboard;
  Gamepad m_gamepad;
  Mouse m_mouse;
  std::vector<DeviceEvent> m_queue;
  std::vector<InputAction*> m_actions;
  std::vector<InputAction*> m_evalSnapshot;  // EvaluateAll's copy, kept for its buffer
  bool m_evaluating = false;
};

template <typename T>
T InputActionCallbackContext::ReadValue() const {
  if constexpr (std::is_same_v<T, Vector2>) return value;
  else if constexpr (std::is_same_v<T, float>) return isVector ? value.magnitude() : value.x;
  else static_assert(std::is_same_v<T, Vector2> || std::is_same_v<T, float>, "actions read Vector2 or float");
}

template <typename T>
T InputAction::ReadValue() const {
  if constexpr (std::is_same_v<T, Vector2>) return m_value;
  else if constexpr (std::is_same_v<T, float>) return m_isVector ? m_value.magnitude() : m_value.x;
  else static_assert(std::is_same_v<T, Vector2> || std::is_same_v<T, float>, "actions read Vector2 or float");
}

}  // namespace engine
