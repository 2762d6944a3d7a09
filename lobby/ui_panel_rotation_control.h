#pragma once
// The turntable's rotation buttons beside the mech.
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;

class UIPanelRotationControl : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes

  void DoAnimations();
};
