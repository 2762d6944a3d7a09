#pragma once
// The management menu: the inventory grid, item details, upgrade and sale.
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;

class UIPanelManagement : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes

  void PlayAllAniEffect();
  void ReloadInvenSlotList();
  void ResetUILayout();
  void ChangeLocalString();
};
