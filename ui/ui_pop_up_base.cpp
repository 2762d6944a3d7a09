/*
 * Labels a message pop-up's buttons and passes their clicks to the pop-up manager. The handlers
 * don't say which pop-up they belong to: the manager closes whichever layer is on top, and without
 * a manager a click does nothing here.
 */
#include "ui/ui_pop_up_base.h"

#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "ui/ui_pop_up_manager.h"

void UIPopUpBase::Awake() {
  // Slot 0 gets text 1 and slot 1 gets text 2. The size checks let a template with one label or
  // none through, and slot 2 keeps what the template gave it.
  const TemplateManager& texts = TemplateManager::instance();
  if (localStringText.size() > 0 && localStringText[0]) localStringText[0]->setText(texts.GetText(1, "취소"));
  if (localStringText.size() > 1 && localStringText[1]) localStringText[1]->setText(texts.GetText(2, "확인"));
}

void UIPopUpBase::OkEvent() {
  if (uiPopUpManager) uiPopUpManager->OKActionEvent();
}

void UIPopUpBase::Ok2Event() {
  if (uiPopUpManager) uiPopUpManager->OK2ActionEvent();
}

void UIPopUpBase::CancelEvent() {
  if (uiPopUpManager) uiPopUpManager->ClosePopUpEvent();
}

ENGINE_REGISTER_COMPONENT(UIPopUpBase) {
  t.Field("mainMessage", &UIPopUpBase::mainMessage);
  t.Field("uiPopUpManager", &UIPopUpBase::uiPopUpManager);
  t.Field("closeBtn", &UIPopUpBase::closeBtn);
  t.Field("okBtn", &UIPopUpBase::okBtn);
  t.Field("ok2Btn", &UIPopUpBase::ok2Btn);
  t.Field("rewardImage", &UIPopUpBase::rewardImage);
  t.Field("rewardText", &UIPopUpBase::rewardText);
  t.Field("localStringText", &UIPopUpBase::localStringText);
  t.Method("OkEvent", &UIPopUpBase::OkEvent);
  t.Method("Ok2Event", &UIPopUpBase::Ok2Event);
  t.Method("CancelEvent", &UIPopUpBase::CancelEvent);
}
