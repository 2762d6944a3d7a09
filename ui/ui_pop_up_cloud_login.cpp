/*
 * Runs the sign-in form: e-mail and password are copied into a CloudLoginForm and given to
 * CloudAccountFlow, along with hooks to empty the inputs and close the pop-up. The other two
 * actions work on the pop-up stack only, one swapping this form for account creation and one
 * closing it.
 */
#include "ui/ui_pop_up_cloud_login.h"

#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "ui/cloud_pop_up_form.h"
#include "ui/ui_pop_up_manager.h"

namespace {
void SetLabel(const engine::Ref<engine::Text>& label, int index) {
  if (label) label->setText(TemplateManager::instance().GetText(index));
}
}  // namespace

void UIPopUpCloudLogin::ChangeLocalString() {
  SetLabel(mainText, 1057);
  SetLabel(emailText, 1010);
  SetLabel(passText, 1011);
  SetLabel(newAccountText, 1013);
  SetLabel(loginText, 1009);
  SetLabel(closeText, 55);
}

void UIPopUpCloudLogin::EmailLoginProcess() {
  CloudLoginForm form;
  // The text is copied at the click, so later typing doesn't change the form already handed over.
  form.email = emailInput ? emailInput->text : std::string();
  form.password = passInput ? passInput->text : std::string();
  BindCloudFormHooks(this, form);
  CloudAccountFlow::EmailLoginProcess(uiPopUpManager.get(), form);
}

void UIPopUpCloudLogin::CreateNewAccount() {
  // The manager is held in a local because the next step destroys the layer this component sits
  // in; nothing after the close reads a member. Closing first also means the creation form doesn't
  // stack on top of this one.
  UIPopUpManager* popUps = uiPopUpManager.get();
  if (!popUps) return;
  popUps->ClosePopUpLayerOf(gameObject());
  popUps->ShowCloudDataPop(CloudPopType::createUser);
}

void UIPopUpCloudLogin::CancelEvent() {
  if (uiPopUpManager) uiPopUpManager->ClosePopUpLayerOf(gameObject());
}

ENGINE_REGISTER_COMPONENT(UIPopUpCloudLogin) {
  t.Field("uiPopUpManager", &UIPopUpCloudLogin::uiPopUpManager)
      .Field("mainText", &UIPopUpCloudLogin::mainText)
      .Field("emailText", &UIPopUpCloudLogin::emailText)
      .Field("passText", &UIPopUpCloudLogin::passText)
      .Field("newAccountText", &UIPopUpCloudLogin::newAccountText)
      .Field("loginText", &UIPopUpCloudLogin::loginText)
      .Field("closeText", &UIPopUpCloudLogin::closeText)
      .Field("emailInput", &UIPopUpCloudLogin::emailInput)
      .Field("passInput", &UIPopUpCloudLogin::passInput);
  t.Method("EmailLoginProcess", &UIPopUpCloudLogin::EmailLoginProcess);
  t.Method("CreateNewAccount", &UIPopUpCloudLogin::CreateNewAccount);
  t.Method("CancelEvent", &UIPopUpCloudLogin::CancelEvent);
}
