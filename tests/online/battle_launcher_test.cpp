// The --battle start against the real server: opponents come from the arena when the player has an
// account there, and are made up when the server cannot be reached.
#include "battle/battle_launcher.h"
#include "data/record_json.h"
#include "online_test_support.h"

namespace online_test {
namespace {

// Starts the battle launcher with a reachable or an unreachable server and checks where the
// opponents come from. Each test prepares the address and the account state, calls Launch, then
// steps frames in Finished until the launcher is gone from the world. The results are read from
// the temp data, and two log messages tell arena opponents from made-up ones.
class BattleLauncherTest : public OnlineTest {
 protected:
  BattleLauncher* Launch(BattleType type) {
    BattleLauncher* l = BattleLauncher::Launch(type, 5);
    // The launcher's settings are changed right after the launch, before the test steps any frame.
    l->changeScene = false;
    l->answerWaitSeconds = 600.f;  // the test's frames are short; the server's answer is not
    return l;
  }
  bool Finished() {
    // The launcher is looked up by name, and its disappearance marks the end whichever way the
    // opponents were found.
    return StepUntil([] { return engine::World::Get().Find("BattleLauncher") == nullptr; });
  }
};

TEST_F(BattleLauncherTest, OpponentsComeFromTheArenaForAPlayerWithAnAccount) {
  ArenaServer server;
  UseServer(server.base());
  const std::string snapshot = RecordJson::PackArenaSaveData(data().GetArenaSaveData());
  for (int i = 0; i < 60; ++i) server.AddPlayer("P" + std::to_string(i + 1), 5000 - i * 10, "kr", snapshot);
  Connect();
  FakeLobby lobby;
  web().SetArenaLobbyScene(&lobby);
  web().SendArenaServerMessage("account_create", ArenaMessages::AccountCreate("Pilot_1"));
  ASSERT_TRUE(StepUntil([this] { return data().GetArenaID().has_value(); })) << log();
  Settle();

  Launch(BattleType::friendly);
  ASSERT_TRUE(Finished()) << log();
  ASSERT_EQ(temp().enemyList.size(), 49u) << log();
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix
  // "P" of the server's players.
  for (const auto& e : temp().enemyList) EXPECT_EQ(e->simpleInfo.userName.rfind("P", 0), 0u) << e->simpleInfo.userName;
  EXPECT_EQ(temp().nextBattleType, BattleType::friendly);
  // Picks again from the same list and level, so the choice must not depend on chance.
  EXPECT_EQ(temp().targetUnitInfo, BattleLauncher::PickDuelOpponent(temp().enemyList, data().level));
  EXPECT_NE(log().find("49 arena players from the server"), std::string::npos) << log();
}

TEST_F(BattleLauncherTest, OpponentsAreMadeUpWhenTheServerIsOutOfReach) {
  // Port 1 on loopback normally has no listener, so connecting fails.
  UseServer("https://127.0.0.1:1/");
  // An account is present, so the missing server is what leads to made-up opponents.
  data().SetArenaID(std::string("some-account"));
  web().ConnectServer();
  BattleLauncher* l = Launch(BattleType::defense);
  // Shortens the wait for the server, which is separate from the answer wait raised in Launch.
  l->serverWaitSeconds = 0.5f;
  ASSERT_TRUE(Finished()) << log();
  EXPECT_EQ(temp().enemyList.size(), 8u);
  EXPECT_EQ(temp().nextBattleType, BattleType::defense);
  EXPECT_NE(log().find("the server is out of reach"), std::string::npos) << log();
}

TEST_F(BattleLauncherTest, APlayerWithoutAnAccountGetsOneAndTheArenasOpponents) {
  ArenaServer server;
  UseServer(server.base());
  const std::string snapshot = RecordJson::PackArenaSaveData(data().GetArenaSaveData());
  for (int i = 0; i < 60; ++i) server.AddPlayer("P" + std::to_string(i + 1), 5000 - i * 10, "kr", snapshot);
  // The first name asked for is taken: the launcher tries another.
  data().SetNickName(std::string("P1"));
  Connect();
  ASSERT_FALSE(data().GetArenaID().has_value());

  Launch(BattleType::ranking);
  ASSERT_TRUE(Finished()) << log();
  ASSERT_TRUE(data().GetArenaID().has_value()) << log();
  ASSERT_TRUE(data().GetNickName().has_value());
  // The stored name is no longer P1 but one starting with "Pilot", so the replacement name was
  // kept along with the account.
  EXPECT_EQ(data().GetNickName()->rfind("Pilot", 0), 0u) << *data().GetNickName();
  ASSERT_EQ(temp().enemyList.size(), 49u) << log();
  for (const auto& e : temp().enemyList) EXPECT_EQ(e->simpleInfo.userName.rfind("P", 0), 0u);
  EXPECT_NE(log().find("49 arena players from the server"), std::string::npos) << log();
}

}  // namespace
}  // namespace online_test
