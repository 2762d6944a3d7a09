#pragma once
// The parameter view: a mech's parameter rows (assembly panel, ranking detail).
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;
class Unit;

class UIParamInfo : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes

  void UpdateParamInfo(Unit* unit);
  void ChangeLocalString();
};
