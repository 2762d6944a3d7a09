#include "battle/battle_launcher.h"

#include "battle/opponent_generator.h"
#include "core/global.h"
#include "core/scene_manager.h"
#include "data/game_data_manager.h"
#include "engine/log.h"
#include "engine/time.h"
#include "engine/world.h"
#include "online/arena_messages.h"
#include "online/web_request_manager.h"

int BattleLauncher::PlayerCountFor(BattleType type) {
  return type == BattleType::defense ? ArenaMessages::kDefenseEnemyCount : ArenaMessages::kRankingEnemyCount;
}

BattleLauncher* BattleLauncher::Launch(BattleType type, uint32_t seed) {
  engine::SceneObject* obj = engine::World::Get().CreateObject("BattleLauncher");
  engine::World::Get().DontDestroyOnLoad(obj);
  auto* launcher = obj->AddComponent<BattleLauncher>();
  launcher->battleType = type;
  launcher->seed = seed;
  return launcher;
}

void BattleLauncher::PrepareBattleData(BattleType type, std::vector<ArenaUserDetailInfoPtr> players, uint32_t seed) {
  GameDataManager& gdm = GameDataManager::instance();
  if (players.empty()) {
    players = GenerateArenaOpponents(PlayerCountFor(type), seed);
    engine::LogInfo("[BattleLauncher] {} arena players made up (seed {})", players.size(), seed);
  }
  // A pending tutorial would take the scene over; this start asks for the mode itself. The flag
  // is saved only with the next save of the game.
  if (gdm.gameData.GetTutorialState()) {
    gdm.gameData.SetTutorialEndState();
    engine::LogInfo("[BattleLauncher] the pending tutorial is skipped for this battle");
  }
  GameTempData& temp = gdm.gameTempData;
  temp.nextBattleType = type;
  temp.targetUnitInfo = type == BattleType::friendly && !players.empty() ? players.front() : nullptr;
  temp.enemyList = std::move(players);
}

void BattleLauncher::Start() { StartRoutine(Run()); }

engine::Routine BattleLauncher::Run() {
  GameDataManager& gdm = GameDataManager::instance();
  const auto& account = gdm.gameData.GetArenaID();
  gdm.gameTempData.enemyList.clear();
  if (account && !account->empty()) {
    WebRequestManager* web = WebRequestManager::instance();
    const float until = engine::Time::realtimeSinceStartup() + serverWaitSeconds;
    co_await engine::WaitUntil(
        [web, until] { return web->battle_server_addr.has_value() || engine::Time::realtimeSinceStartup() > until; });
    if (web->battle_server_addr) {
      web->SetArenaLobbyScene(this);
      web->SendArenaServerMessage(ArenaTag::kBattleEnemyGet, ArenaMessages::BattleEnemyGet(*account, battleType));
      const float answerUntil = engine::Time::realtimeSinceStartup() + answerWaitSeconds;
      bool* answered = &m_answered;
      co_await engine::WaitUntil(
          [answered, answerUntil] { return *answered || engine::Time::realtimeSinceStartup() > answerUntil; });
      web->SetArenaLobbyScene(nullptr);
      if (m_answered)
        engine::LogInfo("[BattleLauncher] {} arena players from the server", gdm.gameTempData.enemyList.size());
      else
        engine::LogInfo("[BattleLauncher] the server sent no opponents in time");
    } else {
      engine::LogInfo("[BattleLauncher] the server is out of reach");
    }
  } else {
    engine::LogInfo("[BattleLauncher] no arena account yet; the opponents are made up");
  }
  PrepareBattleData(battleType, m_answered ? gdm.gameTempData.enemyList : std::vector<ArenaUserDetailInfoPtr>{}, seed);

  if (!changeScene) {
  } else if (SceneManager* sm = Global::sceneManager()) {
    sm->ChangeScene(SceneType::BattleScene);
  } else {
    engine::World::Get().LoadSceneAsync(SceneManager::GetSceneName(SceneType::BattleScene));
  }
  engine::Destroy(gameObject());
}
