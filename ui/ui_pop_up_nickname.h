#pragma once
// The arena nickname entry: one text input and a register button, no way to cancel.
#include <functional>
#include <string>

#include "engine/ref.h"
#include "engine/ui.h"

class UIPopUpManager;

class UIPopUpNickname : public engine::Component {
 public:
  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<engine::Text> mainExplain;
  engine::Ref<engine::Text> btnText;
  engine::Ref<engine::InputField> nicknameField;

  // Closes the pop-up and asks the arena for an account under the nickname typed.
  void AccountNickname();

  void Start() override;

  // Sends "account_create" with the nickname; unset, the arena client sends it. Tests put their
  // own here.
  static inline std::function<void(const std::string& nickname)> s_sendAccountCreate;
};
