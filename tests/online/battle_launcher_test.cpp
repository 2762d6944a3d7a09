// The --battle start against the real server: opponents come from the arena when the player has an
// account there, and are made up when the server cannot be reached.
#include "battle/battle_launcher.h"
#include "data/record_json.h"
#include "engine/object_template.h"
#include "ui/ui_pop_up_manager.h"
#include "online_test_support.h"

namespace online_test {
namespace {

// Runs BattleLauncher to its end and checks which opponents it left in the temp data. Launch
// starts it with test settings, and Finished steps frames until its object has left the world. The
// log then tells whether the opponents came from the server or were made up. Each test sets up its
// server address and account state before launching, because the launcher's path depends on both.
class BattleLauncherTest : public OnlineTest {
 protected:
  BattleLauncher* Launch(BattleType type) {
    BattleLauncher* l = BattleLauncher::Launch(type, 5);
    // Set on the returned launcher before any frame is stepped, so the launcher runs with these
    // values from its first frame.
    l->changeScene = false;
    l->answerWaitSeconds = 600.f;  // the test's frames are short; the server's answer is not
    return l;
  }
  // The launcher's object leaving the world is the sign that it is done, so the pointer from
  // Launch should not be used after this. False means that StepUntil gave up first.
  bool Finished() {
    return StepUntil([] { return engine::World::Get().Find("BattleLauncher") == nullptr; });
  }
};

TEST_F(BattleLauncherTest, OpponentsComeFromTheArenaForAPlayerWithAnAccount) {
  ArenaServer server;
  UseServer(server.base());
  const std::string snapshot = RecordJson::PackArenaSaveData(data().GetArenaSaveData());
  // P1 has 5000 points and P60 has 4410, with no ties.
  for (int i = 0; i < 60; ++i) server.AddPlayer("P" + std::to_string(i + 1), 5000 - i * 10, "kr", snapshot);
  Connect();
  FakeLobby lobby;
  web().SetArenaLobbyScene(&lobby);
  web().SendArenaServerMessage("account_create", ArenaMessages::AccountCreate("Pilot_1"));
  ASSERT_TRUE(StepUntil([this] { return data().GetArenaID().has_value(); })) << log();
  // The account ID is set before the lobby's follow-up messages are done. Settling keeps them out
  // of the launcher's run.
  Settle();

  Launch(BattleType::friendly);
  ASSERT_TRUE(Finished()) << log();
  ASSERT_EQ(temp().enemyList.size(), 49u) << log();
  // rfind with position 0 matches only at the start, so this is a starts-with check.
  for (const auto& e : temp().enemyList) EXPECT_EQ(e->simpleInfo.userName.rfind("P", 0), 0u) << e->simpleInfo.userName;
  EXPECT_EQ(temp().nextBattleType, BattleType::friendly);
  // Picking again from the same list and level must give the same opponent, so the choice has to
  // be repeatable.
  EXPECT_EQ(temp().targetUnitInfo, BattleLauncher::PickDuelOpponent(temp().enemyList, data().level));
  EXPECT_NE(log().find("49 arena players from the server"), std::string::npos) << log();
}

TEST_F(BattleLauncherTest, OpponentsAreMadeUpWhenTheServerIsOutOfReach) {
  // A loopback port where no server is expected to listen, so connecting fails without leaving the
  // machine.
  UseServer("https://127.0.0.1:1/");
  // With an account present, the unreachable server is the only reason left for making opponents
  // up.
  data().SetArenaID(std::string("some-account"));
  web().ConnectServer();
  BattleLauncher* l = Launch(BattleType::defense);
  // Shortened so that the test need not sit through the launcher's normal wait for a server.
  l->serverWaitSeconds = 0.5f;
  ASSERT_TRUE(Finished()) << log();
  // The same number that the arena server gives for a defense battle.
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
  // P1 itself does not start with Pilot, so this proves that a different name was registered.
  EXPECT_EQ(data().GetNickName()->rfind("Pilot", 0), 0u) << *data().GetNickName();
  ASSERT_EQ(temp().enemyList.size(), 49u) << log();
  for (const auto& e : temp().enemyList) EXPECT_EQ(e->simpleInfo.userName.rfind("P", 0), 0u);
  EXPECT_NE(log().find("49 arena players from the server"), std::string::npos) << log();
}

TEST_F(BattleLauncherTest, WaitsCountTheWallClockAndShowTheWaitIndicatorAfterASecond) {
  // Frames run as fast as they can, as in an unpaced run; the server takes 1.3 s for its address.
  ScriptedServer server;
  UseServer(server.base());
  // Held before ConnectServer, so the address request cannot be answered early.
  server.Hold("zorvane_https_server_info_get");
  // An empty list without an error still counts as an answer, which is enough to show that the
  // server was reached.
  server.Answer("battle_enemy_get", R"({"error":"0","enemy_list":[]})");
  data().SetArenaID(std::string("some-account"));
  // Created before the launch so that the wait indicator already exists when the launcher wants to
  // show it.
  engine::SceneObject* canvas = engine::Instantiate("UI/PopUpCanvas");
  ASSERT_NE(canvas, nullptr);
  UIPopUpManager* popUps = canvas->GetComponent<UIPopUpManager>();
  ASSERT_TRUE(popUps && popUps->waitObj);
  web().ConnectServer();
  Launch(BattleType::ranking)->answerWaitSeconds = 2.f;
  // Released from a second thread because this one is busy stepping frames. The thread uses server
  // by reference, so it must be joined before server goes out of scope.
  std::thread release([&server] {
    std::this_thread::sleep_for(1300ms);
    server.Release("zorvane_https_server_info_get");
  });
  // Ends the loop if the launcher never finishes, so the test fails instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool waitShown = false;
  int frames = 0;
  while (engine::World::Get().Find("BattleLauncher") && std::chrono::steady_clock::now() < deadline) {
    Step();
    ++frames;
    // Remembers a single sighting, since the indicator is hidden again by the time the loop ends.
    waitShown = waitShown || popUps->waitObj->activeSelf();
  }
  release.join();
  EXPECT_EQ(log().find("out of reach"), std::string::npos) << "a server that answers counts as reachable\n" << log();
  // Exactly one request: the launcher waits for the address and does not send repeats in the
  // meantime.
  EXPECT_EQ(server.received("battle_enemy_get").size(), 1u) << log();
  // At 60 frames per second, 120 frames equal the 2 s answer wait. Going past that shows the waits
  // do not run on game time.
  EXPECT_GT(frames, 2 * 60) << "more frames ran than the wait is long in game time";
  EXPECT_TRUE(waitShown);
  EXPECT_FALSE(popUps->waitObj->activeSelf()) << "the indicator goes when the waiting ends";
}

}  // namespace
}  // namespace online_test
