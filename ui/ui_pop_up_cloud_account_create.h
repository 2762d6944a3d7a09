#pragma once
// A new cloud account: e-mail, password twice, and the consent to the terms shown above the
// toggle; the create button works only while the toggle is on.
#include "engine/ref.h"
#include "engine/ui.h"

class UIPopUpManager;

class UIPopUpCloudAccountCreate : public engine::Component {
 public:
  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<engine::Text> mainText, emailText, passText, checkPassText, createText, closeText;
  engine::Ref<engine::InputField> emailInput, passInput, checkPassInput;
  engine::Ref<engine::Button> okBtn;
  engine::Ref<engine::Toggle> agreeToggle;
  // The terms and the toggle's label (texts of this game, not of the cloud-account rules).
  engine::Ref<engine::Text> termsText, agreeText;

  void CreateAccountProcess();
  // The toggle's change event: the create button follows it, its label white or grey.
  void CheckAgree();
  void CancelEvent();
  void ChangeLocalString();

  void Start() override;
};
