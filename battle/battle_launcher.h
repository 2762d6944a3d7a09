#pragma once
// Goes straight into a battle of a given mode, without the lobby: the developer's --battle start.
// It asks the arena server for opponents as the lobby does ("battle_enemy_get") when the player
// has an arena account and the server answers in time, makes them up from the item table
// otherwise, fills GameTempData for the mode and changes to the battle scene.
#include <cstdint>
#include <memory>

#include "data/battle_type.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/time.h"
#include "engine/routine.h"
#include "online/arena_scene_handlers.h"
#include "online/pop_up_sink.h"

class UIPopUpManager;

class BattleLauncher : public engine::Component, public IArenaLobbyHandler, public IPopUpSink {
 public:
  // Arena players a battle of the mode takes: 8 allies in defense, 49 opponents otherwise.
  static int PlayerCountFor(BattleType type);
  // Creates the launcher on an object of its own that survives the change; it goes when done.
  static BattleLauncher* Launch(BattleType type, uint32_t seed);
  // Fills GameTempData for a battle of `type` from `players` (made up from `seed` when empty) and
  // lets the battle run as that mode even for a player whose tutorial is pending.
  static void PrepareBattleData(BattleType type, std::vector<ArenaUserDetailInfoPtr> players, uint32_t seed);
  // The friendly duel's opponent: the player closest to `level`, the first of equals.
  static ArenaUserDetailInfoPtr PickDuelOpponent(const std::vector<ArenaUserDetailInfoPtr>& players, int level);

  BattleType battleType = BattleType::ranking;
  uint32_t seed = 1;
  float serverWaitSeconds = 2.f;  // for the server's address (wall clock)
  float answerWaitSeconds = 5.f;  // for each answer (wall clock)
  bool changeScene = true;        // off: only the battle data is prepared

  void Start() override;

  // IArenaLobbyHandler: only the opponents' answer matters here.
  const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return Component::lifeToken(); }
  IPopUpSink* popUpManager() override { return this; }
  IArenaRankingHandler* rankingPanel() override { return nullptr; }
  void BattleStart() override { m_answered = true; }
  // A new account's mech goes to the arena, so that other players meet it.
  void SendMyMechInfoSave() override;
  void RequestUserNickname() override {}
  void RequestResetGameData() override {}
  void ResetAndGoToTitle(bool) override {}
  void UpdateMyArenaInfo() override {}

  // IPopUpSink: there is no pop-up stack while the battle starts; what the requests would show
  // goes to the log.
  SceneType popUpSceneType() const override { return SceneType::BrandScene; }
  void ShowPopUp(PopUpMessage message) override;
  void ShowNotice(int textIndex, std::string notice, std::string button) override;
  void ShowCloudDataPop(CloudPopType) override {}
  void ShowWaitPop(bool) override {}
  void ClosePopUpEvent() override {}

  // Tries for a new account before asking for opponents, when the player has none.
  int accountAttempts = 3;

 private:
  engine::Routine Run();
  // A nickname for a player who has none: "Pilot" and five digits (the server takes 2 to 12
  // letters and digits).
  static std::string MakeNickname();
  bool m_answered = false;
  bool m_accountRefused = false;  // the nickname was taken

  // The scene's wait indicator, shown once the waits have lasted a second.
  struct WaitSign {
    double since = engine::Time::wallSeconds();
    bool shown = false;
    engine::Ref<UIPopUpManager> popUps;
    void Tick();
    void Done();
  };
  WaitSign m_waitSign;
};
