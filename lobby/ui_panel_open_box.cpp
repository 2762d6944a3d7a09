#include "lobby/ui_panel_open_box.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"

void UIPanelOpenBox::ShowOpenBoxAni() {}
void UIPanelOpenBox::ReturnMainMenu() {
  if (LobbyScene* lobby = lobbyScene.get()) lobby->ReturnMainMenu();
}
void UIPanelOpenBox::ResetUILayout() {}
void UIPanelOpenBox::ChangeLocalString() {}

ENGINE_REGISTER_COMPONENT(UIPanelOpenBox) {
  t.Field("lobbyScene", &UIPanelOpenBox::lobbyScene);
  t.Method("ShowOpenBoxAni", &UIPanelOpenBox::ShowOpenBoxAni);
  t.Method("ReturnMainMenu", &UIPanelOpenBox::ReturnMainMenu);
  t.Method("ResetUILayout", &UIPanelOpenBox::ResetUILayout);
  t.Method("ChangeLocalString", &UIPanelOpenBox::ChangeLocalString);
}
