#pragma once
#include <cstdint>

#include "core/scene_base.h"
#include "data/battle_type.h"
#include "engine/ref.h"

class UIPopUpManager;
class Unit;
namespace engine {
class Text;
}

// The hangar scene's controller. Until its menus are built, the lobby is the battle choice: the
// choice pop-up stays open (it opens again when closed), and a choice goes into that battle with
// the arena's opponents, or made-up ones when the server is out of reach.
class LobbyScene : public SceneBase {
 public:
  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<Unit> mainUnit;
  engine::Ref<engine::Text> openBoxCount;
  bool changeScene = true;  // off: the battle's data is prepared but the scene stays (tests)

  void Update() override;
  void EnterBattleScene(BattleType bType);
  bool isEnteringBattle() const { return m_entering; }
  void OpenBoxCountProcess(int count);
  void ReturnMainMenu();

 private:
  bool m_entering = false;
};
