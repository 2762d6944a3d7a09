/*
 * Registers the user strip, its lobby reference and UpdateMyArenaInfo with the engine's type
 * registry.
 */
#include "lobby/ui_panel_user_info.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"

void UIPanelUserInfo::UpdateMyArenaInfo() {}

ENGINE_REGISTER_COMPONENT(UIPanelUserInfo) {
  t.Field("lobbyScene", &UIPanelUserInfo::lobbyScene);
  t.Method("UpdateMyArenaInfo", &UIPanelUserInfo::UpdateMyArenaInfo);
}
