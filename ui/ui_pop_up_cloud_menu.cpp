/*
 * Shows the menu's labels and forwards its actions to CloudAccountFlow, passing the pop-up manager
 * along. The component keeps no account state and decides nothing about an action itself. Only
 * CancelEvent is handled here, by closing the menu's own layer.
 */
#include "ui/ui_pop_up_cloud_menu.h"

#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "online/cloud_account_flow.h"
#include "ui/ui_pop_up_manager.h"

namespace {
void SetLabel(const engine::Ref<engine::Text>& label, int index) {
  if (label) label->setText(TemplateManager::instance().GetText(index));
}
}  // namespace

void UIPopUpCloudMenu::ChangeLocalString() {
  SetLabel(saveText, 1054);
  SetLabel(loadText, 1055);
  SetLabel(logOutText, 1056);
  SetLabel(resetText, 1014);
  SetLabel(closeText, 55);
}

// These handlers hand over the manager without testing it, so an empty Ref reaches the flow as
// null. None of them closes the menu itself.
void UIPopUpCloudMenu::CloudSaveProcess() { CloudAccountFlow::CloudSaveProcess(uiPopUpManager.get()); }
void UIPopUpCloudMenu::CheckCloudLoad() { CloudAccountFlow::CheckCloudLoad(uiPopUpManager.get()); }
void UIPopUpCloudMenu::CloudLoadProcess() { CloudAccountFlow::CloudLoadProcess(uiPopUpManager.get()); }
void UIPopUpCloudMenu::ResetAccountProcess() { CloudAccountFlow::ResetAccountProcess(uiPopUpManager.get()); }
void UIPopUpCloudMenu::ResetAccount() { CloudAccountFlow::ResetAccount(uiPopUpManager.get()); }
void UIPopUpCloudMenu::LogOutProcess() { CloudAccountFlow::LogOutProcess(uiPopUpManager.get()); }
void UIPopUpCloudMenu::EmailLogOut() { CloudAccountFlow::EmailLogOut(uiPopUpManager.get()); }

void UIPopUpCloudMenu::CancelEvent() {
  if (uiPopUpManager) uiPopUpManager->ClosePopUpLayerOf(gameObject());
}

ENGINE_REGISTER_COMPONENT(UIPopUpCloudMenu) {
  t.Field("uiPopUpManager", &UIPopUpCloudMenu::uiPopUpManager)
      .Field("saveText", &UIPopUpCloudMenu::saveText)
      .Field("loadText", &UIPopUpCloudMenu::loadText)
      .Field("logOutText", &UIPopUpCloudMenu::logOutText)
      .Field("resetText", &UIPopUpCloudMenu::resetText)
      .Field("closeText", &UIPopUpCloudMenu::closeText)
      .Field("resetButton", &UIPopUpCloudMenu::resetButton)
      .Field("logOutButton", &UIPopUpCloudMenu::logOutButton);
  // Only these methods can be bound by name. CloudLoadProcess, ResetAccount and EmailLogOut are
  // left out, so they are reached from C++ code and not through a registered name.
  t.Method("CloudSaveProcess", &UIPopUpCloudMenu::CloudSaveProcess);
  t.Method("CheckCloudLoad", &UIPopUpCloudMenu::CheckCloudLoad);
  t.Method("ResetAccountProcess", &UIPopUpCloudMenu::ResetAccountProcess);
  t.Method("LogOutProcess", &UIPopUpCloudMenu::LogOutProcess);
  t.Method("CancelEvent", &UIPopUpCloudMenu::CancelEvent);
}
