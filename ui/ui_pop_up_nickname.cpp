/*
 * Runs the nickname pop-up: Start fills its texts from the template table, and the button's action
 * closes the pop-up, then hands the typed name to the hook if one is set, else to the arena server
 * message.
 */
#include "ui/ui_pop_up_nickname.h"

#include "data/template_manager.h"
#include "engine/log.h"
#include "engine/type_registry.h"
#include "online/arena_messages.h"
#include "online/web_request_manager.h"
#include "ui/ui_pop_up_manager.h"

void UIPopUpNickname::Start() {
  const TemplateManager& texts = TemplateManager::instance();
  if (mainExplain) mainExplain->setText(texts.GetText(1001, "닉네임 입력 설명"));
  if (btnText) btnText->setText(texts.GetText(9, "등록"));
}

void UIPopUpNickname::AccountNickname() {
  if (!uiPopUpManager) return;
  // Read before closing: the field goes with the pop-up.
  std::string nickname = nicknameField ? nicknameField->text : std::string();
  // This closes the top layer of the stack, so it relies on the nickname pop-up being the newest
  // one when its button is pressed.
  uiPopUpManager->ClosePopUpEvent();
  if (s_sendAccountCreate) s_sendAccountCreate(nickname);
  else WebRequestManager::instance()->SendArenaServerMessage(ArenaTag::kAccountCreate, ArenaMessages::AccountCreate(nickname));
}

ENGINE_REGISTER_COMPONENT(UIPopUpNickname) {
  t.Field("uiPopUpManager", &UIPopUpNickname::uiPopUpManager);
  t.Field("mainExplain", &UIPopUpNickname::mainExplain);
  t.Field("btnText", &UIPopUpNickname::btnText);
  t.Field("nicknameField", &UIPopUpNickname::nicknameField);
  t.Method("AccountNickname", &UIPopUpNickname::AccountNickname);
}
