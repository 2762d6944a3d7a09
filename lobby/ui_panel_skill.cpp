#include "lobby/ui_panel_skill.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"

void UIPanelSkill::ReloadAllSkillInfoList() {}
void UIPanelSkill::ResetFirstToggle() {}
void UIPanelSkill::ChangeLocalString() {}

ENGINE_REGISTER_COMPONENT(UIPanelSkill) {
  t.Field("lobbyScene", &UIPanelSkill::lobbyScene);
  t.Method("ReloadAllSkillInfoList", &UIPanelSkill::ReloadAllSkillInfoList);
  t.Method("ResetFirstToggle", &UIPanelSkill::ResetFirstToggle);
  t.Method("ChangeLocalString", &UIPanelSkill::ChangeLocalString);
}
