#pragma once
#include "core/scene_base.h"
#include "data/battle_type.h"

// The hangar scene's controller; its menus arrive with the lobby issue.
class LobbyScene : public SceneBase {
 public:
  // Starts a battle of the type chosen in the battle-choice pop-up. Placeholder until the lobby's
  // battle start (saving, the arena's opponent request) is built: it only logs the choice.
  void EnterBattleScene(BattleType bType);
};
