/*
 * Closes the notice through its manager, which removes the top layer of the stack; with no manager
 * set the button does nothing.
 */
#include "ui/ui_pop_up_notice.h"

#include "engine/type_registry.h"
#include "ui/ui_pop_up_manager.h"

void UIPopUpNotice::CloseAction() {
  if (uiPopUpManager) uiPopUpManager->ClosePopUpEvent();
}

ENGINE_REGISTER_COMPONENT(UIPopUpNotice) {
  t.Field("uiPopUpManager", &UIPopUpNotice::uiPopUpManager);
  t.Field("mainNotice", &UIPopUpNotice::mainNotice);
  t.Field("btnText", &UIPopUpNotice::btnText);
  t.Method("CloseAction", &UIPopUpNotice::CloseAction);
}
