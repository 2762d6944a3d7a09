#pragma once
// The cloud account's sign-in: e-mail and password, a way to a new account, and close. Opened by
// the title screen and by the options panel through the pop-up manager.
#include "engine/ref.h"
#include "engine/ui.h"

class UIPopUpManager;

class UIPopUpCloudLogin : public engine::Component {
 public:
  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<engine::Text> mainText, emailText, passText, newAccountText, loginText, closeText;
  engine::Ref<engine::InputField> emailInput, passInput;

  void EmailLoginProcess();
  // Closes this pop-up and opens the account creation.
  void CreateNewAccount();
  void CancelEvent();
  void ChangeLocalString();

  void Start() override { ChangeLocalString(); }
};
