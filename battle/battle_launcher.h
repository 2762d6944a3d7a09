#pragma once
// Goes straight into a battle of a given mode, without the lobby: the developer's --battle start.
// It asks the arena server for opponents as the lobby does ("battle_enemy_get") when the player
// has an arena account and the server answers in time, makes them up from the item table
// otherwise, fills GameTempData for the mode and changes to the battle scene.
#include <cstdint>
#include <memory>

#include "data/battle_type.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "online/arena_scene_handlers.h"

class BattleLauncher : public engine::Component, public IArenaLobbyHandler {
 public:
  // Arena players a battle of the mode takes: 8 allies in defense, 49 opponents otherwise.
  static int PlayerCountFor(BattleType type);
  // Creates the launcher on an object of its own that survives the change; it goes when done.
  static BattleLauncher* Launch(BattleType type, uint32_t seed);
  // Fills GameTempData for a battle of `type` from `players` (made up from `seed` when empty) and
  // lets the battle run as that mode even for a player whose tutorial is pending.
  static void PrepareBattleData(BattleType type, std::vector<ArenaUserDetailInfoPtr> players, uint32_t seed);

  BattleType battleType = BattleType::ranking;
  uint32_t seed = 1;
  float serverWaitSeconds = 2.f;  // for the server's address (real time)
  float answerWaitSeconds = 5.f;  // for the opponents
  bool changeScene = true;        // off: only the battle data is prepared

  void Start() override;

  // IArenaLobbyHandler: only the opponents' answer matters here.
  const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return Component::lifeToken(); }
  IPopUpSink* popUpManager() override { return nullptr; }
  IArenaRankingHandler* rankingPanel() override { return nullptr; }
  void BattleStart() override { m_answered = true; }
  void SendMyMechInfoSave() override {}
  void RequestUserNickname() override {}
  void RequestResetGameData() override {}
  void ResetAndGoToTitle(bool) override {}
  void UpdateMyArenaInfo() override {}

 private:
  engine::Routine Run();
  bool m_answered = false;
};
