#pragma once
// The supply-box menu: opens the boxes the player has earned or bought.
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;

class UIPanelOpenBox : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes

  void ShowOpenBoxAni();
  // The panel's own close button: back to the lobby's main menu.
  void ReturnMainMenu();
  void ResetUILayout();
  void ChangeLocalString();
};
