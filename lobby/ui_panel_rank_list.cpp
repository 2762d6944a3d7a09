/*
 * Registers the ranking list component, its lobby reference and ResetList with the engine's type
 * registry.
 */
#include "lobby/ui_panel_rank_list.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"

void UIPanelRankList::ResetList() {}

ENGINE_REGISTER_COMPONENT(UIPanelRankList) {
  t.Field("lobbyScene", &UIPanelRankList::lobbyScene);
  t.Method("ResetList", &UIPanelRankList::ResetList);
}
