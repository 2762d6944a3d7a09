#include "lobby/ui_param_info.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"
#include "units/unit.h"

void UIParamInfo::UpdateParamInfo(Unit* unit) { (void)unit; }
void UIParamInfo::ChangeLocalString() {}

ENGINE_REGISTER_COMPONENT(UIParamInfo) {
  t.Field("lobbyScene", &UIParamInfo::lobbyScene);
  t.Method("ChangeLocalString", &UIParamInfo::ChangeLocalString);
}
