#pragma once
// The shop: supply boxes bought with coins.
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;

class UIPanelPurchase : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes

  void ShowPurchasePop();
  void CloseAction();
  void ChangeLocalString();
};
