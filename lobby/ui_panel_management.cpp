#include "lobby/ui_panel_management.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"

void UIPanelManagement::PlayAllAniEffect() {}
void UIPanelManagement::ReloadInvenSlotList() {}
void UIPanelManagement::ResetUILayout() {}
void UIPanelManagement::ChangeLocalString() {}

ENGINE_REGISTER_COMPONENT(UIPanelManagement) {
  t.Field("lobbyScene", &UIPanelManagement::lobbyScene);
  t.Method("PlayAllAniEffect", &UIPanelManagement::PlayAllAniEffect);
  t.Method("ReloadInvenSlotList", &UIPanelManagement::ReloadInvenSlotList);
  t.Method("ResetUILayout", &UIPanelManagement::ResetUILayout);
  t.Method("ChangeLocalString", &UIPanelManagement::ChangeLocalString);
}
