/*
 * Runs the account-creation form: it fills the texts by index, ties the create button to the
 * consent toggle and hands the inputs to CloudAccountFlow. Start sets the texts and the button's
 * first state; after that CheckAgree has to run on each toggle change. The form also carries two
 * hooks, so the flow can empty inputs or close the pop-up later without knowing this class.
 */
#include "ui/ui_pop_up_cloud_account_create.h"

#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "ui/cloud_pop_up_form.h"
#include "ui/ui_pop_up_manager.h"

namespace {
constexpr int kTextTerms = 7606;
constexpr int kTextAgree = 7607;
const engine::Color kLabelOn{1.f, 1.f, 1.f, 1.f};
const engine::Color kLabelOff{0.55f, 0.58f, 0.62f, 1.f};

// An unset label is skipped, so a template may leave some of them out.
void SetLabel(const engine::Ref<engine::Text>& label, int index) {
  if (label) label->setText(TemplateManager::instance().GetText(index));
}
}  // namespace

void UIPopUpCloudAccountCreate::Start() {
  ChangeLocalString();
  // No change event has come from the toggle yet, so without this call the button would keep the
  // template's state whatever the toggle shows.
  CheckAgree();
}

void UIPopUpCloudAccountCreate::ChangeLocalString() {
  SetLabel(mainText, 1059);
  SetLabel(emailText, 1010);
  SetLabel(passText, 1011);
  SetLabel(checkPassText, 1012);
  SetLabel(createText, 1058);
  SetLabel(closeText, 1);
  SetLabel(termsText, kTextTerms);
  SetLabel(agreeText, kTextAgree);
}

void UIPopUpCloudAccountCreate::CheckAgree() {
  // A missing toggle counts as no consent, which keeps the button off.
  const bool agreed = agreeToggle && agreeToggle->isOn;
  if (okBtn) okBtn->setInteractable(agreed);
  if (createText) {
    createText->color = agreed ? kLabelOn : kLabelOff;
    createText->SetDirty();
  }
}

void UIPopUpCloudAccountCreate::CreateAccountProcess() {
  // The button is off without the consent; a call from elsewhere must not get past it either.
  if (!agreeToggle || !agreeToggle->isOn) return;
  CloudLoginForm form;
  // A missing input field becomes an empty string. The two passwords are not compared here; both
  // go to the flow as typed.
  form.email = emailInput ? emailInput->text : std::string();
  form.password = passInput ? passInput->text : std::string();
  form.checkPassword = checkPassInput ? checkPassInput->text : std::string();
  BindCloudFormHooks(this, form);
  CloudAccountFlow::CreateAccountProcess(uiPopUpManager.get(), form);
}

void UIPopUpCloudAccountCreate::CancelEvent() {
  // Names its own object instead of closing the top layer, so a message lying above this form
  // isn't closed in its place.
  if (uiPopUpManager) uiPopUpManager->ClosePopUpLayerOf(gameObject());
}

ENGINE_REGISTER_COMPONENT(UIPopUpCloudAccountCreate) {
  t.Field("uiPopUpManager", &UIPopUpCloudAccountCreate::uiPopUpManager)
      .Field("mainText", &UIPopUpCloudAccountCreate::mainText)
      .Field("emailText", &UIPopUpCloudAccountCreate::emailText)
      .Field("passText", &UIPopUpCloudAccountCreate::passText)
      .Field("checkPassText", &UIPopUpCloudAccountCreate::checkPassText)
      .Field("createText", &UIPopUpCloudAccountCreate::createText)
      .Field("closeText", &UIPopUpCloudAccountCreate::closeText)
      .Field("emailInput", &UIPopUpCloudAccountCreate::emailInput)
      .Field("passInput", &UIPopUpCloudAccountCreate::passInput)
      .Field("checkPassInput", &UIPopUpCloudAccountCreate::checkPassInput)
      .Field("okBtn", &UIPopUpCloudAccountCreate::okBtn)
      .Field("agreeToggle", &UIPopUpCloudAccountCreate::agreeToggle)
      .Field("termsText", &UIPopUpCloudAccountCreate::termsText)
      .Field("agreeText", &UIPopUpCloudAccountCreate::agreeText);
  t.Method("CreateAccountProcess", &UIPopUpCloudAccountCreate::CreateAccountProcess);
  t.Method("CheckAgree", &UIPopUpCloudAccountCreate::CheckAgree);
  t.Method("CancelEvent", &UIPopUpCloudAccountCreate::CancelEvent);
}
