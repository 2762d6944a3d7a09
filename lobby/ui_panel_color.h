#pragma once
// The colour menu: paints the parts of the mech on the turntable.
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;

class UIPanelColor : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes

  void ResetPanel();
  void ChangeLocalString();
};
