#pragma once
// The assembly menu: the equip slots of the mech on the turntable and its parameter view.
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;
class UIParamInfo;

class UIPanelAssembly : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes
  engine::Ref<UIParamInfo> uiParamInfo;

  void ReloadEquipSlot();
  void ResetEquipSlot();
  void ChangeLocalString();
};
