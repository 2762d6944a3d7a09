#include "lobby/ui_panel_purchase.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"

void UIPanelPurchase::ShowPurchasePop() {}
void UIPanelPurchase::CloseAction() {}
void UIPanelPurchase::ChangeLocalString() {}

ENGINE_REGISTER_COMPONENT(UIPanelPurchase) {
  t.Field("lobbyScene", &UIPanelPurchase::lobbyScene);
  t.Method("ShowPurchasePop", &UIPanelPurchase::ShowPurchasePop);
  t.Method("CloseAction", &UIPanelPurchase::CloseAction);
  t.Method("ChangeLocalString", &UIPanelPurchase::ChangeLocalString);
}
