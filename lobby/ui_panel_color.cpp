#include "lobby/ui_panel_color.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"

void UIPanelColor::ResetPanel() {}
void UIPanelColor::ChangeLocalString() {}

ENGINE_REGISTER_COMPONENT(UIPanelColor) {
  t.Field("lobbyScene", &UIPanelColor::lobbyScene);
  t.Method("ResetPanel", &UIPanelColor::ResetPanel);
  t.Method("ChangeLocalString", &UIPanelColor::ChangeLocalString);
}
