// The client against the real server over loopback HTTPS: server info, the arena account, the
// player's standing and mech, the ranking pages, opponents and the end of a battle.
#include <ctime>
#include <sstream>
#include <set>

#include "data/player_generator.h"
#include "server/seed_import.h"
#include "data/record_json.h"
#include "online_test_support.h"

namespace online_test {
namespace {

// Fixture that runs the client against an ArenaServer of its own for each test. A test usually
// connects, creates an account, then sends a tagged message through Arena, which returns once the
// answer and its follow-ups have settled. Results are read from the fake scene that was registered
// last, from the player's data and temp data, or from the server's storage. The scene must be
// registered before the answer arrives, because that is where the answer is delivered.
class ArenaClientTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // The server has to exist before UseServer, since its address is read from the running object.
    server = std::make_unique<ArenaServer>();
    UseServer(server->base());
  }
  void TearDown() override {
    // Reverse order of SetUp: the base fixture finishes while the server still exists, and only
    // then is the server destroyed.
    OnlineTest::TearDown();
    server.reset();
  }
  // Sends and waits for the answer and whatever it sets off.
  void Arena(const std::string& tag, const std::string& json, const std::string& checkTag = {}) {
    web().SendArenaServerMessage(tag, json, checkTag);
    Settle();
  }
  // The local player's own save data in packed form, which also serves as a ready-made mech for
  // the players put on the server.
  std::string Snapshot() { return RecordJson::PackArenaSaveData(data().GetArenaSaveData()); }
  // Players ranked 1..count with points falling from the top, all with a mech.
  void AddPlayers(int count, int topPoint = 100000) {
    const std::string snapshot = Snapshot();
    static const char* kCountries[] = {"kr", "jp", "us"};
    for (int i = 0; i < count; ++i) {
      // Points drop by 10 per player, so there are no ties and the number in the name equals the
      // rank: i = 69 gives P70 with 99310 points. Countries rotate kr, jp, us, so kr holds P1, P4,
      // P7 and so on.
      server->AddPlayer("P" + std::to_string(i + 1), topPoint - i * 10, kCountries[i % 3], snapshot);
    }
  }
  // Registers the lobby first because the answer is handled there, and the lobby then sends the
  // player's mech. Arena waits for that too, so on return the server already has it.
  void CreateAccount(const std::string& nickname) {
    web().SetArenaLobbyScene(&lobby);
    Arena("account_create", ArenaMessages::AccountCreate(nickname));
    ASSERT_TRUE(data().GetArenaID()) << log();
  }
  // Needs an account ID to be set, as the optional is dereferenced without a check.
  const std::string& account() { return *data().GetArenaID(); }

  std::unique_ptr<ArenaServer> server;
  FakeLobby lobby;
  FakeBattle battle;
};

TEST_F(ArenaClientTest, ServerInfoGivesTheBaseAddressAndTheServerTime) {
  EXPECT_FALSE(web().battle_server_addr);
  Connect();
  EXPECT_EQ(web().battle_server_addr, server->base());
  // Both clocks are this machine's, so the 5 seconds only cover the time the exchange takes.
  EXPECT_NEAR(static_cast<double>(web().serverTime), static_cast<double>(std::time(nullptr)), 5.0);
}

TEST_F(ArenaClientTest, ArenaRequestBeforeTheServerIsKnownIsDroppedAndAsksAgain) {
  web().SetArenaLobbyScene(&lobby);
  AddPlayers(3);
  web().SendArenaServerMessage("rank_list", ArenaMessages::RankListFirst(), "rank_list_first");
  EXPECT_TRUE(lobby.popUp.calls().empty()) << "no wait indicator for a request never sent";
  // Connect() is not called in this test: the dropped request itself makes the client fetch the
  // server info.
  ASSERT_TRUE(StepUntil([this] { return web().isServerConnet; }));
  Settle();
  // Still empty after settling, so the early request was not queued and sent late.
  EXPECT_TRUE(lobby.users.empty());
  EXPECT_TRUE(lobby.popUp.calls().empty());
  // Repeated once the address is known, it goes through.
  Arena("rank_list", ArenaMessages::RankListFirst(), "rank_list_first");
  EXPECT_EQ(lobby.users.size(), 3u);
}

TEST_F(ArenaClientTest, AccountCreationKeepsTheAccountAndSendsTheMech) {
  Connect();
  CreateAccount("Pilot_1");
  EXPECT_EQ(data().GetNickName(), "Pilot_1");
  EXPECT_GE(account().size(), 32u);
  EXPECT_TRUE(lobby.Called("UpdateMyArenaInfo"));
  EXPECT_TRUE(lobby.Called("SendMyMechInfoSave"));
  const auto* notice = lobby.popUp.lastShown();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->kind, RecordingPopUpSink::Kind::notice);
  EXPECT_EQ(notice->textIndex, 1002);
  EXPECT_NE(notice->text.find("Pilot_1"), std::string::npos) << notice->text;
  EXPECT_EQ(notice->button, TemplateManager::instance().GetText(2));
  // The wait indicator came and went.
  EXPECT_FALSE(lobby.popUp.waitShown());

  // Saved at once: a restart finds the account.
  const std::string id = account();
  GameDataManager::ResetInstance();
  GameDataManager::instance().LoadGameData();
  EXPECT_EQ(data().GetArenaID(), id);

  // The mech the lobby sent is what other players get.
  Arena("player_info_get", ArenaMessages::PlayerInfoGet("Pilot_1"));
  ASSERT_TRUE(lobby.enemy);
  EXPECT_EQ(lobby.enemy->simpleInfo.userName, "Pilot_1");
  EXPECT_EQ(lobby.enemy->simpleInfo.country, "kr");
  // Compared as text, so the whole save data has to match and not just a few chosen fields.
  EXPECT_EQ(RecordJson::ArenaSaveDataToText(*lobby.enemy->arenaSaveData),
            RecordJson::ArenaSaveDataToText(data().GetArenaSaveData()));
}

TEST_F(ArenaClientTest, TakenNicknameAsksAgainAndLeavesNoAccount) {
  Connect();
  CreateAccount("Pilot_1");
  // Only the client forgets the account. The server still holds Pilot_1, so this client can now
  // act as a second player.
  data().SetArenaID(std::nullopt);
  data().SetNickName(std::nullopt);
  lobby.calls.clear();
  lobby.popUp.Clear();
  // Differs from the taken name only in case, which shows that the server ignores case. Sent
  // directly because CreateAccount asserts that an account results.
  Arena("account_create", ArenaMessages::AccountCreate("PILOT_1"));
  EXPECT_FALSE(data().GetArenaID());
  EXPECT_EQ(lobby.popUp.shownTexts(), std::vector<int>{1003});
  EXPECT_FALSE(lobby.Called("RequestUserNickname")) << "only once the player presses OK";
  ASSERT_TRUE(lobby.popUp.PressOk());
  EXPECT_TRUE(lobby.Called("RequestUserNickname"));
}

TEST_F(ArenaClientTest, MyInfoReadsTheStandingAndShowsResetBanAndUnknownAccount) {
  Connect();
  AddPlayers(2);
  CreateAccount("Pilot_1");
  const auto me = server->storage->PlayerByNickname("Pilot_1");
  ASSERT_TRUE(me);
  // Below the 100000 and 99990 points of the two added players, hence rank 3 further down.
  ASSERT_EQ(server->storage->RaisePoint(me->id, 700, 1'000'000'000), server::StoreStatus::ok);

  // Stale values on purpose, so the checks below pass only if the answer overwrites them.
  data().SetLastPoint(5);
  data().SetNickName("stale");
  lobby.popUp.Clear();
  Arena("my_info_get", ArenaMessages::MyInfoGet(account()));
  EXPECT_EQ(data().GetNickName(), "Pilot_1");
  EXPECT_EQ(data().GetLastPoint(), 700);
  EXPECT_EQ(data().GetRanking(), 3);
  EXPECT_EQ(temp().ranking_all, 3);
  EXPECT_FALSE(data().GetBanState());
  EXPECT_TRUE(lobby.popUp.shownTexts().empty());

  // A new season: a point of 2 or more fell to 1 or less.
  CreateAccount("Rookie_2");
  // The server reports 0 both times. A remembered 2 counts as a season reset and shows text 1061,
  // while a remembered 1 shows nothing.
  for (const auto& [previous, expectReset] : std::vector<std::pair<int, bool>>{{2, true}, {1, false}}) {
    data().SetLastPoint(previous);
    lobby.popUp.Clear();
    Arena("my_info_get", ArenaMessages::MyInfoGet(account()));
    EXPECT_EQ(data().GetLastPoint(), 0);
    EXPECT_EQ(lobby.popUp.shownTexts(), expectReset ? std::vector<int>{1061} : std::vector<int>{}) << previous;
  }

  // Banned: recorded, and the player is asked to start over.
  ASSERT_EQ(server->storage->SetBanned("Rookie_2", true), server::StoreStatus::ok);
  lobby.popUp.Clear();
  Arena("my_info_get", ArenaMessages::MyInfoGet(account()));
  EXPECT_TRUE(data().GetBanState());
  // The pop-up stays on the stack until a button is pressed, so its type and label can be checked
  // before PressOk.
  ASSERT_EQ(lobby.popUp.stack().size(), 1u);
  EXPECT_EQ(lobby.popUp.stack()[0].message.type, PopUpActionType::Btn2);
  EXPECT_EQ(lobby.popUp.stack()[0].message.textIndex, 1047);
  EXPECT_EQ(lobby.popUp.stack()[0].message.okLabelIndex, 1049);
  ASSERT_TRUE(lobby.popUp.PressOk());
  EXPECT_TRUE(lobby.Called("RequestResetGameData"));

  // An account the server does not know is forgotten.
  data().SetArenaID("no-such-account");
  lobby.popUp.Clear();
  Arena("my_info_get", ArenaMessages::MyInfoGet(account()));
  EXPECT_FALSE(data().GetArenaID());
  EXPECT_FALSE(data().GetNickName());
  EXPECT_EQ(lobby.popUp.shownTexts(), std::vector<int>{1048});
  ASSERT_TRUE(lobby.popUp.PressOk());
  EXPECT_TRUE(lobby.Called("ResetAndGoToTitle(false)"));
}

TEST_F(ArenaClientTest, RankingPagesOnAfterAFullPageAndStopsAfterAShortOne) {
  Connect();
  // 99 players make one full page of 50 and a short one of 49, covering both outcomes of the
  // paging check.
  AddPlayers(99);
  web().SetArenaLobbyScene(&lobby);
  Arena("rank_list", ArenaMessages::RankListFirst(), "rank_list_first");
  ASSERT_EQ(lobby.users.size(), 50u);
  EXPECT_FALSE(lobby.isUpdateEnd) << "a page of exactly 50 keeps paging";
  EXPECT_EQ(lobby.users[0].rank, 1);
  EXPECT_EQ(lobby.users[0].userName, "P1");
  EXPECT_EQ(lobby.users[49].rank, 50);
  // The country ranking follows the first page.
  EXPECT_EQ(lobby.countryListUpdates, 1);
  ASSERT_EQ(lobby.countries.size(), 3u);
  EXPECT_EQ(lobby.countries[0].rank, 1);
  EXPECT_EQ(lobby.countries[0].country, "kr");
  // The rank-1 player's mech for the turntable.
  ASSERT_TRUE(lobby.winner);
  EXPECT_EQ(lobby.winner->simpleInfo.userName, "P1");
  EXPECT_TRUE(lobby.winner->arenaSaveData->mainUnitData);

  // Scrolled to the end: the next page starts after the rows held.
  Arena("rank_list", ArenaMessages::RankListAll(static_cast<int>(lobby.users.size())), "rank_list_all");
  ASSERT_EQ(lobby.users.size(), 99u);
  EXPECT_EQ(lobby.users[50].rank, 51);
  EXPECT_EQ(lobby.users[98].userName, "P99");
  EXPECT_TRUE(lobby.isUpdateEnd) << "a page of 49 ends the paging";
  // One list update per page received.
  EXPECT_EQ(lobby.userListUpdates, 2);

  // A tapped row opens that player.
  Arena("player_info_get", ArenaMessages::PlayerInfoGet("P70"));
  ASSERT_TRUE(lobby.enemy);
  EXPECT_EQ(lobby.enemy->simpleInfo.rank, 70);
  EXPECT_EQ(lobby.enemy->simpleInfo.point, 100000 - 69 * 10);
}

TEST_F(ArenaClientTest, RankingAnswersNeedTheLobbysRankingPanel) {
  Connect();
  AddPlayers(5);
  // The scene is registered but has no panel, so the rows are dropped and the follow-up country
  // request is not sent.
  lobby.hasRankingPanel = false;
  web().SetArenaLobbyScene(&lobby);
  Arena("rank_list", ArenaMessages::RankListFirst(), "rank_list_first");
  EXPECT_TRUE(lobby.users.empty());
  EXPECT_EQ(lobby.countryListUpdates, 0) << "no country ranking asked for either";
}

TEST_F(ArenaClientTest, OpponentsFillTheTempDataForTheBattleAndItsRetry) {
  Connect();
  // More players than the largest list asked for (50), so the sizes below come from the request
  // and not from a shortage of players.
  AddPlayers(60);
  CreateAccount("Pilot_1");
  lobby.calls.clear();
  Arena("battle_enemy_get", ArenaMessages::BattleEnemyGet(account(), BattleType::ranking));
  ASSERT_EQ(temp().enemyList.size(), 49u);
  // A set drops repeated names, so 49 names for 49 entries means there are no duplicates.
  std::set<std::string> names;
  for (const auto& enemy : temp().enemyList) {
    names.insert(enemy->simpleInfo.userName);
    ASSERT_TRUE(enemy->arenaSaveData && enemy->arenaSaveData->mainUnitData);
  }
  EXPECT_EQ(names.size(), 49u) << "each opponent once";
  EXPECT_EQ(names.count("Pilot_1"), 0u) << "never the player himself";
  EXPECT_TRUE(lobby.Called("BattleStart"));

  Arena("battle_enemy_get", ArenaMessages::BattleEnemyGet(account(), BattleType::defense));
  // The new list replaces the old one: appending would give 49 + 8 = 57.
  EXPECT_EQ(temp().enemyList.size(), 8u);

  // The retry in the battle scene asks for 50 and sets the battle up again.
  web().SetArenaBattleScene(&battle);
  lobby.calls.clear();
  Arena("battle_enemy_get", ArenaMessages::BattleEnemyReloadGet(account()), "battle_enemy_reload_get");
  EXPECT_EQ(temp().enemyList.size(), 50u);
  EXPECT_EQ(battle.reloads, std::vector<bool>{true});
  EXPECT_FALSE(lobby.Called("BattleStart"));
}

TEST_F(ArenaClientTest, SamplePlayersOfAFreshServerAreOpponents) {
  // The seed file as steelrank-players writes it, imported as the server's seed command does.
  std::stringstream seed;
  // A fixed seed makes every run use the same 60 players.
  PlayerGenerator generator(7);
  for (int i = 0; i < 60; ++i) seed << PlayerSeedLine(*generator.Next()) << "\n";
  // All 60 lines must be accepted, otherwise the opponent count below could fall short for the
  // wrong reason.
  ASSERT_EQ(server::ImportSeedPlayers(*server->storage, seed, 60, server->items, server->settings,
                                      server::SystemClock())
                .made,
            60);
  Connect();
  CreateAccount("Pilot_1");
  Arena("battle_enemy_get", ArenaMessages::BattleEnemyGet(account(), BattleType::ranking));
  ASSERT_EQ(temp().enemyList.size(), 49u) << log();
  for (const auto& enemy : temp().enemyList) {
    const UnitSaveDataPtr& unit = enemy->arenaSaveData->mainUnitData;
    ASSERT_TRUE(unit);
    // A generated mech must have all five parts filled to count as complete.
    EXPECT_TRUE(unit->inven_head && unit->inven_body && unit->inven_arms && unit->inven_leg && unit->inven_weapon)
        << enemy->simpleInfo.userName;
  }
  // Their mechs show in the ranking too.
  Arena("rank_list", ArenaMessages::RankListFirst(), "rank_list_first");
  ASSERT_TRUE(lobby.winner) << log();
}

TEST_F(ArenaClientTest, AnswerForASceneLeftMeanwhileIsDropped) {
  Connect();
  AddPlayers(10);
  CreateAccount("Pilot_1");
  lobby.calls.clear();
  // Emptied so that an empty list at the end proves the late answer wrote nothing.
  temp().enemyList.clear();
  // Not sent through Arena, which would settle and let the answer arrive before the scene changes.
  web().SendArenaServerMessage("battle_enemy_get", ArenaMessages::BattleEnemyGet(account(), BattleType::ranking));
  web().SetArenaBattleScene(&battle);  // the lobby is gone before the answer comes
  Settle();
  EXPECT_TRUE(temp().enemyList.empty());
  EXPECT_FALSE(lobby.Called("BattleStart"));
  // The battle scene accepts the same tag for a retry, yet it must not take an answer that was
  // meant for the lobby.
  EXPECT_TRUE(battle.reloads.empty());
}

TEST_F(ArenaClientTest, BattleEndGivesTheNewRankAndTheLiveRankingIsFilled) {
  Connect();
  server->AddPlayer("Ace", 1000, "jp", Snapshot());
  server->AddPlayer("Mid", 500, "us", Snapshot());
  server->AddPlayer("Low", 100, "kr", Snapshot());
  CreateAccount("Pilot_1");
  web().SetArenaBattleScene(&battle);

  // 700 points fall between Ace's 1000 and Mid's 500, so the result is rank 2.
  Arena("battle_end_modify", ArenaMessages::BattleEndModify(account(), data().GetLastPoint(), 700));
  EXPECT_EQ(battle.results, std::vector<int>{2});

  Arena("rank_list", ArenaMessages::RankListBattle(), "rank_list_battle");
  // The three added players and Pilot_1, whose rank 2 puts him at index 1.
  ASSERT_EQ(battle.ranking.size(), 4u);
  EXPECT_EQ(battle.ranking[1].userName, "Pilot_1");
  EXPECT_EQ(battle.ranking[1].point, 700);
  EXPECT_EQ(battle.rankingReloads, 1);
}

}  // namespace
}  // namespace online_test
