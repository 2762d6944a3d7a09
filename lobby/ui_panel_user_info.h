#pragma once
// The user strip at the top of the lobby: flag, nickname, level, experience and coins.
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;

class UIPanelUserInfo : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes

  void UpdateMyArenaInfo();
};
