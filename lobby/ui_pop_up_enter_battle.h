#pragma once
// The battle choice: one button per battle type the lobby can start from here, and a close button.
#include <vector>

#include "engine/ref.h"
#include "engine/ui.h"

class UIPopUpManager;
class LobbyScene;

class UIPopUpEnterBattle : public engine::Component {
 public:
  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<LobbyScene> lobbyScene;
  engine::Ref<engine::Text> closeText;
  std::vector<engine::Ref<engine::SceneObject>> koString;  // one line under each mode, shown only in Korean

  // bType is a BattleType value.
  void EnterBattleScene(int bType);
  void CancelEvent();

  void Start() override;

  // Opens the choice on the scene's pop-up stack ("UI/PopUpEnterBattle"); none when it cannot open.
  static UIPopUpEnterBattle* Show(UIPopUpManager& popUps);
};
