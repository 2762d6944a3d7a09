/*
 * Takes a player straight into a battle by running one routine, Run, that gathers opponents and
 * then changes scene. Run registers the launcher as the arena lobby handler, sends requests and
 * polls flags that the handler callbacks set: BattleStart marks the opponents as answered,
 * ShowPopUp marks a refused nickname. A wait that reaches its deadline is given up, and
 * PrepareBattleData falls back to opponents generated from the seed. The result travels through
 * GameTempData, which BattleScene reads when it starts, so it has to be filled before the scene
 * change.
 */
#include "battle/battle_launcher.h"

#include <cstdlib>
#include <random>
#include <string>

#include "data/player_generator.h"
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

ArenaUserDetailInfoPtr BattleLauncher::PickDuelOpponent(const std::vector<ArenaUserDetailInfoPtr>& players, int level) {
  // The pilot closest to the player's own level, the first of equals: the ladder's top would
  // end a new pilot's duel in seconds.
  ArenaUserDetailInfoPtr best;
  int bestGap = 0;
  for (const auto& p : players) {
    if (!p || !p->arenaSaveData) continue;
    const int gap = std::abs(p->arenaSaveData->level - level);
    // With level 10 and players of level 7, 13 and 12 the gaps are 3, 3 and 2: the 7 is taken
    // first, the 13 does not replace it, the 12 does. When no entry has save data the result is
    // null.
    if (!best || gap < bestGap) {
      best = p;
      bestGap = gap;
    }
  }
  return best;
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
  // Has to come before the move below, which empties the list. Other modes reset the target, so
  // none is left from an earlier duel.
  temp.targetUnitInfo = type == BattleType::friendly ? PickDuelOpponent(players, gdm.gameData.level) : nullptr;
  temp.enemyList = std::move(players);
}

void BattleLauncher::Start() { StartRoutine(Run()); }

namespace {
// The request layer's "nickname taken" message.
constexpr int kTextNicknameTaken = 1003;

bool HasAccount(const GameData& data) {
  const auto& id = data.GetArenaID();
  return id && !id->empty();
}
}  // namespace

std::string BattleLauncher::MakeNickname() {
  // Not the engine's generator: the battle that follows draws from it with its own seed.
  std::random_device rd;
  // The remainder is 0 to 89999, so the number is 10000 to 99999 and the name has ten characters,
  // within the server's limit.
  return "Pilot" + std::to_string(10000 + rd() % 90000);
}

void BattleLauncher::SendMyMechInfoSave() {
  WebRequestManager::instance()->SendArenaServerMessage(ArenaTag::kMyInfoModify,
                                                        ArenaMessages::MyInfoModify(GameDataManager::instance().gameData));
}

void BattleLauncher::ShowPopUp(PopUpMessage message) {
  engine::LogInfo("[BattleLauncher] the server says: {}", message.text);
  // Other messages are only logged, so after them Run waits until its deadline.
  if (message.textIndex == kTextNicknameTaken) m_accountRefused = true;
}

void BattleLauncher::ShowNotice(int, std::string notice, std::string) {
  engine::LogInfo("[BattleLauncher] {}", notice);
}

engine::Routine BattleLauncher::Run() {
  GameDataManager& gdm = GameDataManager::instance();
  gdm.gameTempData.enemyList.clear();
  WebRequestManager* web = WebRequestManager::instance();
  const float until = engine::Time::realtimeSinceStartup() + serverWaitSeconds;
  // The title asked for the server's address at start; a server out of reach answers that at once.
  co_await engine::WaitUntil([web, until] {
    return web->battle_server_addr.has_value() || web->serverInfoFailed || engine::Time::realtimeSinceStartup() > until;
  });
  if (!web->battle_server_addr) {
    engine::LogInfo("[BattleLauncher] the server is out of reach; the opponents are made up");
  } else {
    // Registered before the first request, so that the answers find this handler.
    web->SetArenaLobbyScene(this);
    // A player without an arena account gets one, as the title's nickname step would give.
    GameData& data = gdm.gameData;
    // With the default waits, the worst case is about 2 + 3 * 5 + 5 = 22 seconds before the battle
    // is prepared.
    for (int attempt = 0; attempt < accountAttempts && !HasAccount(data); ++attempt) {
      const auto& known = data.GetNickName();
      // The player's own nickname is tried once; after a refusal or a timeout each new attempt
      // draws another name.
      const std::string nickname = attempt == 0 && known && !known->empty() ? *known : MakeNickname();
      web->SendArenaServerMessage(ArenaTag::kAccountCreate, ArenaMessages::AccountCreate(nickname));
      const float answerUntil = engine::Time::realtimeSinceStartup() + answerWaitSeconds;
      // Cleared for each attempt, or an earlier refusal would end this wait at once.
      bool* refused = &m_accountRefused;
      *refused = false;
      GameData* d = &data;
      co_await engine::WaitUntil([d, refused, answerUntil] {
        return HasAccount(*d) || *refused || engine::Time::realtimeSinceStartup() > answerUntil;
      });
    }
    if (HasAccount(data)) {
      web->SendArenaServerMessage(ArenaTag::kBattleEnemyGet, ArenaMessages::BattleEnemyGet(*data.GetArenaID(), battleType));
      const float answerUntil = engine::Time::realtimeSinceStartup() + answerWaitSeconds;
      bool* answered = &m_answered;
      co_await engine::WaitUntil(
          [answered, answerUntil] { return *answered || engine::Time::realtimeSinceStartup() > answerUntil; });
      if (m_answered)
        engine::LogInfo("[BattleLauncher] {} arena players from the server", gdm.gameTempData.enemyList.size());
      else
        engine::LogInfo("[BattleLauncher] the server sent no opponents in time");
    } else {
      engine::LogInfo("[BattleLauncher] no arena account; the opponents are made up");
    }
    // Unregistered on every path that registered it, before the launcher is destroyed below.
    web->SetArenaLobbyScene(nullptr);
  }
  // The list is passed as a copy, since PrepareBattleData writes back to the same enemyList. An
  // answer with no players also leads to generated ones.
  PrepareBattleData(battleType, m_answered ? gdm.gameTempData.enemyList : std::vector<ArenaUserDetailInfoPtr>{}, seed);

  if (!changeScene) {
  } else if (SceneManager* sm = Global::sceneManager()) {
    sm->ChangeScene(SceneType::BattleScene);
  } else {
    engine::World::Get().LoadSceneAsync(SceneManager::GetSceneName(SceneType::BattleScene));
  }
  // The object outlives scene loads, so it has to remove itself, also when changeScene is off.
  engine::Destroy(gameObject());
}
