#pragma once
// The game's input actions: one action map "Mech" with moving, aiming and firing, reloading and
// four skills, for gamepads and keyboards. The document is built into the program.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input_actions.h"

using InputCallbackContext = engine::InputActionCallbackContext;

// A handler object for every action of "Mech".
class IMechActions {
 public:
  virtual ~IMechActions() = default;
  virtual void OnMove(const InputCallbackContext& context) = 0;
  virtual void OnAttack(const InputCallbackContext& context) = 0;
  virtual void OnReload(const InputCallbackContext& context) = 0;
  virtual void OnSkill01(const InputCallbackContext& context) = 0;
  virtual void OnSkill02(const InputCallbackContext& context) = 0;
  virtual void OnSkill03(const InputCallbackContext& context) = 0;
  virtual void OnSkill04(const InputCallbackContext& context) = 0;
};

class InputControl {
 public:
  // The document as built into the program.
  static const char* const kDocument;

  InputControl();
  ~InputControl();
  InputControl(const InputControl&) = delete;
  InputControl& operator=(const InputControl&) = delete;

  // Destroys the parsed document; the actions are gone afterwards.
  void Dispose();

  void Enable();
  void Disable();
  bool Contains(const engine::InputAction* action) const;
  std::vector<engine::InputAction*> actions() const;
  const std::vector<engine::InputControlScheme>& controlSchemes() const;
  std::optional<std::string> bindingMask() const;
  void setBindingMask(std::optional<std::string> group);
  std::optional<std::vector<std::string>> devices() const;
  void setDevices(std::optional<std::vector<std::string>> devices);

  // The control scheme "Main" (its index is found on first use and kept).
  const engine::InputControlScheme& MainScheme();

  // A light view of the "Mech" map.
  class MechActions {
   public:
    explicit MechActions(InputControl* wrapper) : m_Wrapper(wrapper) {}
    engine::InputAction* Move() const { return m_Wrapper->m_Mech_Move; }
    engine::InputAction* Attack() const { return m_Wrapper->m_Mech_Attack; }
    engine::InputAction* Reload() const { return m_Wrapper->m_Mech_Reload; }
    engine::InputAction* Skill01() const { return m_Wrapper->m_Mech_Skill01; }
    engine::InputAction* Skill02() const { return m_Wrapper->m_Mech_Skill02; }
    engine::InputAction* Skill03() const { return m_Wrapper->m_Mech_Skill03; }
    engine::InputAction* Skill04() const { return m_Wrapper->m_Mech_Skill04; }
    engine::InputActionMap* Get() const { return m_Wrapper->m_Mech; }
    void Enable() const;
    void Disable() const;
    bool enabled() const;
    // Replaces the registered handler object (none removes it).
    void SetCallbacks(IMechActions* instance) const;

   private:
    InputControl* m_Wrapper;
  };
  MechActions Mech() { return MechActions(this); }

  std::unique_ptr<engine::InputActionAsset> asset;
  engine::InputActionMap* m_Mech = nullptr;
  engine::InputAction* m_Mech_Move = nullptr;
  engine::InputAction* m_Mech_Attack = nullptr;
  engine::InputAction* m_Mech_Reload = nullptr;
  engine::InputAction* m_Mech_Skill01 = nullptr;
  engine::InputAction* m_Mech_Skill02 = nullptr;
  engine::InputAction* m_Mech_Skill03 = nullptr;
  engine::InputAction* m_Mech_Skill04 = nullptr;
  int m_MainSchemeIndex = -1;

 private:
  IMechActions* m_MechActionsCallbackInterface = nullptr;
  std::vector<std::pair<engine::InputActionEvent*, int>> m_callbackIds;  // what SetCallbacks added
};
