/*
 * Lets the player choose a battle type and hands the choice to the lobby. Show opens the pop-up
 * through the manager, and it closes again after a choice or on cancel.
 */
#include "lobby/ui_pop_up_enter_battle.h"

#include "data/battle_type.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"
#include "ui/ui_pop_up_manager.h"

void UIPopUpEnterBattle::Start() {
  const TemplateManager& texts = TemplateManager::instance();
  if (closeText) closeText->setText(texts.GetText(55, "닫기"));
  // Only switches off; in Korean the objects stay as they are.
  if (texts.localIndex != LocalIndex::ko)
    for (auto& o : koString)
      if (o) o->SetActive(false);
}

void UIPopUpEnterBattle::EnterBattleScene(int bType) {
  // The number is cast as it comes, so a button has to pass a BattleType value.
  if (lobbyScene) lobbyScene->EnterBattleScene(static_cast<BattleType>(bType));
  // The lobby may have opened a message of its own on top; only this pop-up's layer goes.
  if (uiPopUpManager) uiPopUpManager->ClosePopUpLayerOf(gameObject());
}

UIPopUpEnterBattle* UIPopUpEnterBattle::Show(UIPopUpManager& popUps) {
  return popUps.OpenPopUpWith<UIPopUpEnterBattle>("UI/PopUpEnterBattle");
}

void UIPopUpEnterBattle::CancelEvent() {
  // Uses the manager's general close, while a choice names this pop-up's own layer.
  if (uiPopUpManager) uiPopUpManager->ClosePopUpEvent();
}

ENGINE_REGISTER_COMPONENT(UIPopUpEnterBattle) {
  t.Field("uiPopUpManager", &UIPopUpEnterBattle::uiPopUpManager);
  t.Field("lobbyScene", &UIPopUpEnterBattle::lobbyScene);
  t.Field("closeText", &UIPopUpEnterBattle::closeText);
  t.Field("koString", &UIPopUpEnterBattle::koString);
  t.Method("EnterBattleScene", &UIPopUpEnterBattle::EnterBattleScene);
  t.Method("CancelEvent", &UIPopUpEnterBattle::CancelEvent);
}
