#include "lobby/ui_panel_rotation_control.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"

void UIPanelRotationControl::DoAnimations() {}

ENGINE_REGISTER_COMPONENT(UIPanelRotationControl) {
  t.Field("lobbyScene", &UIPanelRotationControl::lobbyScene);
  t.Method("DoAnimations", &UIPanelRotationControl::DoAnimations);
}
