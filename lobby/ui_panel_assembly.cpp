#include "lobby/ui_panel_assembly.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_param_info.h"

void UIPanelAssembly::ReloadEquipSlot() {}
void UIPanelAssembly::ResetEquipSlot() {}
void UIPanelAssembly::ChangeLocalString() {}

ENGINE_REGISTER_COMPONENT(UIPanelAssembly) {
  t.Field("lobbyScene", &UIPanelAssembly::lobbyScene);
  t.Field("uiParamInfo", &UIPanelAssembly::uiParamInfo);
  t.Method("ReloadEquipSlot", &UIPanelAssembly::ReloadEquipSlot);
  t.Method("ResetEquipSlot", &UIPanelAssembly::ResetEquipSlot);
  t.Method("ChangeLocalString", &UIPanelAssembly::ChangeLocalString);
}
