#pragma once
// The skill menu: the skill cards, their levels and the equipped skills.
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;

class UIPanelSkill : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes

  void ReloadAllSkillInfoList();
  void ResetFirstToggle();
  void ChangeLocalString();
};
