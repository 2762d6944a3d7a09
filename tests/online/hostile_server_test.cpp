// The client against a scripted server: the requests as they go out, and answers the real server
// never gives (lost, refused, broken, malformed, oversized, hostile). The game shows the failure
// the action has and goes on; nothing of a bad answer is used.
#include <chrono>

#include "data/record_json.h"
#include "data/string_compression_utility.h"
#include "engine/prefs.h"
#include "online/cloud_account_flow.h"
#include "online_test_support.h"

namespace online_test {
namespace {

using nlohmann::json;

// Wall-clock seconds since the Unix epoch, the unit in which the scripted sessions state their
// token expiry.
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Fixture that pairs the client with a ScriptedServer: a test sets the answer for an action, sends
// the request and then looks at what the fake scenes recorded and what the server received. SetUp
// only points the client at the server. A test calls Connect itself, so the server-info exchange
// can be tested too.
class HostileServerTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    UseServer(srv.base());
  }
  // Sends one arena request and waits for its outcome. The check tag separates requests that share
  // an action: "rank_list" is sent for the first page, for later pages and for the battle, and
  // each has its own handling.
  void Arena(const std::string& tag, const std::string& body, const std::string& checkTag = {}) {
    web().SendArenaServerMessage(tag, body, checkTag);
    Settle();
  }
  // Signed in to a cloud account whose identity token is "tok-1".
  void SignIn() {
    // The token is valid for another hour, so the cloud actions that follow send "tok-1" itself
    // and do not ask for a new one first.
    srv.Answer("auth_sign_in", json{{"error", "0"}, {"user_id", "7"}, {"email", "p@example.com"},
                                   {"display_name", "p"}, {"id_token", "tok-1"},
                                   {"id_token_expires_at", Now() + 3600}, {"refresh_token", "r-1"}}
                                  .dump());
    CloudLoginForm form;
    form.email = "p@example.com";
    form.password = "secret-pw";
    CloudAccountFlow::EmailLoginProcess(&lobby.popUp, form);
    Settle();
    ASSERT_TRUE(CloudAccountFlow::IsSignedIn()) << log();
    // Drops the messages of the sign-in, so a test sees just the texts of its own action.
    lobby.popUp.Clear();
  }
  // Packs arbitrary text the way real data is packed. The unpacking then succeeds and the check
  // under test is the one on the content.
  std::string Packed(const std::string& text) { return StringCompressionUtility::Compression(text); }
  // The player's own arena record in packed form, used wherever an answer needs a valid snapshot.
  std::string Snapshot() { return RecordJson::PackArenaSaveData(data().GetArenaSaveData()); }

  ScriptedServer srv;
  FakeLobby lobby;
  FakeBattle battle;
};

TEST_F(HostileServerTest, RequestsGoOutAsTheServerReadsThem) {
  Connect();
  const auto info = srv.received("zorvane_https_server_info_get");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].body, "{}");
  // The date is read as UTC: 1706745600 is midnight at the start of 1 February 2024, and this is
  // one second earlier.
  EXPECT_EQ(web().serverTime, 1706745599) << "20240131T235959 is 31 January 2024, 23:59:59";

  web().SetArenaLobbyScene(&lobby);
  // The account id has to be set before the list below is built, since MyInfoModify takes it from
  // the player data.
  data().SetArenaID("acc-1");
  for (const auto& [tag, body] : std::vector<std::pair<std::string, std::string>>{
           {"account_create", ArenaMessages::AccountCreate("Ace")},
           {"rank_list", ArenaMessages::RankListAll(50)},
           {"battle_enemy_get", ArenaMessages::BattleEnemyGet("acc-1", BattleType::defense)},
           {"battle_end_modify", ArenaMessages::BattleEndModify("acc-1", 900, 700)},
           {"my_info_modify", ArenaMessages::MyInfoModify(data())}}) {
    Arena(tag, body);
  }
  auto bodyOf = [&](const std::string& action) {
    const auto r = srv.received(action);
    return r.empty() ? std::string() : r.back().body;
  };
  // The bodies are compared as whole strings, so the order of the members counts as well as their
  // values.
  EXPECT_EQ(bodyOf("account_create"), R"({"create_type":2,"account":"","nickname":"Ace"})");
  EXPECT_EQ(bodyOf("rank_list"), R"({"first_rank":51,"count":50})") << "the page after 50 rows held";
  // With 50 rows held, the next page starts at rank 50 + 1 = 51.
  EXPECT_EQ(bodyOf("battle_enemy_get"), R"({"account":"acc-1","enemy_count":8})");
  // The difference is new minus old, 700 - 900 = -200, so a lost battle gives a negative number.
  EXPECT_EQ(bodyOf("battle_end_modify"), R"({"account":"acc-1","old_point":900,"diff_point":-200,"final_point":700})");
  const json modify = json::parse(bodyOf("my_info_modify"));
  EXPECT_EQ(modify["account"], "acc-1");
  EXPECT_EQ(modify["country_code"], "kr");
  const auto snapshot = RecordJson::UnpackArenaSaveData(modify["save_data"].get<std::string>());
  ASSERT_TRUE(snapshot);
  // Both records are compared as text after unpacking, so the test does not depend on the exact
  // packed bytes.
  EXPECT_EQ(RecordJson::ArenaSaveDataToText(*snapshot), RecordJson::ArenaSaveDataToText(data().GetArenaSaveData()));

  // Cloud actions carry the account's identity token.
  SignIn();
  srv.Answer("game_data_get", R"({"error":"4"})");
  CloudAccountFlow::CloudLoadProcess(&lobby.popUp);
  Settle();
  EXPECT_EQ(bodyOf("game_data_get"), R"({"cloud_id":"p@example.com","id_token":"tok-1"})");
  EXPECT_EQ(lobby.popUp.shownTexts(), std::vector<int>{1037});
}

// The wait flag set by the first press turns the second away at once. That is why 1036 comes
// before the 1021 of the request still under way.
TEST_F(HostileServerTest, TwoQuickCloudSavesSendOneRequest) {
  Connect();
  SignIn();
  srv.Answer("game_data_modify", R"({"error":"0"})");
  CloudAccountFlow::CloudSaveProcess(&lobby.popUp);
  CloudAccountFlow::CloudSaveProcess(&lobby.popUp);
  Settle();
  EXPECT_EQ(srv.received("game_data_modify").size(), 1u);
  EXPECT_EQ(lobby.popUp.shownTexts(), (std::vector<int>{1036, 1021})) << "the refused press says it saved nothing";
  // Answered, the next press is sent.
  CloudAccountFlow::CloudSaveProcess(&lobby.popUp);
  Settle();
  EXPECT_EQ(srv.received("game_data_modify").size(), 2u);
}

TEST_F(HostileServerTest, LostOrBrokenAnswersShowTheFailurePopUp) {
  Connect();
  web().SetArenaLobbyScene(&lobby);
  ScriptedServer wrongCertificate(1);
  // Well-formed JSON with a success code and 5,242,880 bytes of filler, so its size is the one
  // thing left to refuse it for.
  const std::string bigBody = R"({"error":"0","rank_list":[],"pad":")" + std::string(5u << 20, 'x') + "\"}";
  struct Case {
    const char* what;
    std::string base;    // empty: the scripted server
    std::string answer;  // for "rank_list"
    int status;
  };
  // The first rows fail before a usable HTTP answer exists, and the others break a later stage:
  // the status, the JSON syntax, the error member, the outer type, the nesting depth and the size.
  // All must end in the same message.
  const Case cases[] = {
      {"server unreachable", "https://localhost:" + std::to_string(ClosedPort()) + "/", "", 200},
      {"refused certificate", wrongCertificate.base(), R"({"error":"0","rank_list":[]})", 200},
      {"HTTP error", "", R"({"error":"9"})", 500},
      {"not JSON", "", "<html>busy</html>", 200},
      {"no error member", "", R"({"rank_list":[]})", 200},
      {"not an object", "", R"(["error","0"])", 200},
      {"nested too deep", "", R"({"error":"0","rank_list":)" + std::string(5000, '[') + std::string(5000, ']') + "}", 200},
      {"body over the limit", "", bigBody, 200},
  };
  // A copy, because the loop overwrites the address and a row without its own base has to get this
  // one back.
  const std::string good = *web().battle_server_addr;
  for (const Case& c : cases) {
    web().battle_server_addr = c.base.empty() ? good : c.base;
    srv.Answer("rank_list", c.answer, c.status);
    lobby.popUp.Clear();
    // Opened before the request, so the checks below can tell a failure that is added on top from
    // one that closes or replaces what was there.
    lobby.popUp.ShowPopUp({PopUpActionType::Btn1, 1, "an open pop-up", 0, {}});
    Arena("rank_list", ArenaMessages::RankListFirst(), "rank_list_first");
    EXPECT_TRUE(lobby.users.empty()) << c.what;
    EXPECT_FALSE(lobby.popUp.waitShown()) << c.what;
    // The failure goes on top; the pop-up that was open (a question, say) is not the request's to close.
    ASSERT_EQ(lobby.popUp.stack().size(), 2u) << c.what;
    EXPECT_EQ(lobby.popUp.stack()[0].message.text, "an open pop-up") << c.what;
    EXPECT_EQ(lobby.popUp.stack()[1].message.textIndex, 1040) << c.what;
  }

  // The game server's own routine shows the same; the server-info request shows nothing.
  SignIn();
  web().battle_server_addr = wrongCertificate.base();
  CloudAccountFlow::CloudSaveProcess(&lobby.popUp);
  Settle();
  EXPECT_EQ(lobby.popUp.shownTexts(), std::vector<int>{1040});
  EXPECT_FALSE(web().isWaitMessage);

  // The server-info request goes to the address set here, while the other actions use
  // battle_server_addr. Clearing that address and the connected flag makes ConnectServer start
  // from an unknown server.
  UseServer(wrongCertificate.base());
  web().battle_server_addr.reset();
  web().isServerConnet = false;
  lobby.popUp.Clear();
  web().ConnectServer();
  Settle();
  EXPECT_FALSE(web().battle_server_addr) << "a server whose certificate fails is not used";
  EXPECT_TRUE(lobby.popUp.calls().empty());
}

// Every action the game sends, with the server unreachable, too slow for the client's time
// limit, answering an HTTP error, answering garbage, or answering a failure code: the action's
// own failure pop-up (or none where it has none), the wait indicator gone, the wait flag free,
// nothing of the answer used; then the same action against a good server goes through.
TEST_F(HostileServerTest, EveryActionSurvivesEveryServerFault) {
  // The client's time limit, short for the slow server.
  struct RestoreHttp {
    // The HTTP client is shared by the whole process. The destructor puts its settings back even
    // when a fatal assertion leaves the test early.
    engine::HttpSettings old = engine::HttpClient::Get().settings();
    ~RestoreHttp() { engine::HttpClient::Get().SetSettings(old); }
  } restoreHttp;
  engine::HttpSettings quick = restoreHttp.old;
  // Shortens the wait in the slow cases: one held answer for each of the 20 actions, which would
  // otherwise take the full normal limit each time.
  quick.totalTimeout = std::chrono::milliseconds(400);
  engine::HttpClient::Get().SetSettings(quick);

  const json session = {{"error", "0"}, {"user_id", "7"}, {"email", "p@example.com"}, {"display_name", "p"},
                        {"id_token", "tok-1"}, {"id_token_expires_at", Now() + 3600}, {"refresh_token", "r-1"}};
  // The cloud record differs from the player's in its coins. Each run starts the player at 777, so
  // 4242 afterwards means the download was applied and 777 means it was not.
  GameData cloudCopy = data();
  cloudCopy.AddCoinValue(4242 - cloudCopy.GetCoinValue());
  // One good answer for each action. All are installed before a run and a fault then replaces a
  // single one, so requests that an action sends on the side, such as the country list after the
  // first ranking page, still work.
  const std::map<std::string, json> good = {
      {"zorvane_https_server_info_get",
       {{"error", "0"}, {"server_addr", srv.base()}, {"server_status", "open"}, {"datetime", "20240131T235959"}}},
      {"game_data_modify", {{"error", "0"}}},
      {"game_data_get", {{"error", "0"}, {"game_data", RecordJson::PackGameData(cloudCopy)}}},
      {"my_info_get", {{"error", "0"}, {"nickname", "Me"}, {"point", 400}, {"ranking", 3}, {"rank_total", 10}, {"is_ban", 0}}},
      {"my_info_modify", {{"error", "0"}}},
      {"account_create", {{"error", "0"}, {"account", "acc-new"}, {"nickname", "Ace"}}},
      {"rank_list", {{"error", "0"}, {"rank_list", {{1, "Ace", "kr", 500}}}}},
      {"country_rank_list", {{"error", "0"}, {"rank_list", {{1, "kr", 900}}}}},
      {"player_info_get",
       {{"error", "0"}, {"nickname", "Ace"}, {"country_code", "kr"}, {"point", 5}, {"ranking", 1}, {"save_data", Snapshot()}}},
      {"battle_enemy_get", {{"error", "0"}, {"enemy_list", {{"Ace", "kr", 1, Snapshot(), 5}}}}},
      {"battle_end_modify", {{"error", "0"}, {"ranking", 7}}},
      {"auth_sign_in", session},
      {"auth_account_create", session},
      {"auth_token_refresh", session},
      {"auth_password_reset_send", {{"error", "0"}}},
      {"auth_sign_out", {{"error", "0"}}},
  };
  // A marker opponent. The checks compare the pointer, so a list that was replaced is noticed
  // whatever the new entry contains.
  const auto sentinel = std::make_shared<ArenaUserDetailInfo>();
  // Brings the account into the state an action needs and does nothing when it is already there.
  // The assertion leaves just this lambda, so callers must check HasFatalFailure() afterwards.
  auto signedIn = [&](bool in) {
    if (in && !CloudAccountFlow::IsSignedIn()) {
      CloudLoginForm form{"p@example.com", "secret-pw", "", {}, {}};
      CloudAccountFlow::EmailLoginProcess(&lobby.popUp, form);
      Settle();
    }
    if (!in && CloudAccountFlow::IsSignedIn()) {
      CloudAccountFlow::EmailLogOut(&lobby.popUp);
      Settle();
    }
    ASSERT_EQ(CloudAccountFlow::IsSignedIn(), in) << log();
  };

  enum Scene { inLobby, inBattle };
  // One row per action. The two texts are kept apart because a lost answer and a refusal by code
  // can be told differently: the cloud download shows 1040 for the first and 1037 for the second,
  // and the mech upload shows nothing for a code.
  struct Action {
    const char* name;
    const char* action;  // what goes to the server
    Scene scene;
    bool cloud;                        // needs a signed-in cloud account (else signed out)
    std::function<void()> send;
    int lostText;                      // text for a lost, slow, refused or broken answer (0: none)
    int codeText;                      // text for a failure code (0: none)
    std::function<bool()> succeeded;   // the good answer's effect
  };
  const int none = 0;
  // The lambdas capture by reference and run later in the loop, so they see the state of the
  // current run. A success check looks at an effect that the reset before each run has removed.
  const std::vector<Action> actions = {
      {"server info", "zorvane_https_server_info_get", inLobby, false,
       [&] {
         // ConnectServer has to start without a known address, so that an address found afterwards
         // can only have come from this answer.
         web().battle_server_addr.reset();
         web().isServerConnet = false;
         web().ConnectServer();
       },
       none, none, [&] { return web().battle_server_addr == srv.base(); }},
      {"cloud save", "game_data_modify", inLobby, true, [&] { CloudAccountFlow::CloudSaveProcess(&lobby.popUp); }, 1040,
       1036, [&] { return lobby.popUp.shownTexts() == std::vector<int>{1021}; }},
      {"cloud load", "game_data_get", inLobby, true, [&] { CloudAccountFlow::CloudLoadProcess(&lobby.popUp); }, 1040, 1037,
       [&] { return lobby.popUp.shownTexts() == std::vector<int>{1022} && data().GetCoinValue() == 4242; }},
      {"my info", "my_info_get", inLobby, false, [&] { Arena("my_info_get", ArenaMessages::MyInfoGet("acc-1")); }, 1040, 1005,
       [&] { return data().GetRanking() == 3 && lobby.popUp.shownTexts().empty(); }},
      {"mech upload", "my_info_modify", inLobby, false, [&] { Arena("my_info_modify", ArenaMessages::MyInfoModify(data())); },
       1040, none, [&] { return lobby.popUp.shownTexts().empty() && !srv.received("my_info_modify").empty(); }},
      {"account creation", "account_create", inLobby, false,
       [&] { Arena("account_create", ArenaMessages::AccountCreate("Ace")); }, 1040, 1040,
       [&] { return data().GetArenaID() == "acc-new" && lobby.popUp.shownTexts() == std::vector<int>{1002}; }},
      {"first ranking page", "rank_list", inLobby, false,
       [&] { Arena("rank_list", ArenaMessages::RankListFirst(), "rank_list_first"); }, 1040, none,
       [&] { return lobby.users.size() == 1 && lobby.countries.size() == 1 && lobby.winner; }},
      {"next ranking page", "rank_list", inLobby, false,
       [&] { Arena("rank_list", ArenaMessages::RankListAll(50), "rank_list_all"); }, 1040, none,
       [&] { return lobby.users.size() == 1 && lobby.isUpdateEnd; }},
      {"country ranking", "country_rank_list", inLobby, false,
       [&] { Arena("country_rank_list", ArenaMessages::CountryRankList(), "country_rank_list_all"); }, 1040, none,
       [&] { return lobby.countries.size() == 1 && lobby.countryListUpdates == 1; }},
      {"player detail", "player_info_get", inLobby, false,
       [&] { Arena("player_info_get", ArenaMessages::PlayerInfoGet("Ace")); }, 1040, none, [&] { return lobby.enemy != nullptr; }},
      {"winner detail", "player_info_get", inLobby, false,
       [&] { Arena("player_info_get", ArenaMessages::PlayerInfoGet("Ace"), "winner_info_get"); }, 1040, none,
       [&] { return lobby.winner != nullptr; }},
      {"opponents", "battle_enemy_get", inLobby, false,
       [&] { Arena("battle_enemy_get", ArenaMessages::BattleEnemyGet("acc-1", BattleType::ranking)); }, 1040, none,
       [&] { return lobby.Called("BattleStart") && temp().enemyList.size() == 1 && temp().enemyList[0] != sentinel; }},
      {"opponents for the retry", "battle_enemy_get", inBattle, false,
       [&] { Arena("battle_enemy_get", ArenaMessages::BattleEnemyReloadGet("acc-1"), "battle_enemy_reload_get"); }, 1040, none,
       [&] { return battle.reloads == std::vector<bool>{true} && temp().enemyList[0] != sentinel; }},
      {"battle ranking", "rank_list", inBattle, false,
       [&] { Arena("rank_list", ArenaMessages::RankListBattle(), "rank_list_battle"); }, 1040, none,
       [&] { return battle.rankingReloads == 1 && battle.ranking.size() == 1; }},
      {"battle end", "battle_end_modify", inBattle, false,
       [&] { Arena("battle_end_modify", ArenaMessages::BattleEndModify("acc-1", 400, 500)); }, 1040, none,
       [&] { return battle.results == std::vector<int>{7}; }},
      {"cloud sign-in", "auth_sign_in", inLobby, false,
       [&] {
         CloudAccountFlow::EmailLoginProcess(&lobby.popUp, CloudLoginForm{"p@example.com", "secret-pw", "", {}, {}});
         Settle();
       },
       1027, 1027, [&] { return CloudAccountFlow::IsSignedIn() && lobby.popUp.shownTexts() == std::vector<int>{1038}; }},
      {"cloud sign-up", "auth_account_create", inLobby, false,
       [&] {
         // The third string is the confirmation. The sign-in row above leaves it empty.
         CloudAccountFlow::CreateAccountProcess(&lobby.popUp, CloudLoginForm{"p@example.com", "secret-pw", "secret-pw", {}, {}});
         Settle();
       },
       1032, 1032, [&] { return CloudAccountFlow::IsSignedIn() && lobby.popUp.shownTexts() == std::vector<int>{1031}; }},
      {"password reset", "auth_password_reset_send", inLobby, true,
       [&] {
         // Calls the reset itself and not ResetAccountProcess, which would first put up a question
         // and wait for OK.
         CloudAccountFlow::ResetAccount(&lobby.popUp);
         Settle();
       },
       1025, 1025, [&] { return !CloudAccountFlow::IsSignedIn() && lobby.popUp.shownTexts() == std::vector<int>{1026}; }},
      {"identity token refresh", "auth_token_refresh", inLobby, true,
       [&] {
         // Without its identity token the save must first trade the refresh token for a new one,
         // which is the request the fault hits. A failure there therefore shows 1036, and not the
         // 1040 of a save whose own answer is lost.
         CloudAccountService::instance()->DiscardIdToken();
         CloudAccountFlow::CloudSaveProcess(&lobby.popUp);
         Settle();
       },
       1036, 1036, [&] { return lobby.popUp.shownTexts() == std::vector<int>{1021}; }},
      {"cloud sign-out", "auth_sign_out", inLobby, true,
       [&] {
         // There is no failure text to expect: the player is signed out on the device whether or
         // not the server answers.
         CloudAccountFlow::EmailLogOut(&lobby.popUp);
         Settle();
       },
       none, none, [&] { return !CloudAccountFlow::IsSignedIn() && !srv.received("auth_sign_out").empty(); }},
  };
  enum Fault { unreachable, slow, serverError, notFound, garbage, failureCode };
  const char* faultNames[] = {"unreachable", "slow", "HTTP 500", "HTTP 404", "garbage", "failure code"};
  const std::string closed = "https://localhost:" + std::to_string(ClosedPort()) + "/";

  Connect();
  // 20 actions times 6 faults make 120 runs. Each run resets the state, meets the fault, checks
  // that nothing changed, then repeats the action against the good server.
  for (const Action& a : actions) {
    for (const Fault fault : {unreachable, slow, serverError, notFound, garbage, failureCode}) {
      const std::string what = std::string(a.name) + ", " + faultNames[fault];
      SCOPED_TRACE(what);
      // A known good start: the good server, the scene, the player, the account state.
      UseServer(srv.base());
      web().battle_server_addr = srv.base();
      web().isServerConnet = true;
      // Has to come before signedIn, which may need a good sign-in answer, and before the fault,
      // which overwrites the answer of one action.
      for (const auto& [action, answer] : good) srv.Answer(action, answer.dump());
      if (a.scene == inLobby) {
        web().SetArenaLobbyScene(&lobby);
      } else {
        web().SetArenaBattleScene(&battle);
      }
      // Done before the pop-ups and records are cleared, because signing in or out leaves messages
      // of its own that would be counted against the action.
      signedIn(a.cloud);
      if (HasFatalFailure()) return;
      data().SetArenaID("acc-1");
      data().SetNickName("Me");
      // None of the good answers carries this rank or the 777 coins below, so either value
      // changing shows that an answer was used.
      data().SetRanking(99);
      data().AddCoinValue(777 - data().GetCoinValue());
      temp().enemyList = {sentinel};
      lobby.calls.clear();
      lobby.users.clear();
      lobby.countries.clear();
      lobby.isUpdateEnd = false;
      lobby.userListUpdates = lobby.countryListUpdates = 0;
      lobby.winner.reset();
      lobby.enemy.reset();
      lobby.popUp.Clear();
      battle.popUp.Clear();
      battle.reloads.clear();
      battle.results.clear();
      battle.ranking.clear();
      battle.rankingReloads = 0;
      RecordingPopUpSink& popUp = a.scene == inLobby ? lobby.popUp : battle.popUp;
      // The server keeps the requests of all earlier runs, and several rows share an action, so
      // only growth over this count shows that the request arrived.
      const size_t sentBefore = srv.received(a.action).size();

      switch (fault) {
        case unreachable:
          // The server-info request is redirected through the settings, the others through the
          // battle address. The std::string makes this a comparison of contents and not of
          // pointers.
          if (a.action == std::string("zorvane_https_server_info_get")) {
            UseServer(closed);
          } else {
            web().battle_server_addr = closed;
          }
          break;
        // The answer is held back beyond the 400 ms limit, so the client gives up while the server
        // has the request.
        case slow: srv.Hold(a.action); break;
        // The body claims success under a failing status. A client that read the body without
        // looking at the status would accept it.
        case serverError: srv.Answer(a.action, R"({"error":"0"})", 500); break;
        case notFound: srv.Answer(a.action, R"({"error":"404"})", 404); break;
        case garbage: srv.Answer(a.action, "<html>busy</html>", 200); break;
        case failureCode: srv.Answer(a.action, R"({"error":"9"})"); break;
      }
      a.send();
      Settle();
      // Lets a held answer go, so the repeat below is not held as well. The other faults hold
      // nothing, and the call is made for them too.
      srv.Release(a.action);

      // A refusal by code uses one column and the five other faults use the other. A text of 0
      // becomes an empty list: no pop-up at all.
      const int expected = fault == failureCode ? a.codeText : a.lostText;
      const std::vector<int> texts = popUp.shownTexts();
      EXPECT_EQ(texts, expected ? std::vector<int>{expected} : std::vector<int>{});
      EXPECT_FALSE(lobby.popUp.waitShown());
      EXPECT_FALSE(battle.popUp.waitShown());
      EXPECT_FALSE(web().isWaitMessage);
      // With the server unreachable nothing can arrive. For the other faults this check keeps a
      // run from passing because no request was sent.
      if (fault != unreachable) {
        EXPECT_GT(srv.received(a.action).size(), sentBefore) << "the request did not reach the server";
      }
      // Nothing of the answer was used.
      EXPECT_TRUE(lobby.calls.empty());
      EXPECT_TRUE(lobby.users.empty() && lobby.countries.empty() && !lobby.enemy && !lobby.winner);
      EXPECT_TRUE(battle.results.empty() && battle.reloads.empty() && battle.ranking.empty());
      // Fatal, because the next line reads element 0.
      ASSERT_EQ(temp().enemyList.size(), 1u);
      EXPECT_EQ(temp().enemyList[0], sentinel);
      EXPECT_EQ(data().GetArenaID(), "acc-1");
      EXPECT_EQ(data().GetRanking(), 99);
      EXPECT_EQ(data().GetCoinValue(), 777);
      if (a.action == std::string("zorvane_https_server_info_get")) {
        EXPECT_FALSE(web().battle_server_addr);
      }

      // Usable: the same action against the good server goes through.
      UseServer(srv.base());
      web().battle_server_addr = srv.base();
      for (const auto& [action, answer] : good) srv.Answer(action, answer.dump());
      // The faulty run may have changed the account state: after a sign-out whose answer was lost
      // the player is signed out, and the repeat needs a signed-in account again.
      signedIn(a.cloud);
      if (HasFatalFailure()) return;
      lobby.popUp.Clear();
      battle.popUp.Clear();
      a.send();
      Settle();
      // Judged after the second send alone, so the action must recover from the fault without a
      // restart.
      EXPECT_TRUE(a.succeeded()) << "the next request did not go through: " << log();
    }
  }
}

// These answers arrive intact with HTTP 200, and most carry error "0", so the faults lie in the
// content. The player data, the lists and the opponents must stay as they were.
TEST_F(HostileServerTest, MalformedAnswersChangeNothing) {
  Connect();
  web().SetArenaLobbyScene(&lobby);
  data().SetArenaID("acc-1");
  data().SetNickName("Me");
  data().SetLastPoint(400);
  const auto sentinel = std::make_shared<ArenaUserDetailInfo>();
  sentinel->simpleInfo.userName = "kept";
  // 8,388,608 spaces shrink to a small string, so the answer passes the body limit and the size
  // has to be caught while unpacking.
  const std::string bomb = StringCompressionUtility::Compression(std::string(8u << 20, ' '));
  const std::string good = Snapshot();

  // The tag serves both as the action the server answers and as the message tag, and checkTag
  // selects the handling. An empty texts list means the failure is silent.
  struct Case {
    const char* what;
    const char* tag;
    const char* checkTag;
    json answer;
    std::vector<int> texts;  // what the action shows for a failure
  };
  // An answer is taken whole or not at all. In the short user row case the first row is good and
  // the second lacks its point, and still no user may appear; the case of two opponents asks the
  // same. A list of pairs with a string first, such as {{"x", 1}}, becomes a JSON object.
  const std::vector<Case> cases = {
      {"no rank_list", "rank_list", "rank_list_first", {{"error", "0"}}, {}},
      {"rank_list not rows", "rank_list", "rank_list_first", {{"error", "0"}, {"rank_list", "rows"}}, {}},
      {"short user row", "rank_list", "rank_list_all", {{"error", "0"}, {"rank_list", {{1, "A", "kr", 5}, {2, "B", "jp"}}}}, {}},
      {"rank not a number", "rank_list", "rank_list_all", {{"error", "0"}, {"rank_list", {{"one", "A", "kr", 5}}}}, {}},
      {"nickname an object", "rank_list", "rank_list_all", {{"error", "0"}, {"rank_list", {{1, {{"x", 1}}, "kr", 5}}}}, {}},
      {"point fractional", "rank_list", "rank_list_all", {{"error", "0"}, {"rank_list", {{1, "A", "kr", 5.5}}}}, {}},
      {"short country row", "country_rank_list", "country_rank_list_all", {{"error", "0"}, {"rank_list", {{1, "kr"}}}}, {}},
      {"snapshot not packed", "battle_enemy_get", "", {{"error", "0"}, {"enemy_list", {{"A", "kr", 1, "!!!", 9}}}}, {}},
      {"snapshot a gzip bomb", "battle_enemy_get", "", {{"error", "0"}, {"enemy_list", {{"A", "kr", 1, bomb, 9}}}}, {}},
      {"snapshot not a record", "battle_enemy_get", "", {{"error", "0"}, {"enemy_list", {{"A", "kr", 1, Packed("[1,2]"), 9}}}}, {}},
      {"one bad opponent of two", "battle_enemy_get", "",
       {{"error", "0"}, {"enemy_list", {{"A", "kr", 1, good, 9}, {"B", "kr", 2, good}}}}, {}},
      {"player without save_data", "player_info_get", "",
       {{"error", "0"}, {"nickname", "A"}, {"country_code", "kr"}, {"point", 1}, {"ranking", 1}}, {}},
      {"my info without point", "my_info_get", "", {{"error", "0"}, {"nickname", "Other"}, {"ranking", 1}, {"rank_total", 1}, {"is_ban", 0}}, {1005}},
      {"is_ban not a number", "my_info_get", "",
       {{"error", "0"}, {"nickname", "Other"}, {"point", 1}, {"ranking", 1}, {"rank_total", 1}, {"is_ban", "yes"}}, {1005}},
      // Any way of not getting an account says so and leads back to the nickname entry.
      {"account_create without account", "account_create", "", {{"error", "0"}, {"nickname", "Other"}}, {1040}},
      {"account_create empty account", "account_create", "", {{"error", "0"}, {"account", ""}, {"nickname", "Other"}}, {1040}},
      {"account_create nickname refused", "account_create", "", {{"error", "101"}}, {7600}},
      {"account_create unknown code", "account_create", "", {{"error", "77"}}, {1040}},
  };
  for (const Case& c : cases) {
    temp().enemyList = {sentinel};
    lobby.users.clear();
    lobby.countries.clear();
    lobby.enemy.reset();
    lobby.calls.clear();
    lobby.popUp.Clear();
    // A good first ranking page is followed by a request for the country list. The count is taken
    // before the send, so that a follow-up after a bad page would show.
    const size_t countryAsked = srv.received("country_rank_list").size();
    srv.Answer(c.tag, c.answer.dump());
    // The scripted server answers by action, so the request body does not matter here.
    Arena(c.tag, "{}", c.checkTag);
    EXPECT_EQ(lobby.popUp.shownTexts(), c.texts) << c.what;
    EXPECT_TRUE(lobby.users.empty() && lobby.countries.empty() && !lobby.enemy) << c.what;
    ASSERT_EQ(temp().enemyList.size(), 1u) << c.what;
    EXPECT_EQ(temp().enemyList[0], sentinel) << c.what;
    EXPECT_FALSE(lobby.Called("BattleStart")) << c.what;
    // The comparison adds 1 when the case itself asks for the country list, and 0 for the other
    // cases, where the count must not move.
    EXPECT_EQ(srv.received("country_rank_list").size(), countryAsked + (c.tag == std::string("country_rank_list")))
        << c.what << ": the first page's follow-up is not asked for";
    EXPECT_EQ(data().GetArenaID(), "acc-1") << c.what;
    // Several bad answers carry the nickname "Other". This shows that it is not stored before the
    // rest of the answer has been checked.
    EXPECT_EQ(data().GetNickName(), "Me") << c.what;
    EXPECT_EQ(data().GetLastPoint(), 400) << c.what;
  }

  // Numbers as numeric strings are read as numbers.
  srv.Answer("rank_list", R"({"error":"0","rank_list":[["1","Ace","kr","500"],[2,"Bee","jp",400]]})");
  // One row has its rank and point as strings, the other as numbers. Both must be read, and as the
  // last step of the test this also shows that good answers still work after all the bad ones.
  Arena("rank_list", "{}", "rank_list_all");
  ASSERT_EQ(lobby.users.size(), 2u);
  EXPECT_EQ(lobby.users[0].rank, 1);
  EXPECT_EQ(lobby.users[0].point, 500);
  EXPECT_TRUE(lobby.isUpdateEnd);
}

// A battle result needs a success code, a readable ranking and a good HTTP status together. Each
// report leads either to one result or to one failure notice, never to both.
TEST_F(HostileServerTest, BattleAnswersNeedWhatTheyReport) {
  Connect();
  web().SetArenaBattleScene(&battle);
  struct Case {
    int status;
    std::string answer;
    std::vector<int> results;
    std::vector<bool> failures;  // the scene told that the report failed (pop-up already shown)
  };
  // The notice is false when the answer arrived but was of no use, and true when the request
  // itself failed, as with status 500. In the third row a ranking of 2 comes with error "3" and is
  // ignored. The last row gives it as the string "3", which is read as 3.
  for (const Case& c : std::vector<Case>{
           {200, R"({"error":"0"})", {}, {false}},
           {200, R"({"error":"0","ranking":null})", {}, {false}},
           {200, R"({"error":"3","ranking":2})", {}, {false}},
           {500, R"({"error":"0","ranking":2})", {}, {true}},
           {200, R"({"error":"0","ranking":"3"})", {3}, {}},
       }) {
    battle.results.clear();
    battle.reportFailures.clear();
    srv.Answer("battle_end_modify", c.answer, c.status);
    Arena("battle_end_modify", "{}");
    EXPECT_EQ(battle.results, c.results) << c.answer;
    EXPECT_EQ(battle.reportFailures, c.failures) << c.status << " " << c.answer;
  }
  // Other battle requests that fail are not the report.
  srv.Answer("rank_list", R"({"error":"3"})");
  Arena("rank_list", "{}", "rank_list_battle");
  srv.Answer("rank_list", "", 500);
  Arena("rank_list", "{}", "rank_list_battle");
  // The last row above is a success and leaves this list empty, so an entry here could only come
  // from the two ranking requests.
  EXPECT_TRUE(battle.reportFailures.empty());
}

TEST_F(HostileServerTest, BadCloudCopyIsNotLoaded) {
  Connect();
  SignIn();
  data().AddCoinValue(777 - data().GetCoinValue());
  // Each copy fails at a different point: it cannot be unpacked, coin has the wrong type, the
  // nesting is too deep at the top, the nesting is too deep inside a known member, or it unpacks
  // to 8 MiB. All end in 1037 with the 777 coins untouched, so the old record may not be given up
  // before the new one has been read completely.
  for (const std::string& packed : {std::string("not base64!"), Packed(R"({"coin":"many"})"),
                                    Packed(std::string(100000, '[') + std::string(100000, ']')),
                                    Packed("{\"coin\":" + std::string(100000, '[') + std::string(100000, ']') + "}"),
                                    StringCompressionUtility::Compression(std::string(8u << 20, '{'))}) {
    lobby.popUp.Clear();
    srv.Answer("game_data_get", json{{"error", "0"}, {"game_data", packed}}.dump());
    CloudAccountFlow::CloudLoadProcess(&lobby.popUp);
    Settle();
    EXPECT_EQ(lobby.popUp.shownTexts(), std::vector<int>{1037});
    EXPECT_EQ(data().GetCoinValue(), 777);
  }
}

// The test does not call Connect first, since a good answer would fill in the address whose
// absence is checked after each request.
TEST_F(HostileServerTest, OnlyAnAbsoluteHttpsServerAddressIsTaken) {
  // Most entries break one rule each: the scheme, a missing host, no closing slash, a user name, a
  // query, a space in the host, a port above 65535, or a value that is not a string. The entry
  // with the query does end in a slash, but that slash is not part of the path.
  for (const json& addr : {json("http://localhost/"), json("https://"), json("https://localhost"),
                           json("https://localhost:8443"), json("https://user@evil.example/"),
                           json("https://localhost/x?y=/"), json("javascript:alert(1)//"), json("//localhost/"),
                           json("https://local host/"), json("https://localhost:99999/"), json(5), json(nullptr)}) {
    srv.Answer("zorvane_https_server_info_get",
               json{{"error", "0"}, {"server_addr", addr}, {"server_status", 1}, {"datetime", "20240131T235959"}}.dump());
    web().ConnectServer();
    Settle();
    EXPECT_FALSE(web().battle_server_addr) << addr.dump();
    EXPECT_FALSE(web().isServerConnet) << addr.dump();
  }
  // The address is good in these answers, so the date alone makes them fail: with separators, 31
  // February, hour 24, a space for the T, or empty. The answer is refused as a whole and its
  // address is not kept.
  for (const char* datetime : {"2024-01-31T23:59:59", "20240231T000000", "20240131T245959", "20240131 235959", ""}) {
    srv.Answer("zorvane_https_server_info_get",
               json{{"error", "0"}, {"server_addr", srv.base()}, {"datetime", datetime}}.dump());
    web().ConnectServer();
    Settle();
    EXPECT_FALSE(web().battle_server_addr) << datetime;
  }
  // A failure code is silent and leaves the address unknown.
  web().SetArenaLobbyScene(&lobby);
  // The answer holds a well-formed address beside its failure code, so the code has to be looked
  // at before the address is taken.
  srv.Answer("zorvane_https_server_info_get", R"({"error":"1","server_addr":"https://localhost/"})");
  web().ConnectServer();
  Settle();
  EXPECT_FALSE(web().battle_server_addr);
  EXPECT_TRUE(lobby.popUp.calls().empty());
}

TEST(OnlineSettings, BaseAddressesAreAbsoluteHttpsWithAPathEndingInASlash) {
  // Accepted forms include a scheme in capitals, a longer path, a numeric host and an IPv6 host in
  // brackets with a port.
  for (const char* ok : {"https://localhost:8443/", "https://game.example.org/", "HTTPS://game.example.org/arena/",
                         "https://127.0.0.1:79/", "https://[::1]:8443/base/"}) {
    EXPECT_TRUE(OnlineSettings::IsHttpsBaseAddress(ok)) << ok;
  }
  for (const char* bad : {"http://localhost/", "https://localhost", "https://game.example.org",
                          "https://a@b/", "https://host/#/", "https://host/?q=/",
                          "https://host:0/", "https://host:/", "https:///", "ftp://host/", "https://-host/",
                          "https://[::1/", "https://ho\tst/", "https://host/a b/"}) {
    EXPECT_FALSE(OnlineSettings::IsHttpsBaseAddress(bad)) << bad;
  }
}

TEST(OnlineSettings, StoredInThePreferencesWithASafeDefault) {
  // The keys are removed first so that the default shows, and again at the end so that no later
  // test finds these values.
  engine::Prefs::DeleteKey(OnlineSettings::kServerInfoUrlKey);
  engine::Prefs::DeleteKey(OnlineSettings::kCaFileKey);
  EXPECT_EQ(OnlineSettings::Load().serverInfoUrl, "https://localhost:8443/");
  OnlineSettings s;
  s.serverInfoUrl = "https://game.example.org/";
  s.caFile = "/etc/ca.pem";
  s.Store();
  EXPECT_EQ(OnlineSettings::Load().serverInfoUrl, "https://game.example.org/");
  EXPECT_EQ(OnlineSettings::Load().caFile, "/etc/ca.pem");
  // Written straight to the preferences, past Store. Load must therefore check the value as it
  // reads it, and it falls back to the default instead of using a plain http address.
  engine::Prefs::SetString(OnlineSettings::kServerInfoUrlKey, "http://plain.example.org/");
  EXPECT_EQ(OnlineSettings::Load().serverInfoUrl, "https://localhost:8443/");
  engine::Prefs::DeleteKey(OnlineSettings::kServerInfoUrlKey);
  engine::Prefs::DeleteKey(OnlineSettings::kCaFileKey);
}

TEST(ServerAnswer, MembersAreReadThroughTheirTextForm) {
  struct Case {
    json value;
    std::optional<int> asInt;
  };
  // A number and its text give the same result: 42 and "42". 3.0 counts as whole and 3.5 does not.
  // A leading space, a lone minus sign, a boolean and an array give nothing. Values beyond the int
  // limit of 2147483647, such as 99999999999 or 2^40 = 1099511627776, also give nothing instead of
  // being cut to fit.
  const Case cases[] = {{json(42), 42},        {json("42"), 42},         {json(-7), -7},
                        {json("-7"), -7},      {json(3.0), 3},           {json(3.5), std::nullopt},
                        {json("3.5"), std::nullopt}, {json(" 4"), std::nullopt}, {json(""), std::nullopt},
                        {json("-"), std::nullopt},   {json(true), std::nullopt}, {json(nullptr), std::nullopt},
                        {json("99999999999"), std::nullopt}, {json(int64_t(1) << 40), std::nullopt},
                        {json::array({1}), std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ServerAnswer::IntOf(c.value), c.asInt) << c.value.dump();
  // An error code sent as the number 0 comes out as the text "0", so callers compare one form.
  EXPECT_EQ(ServerAnswer::ErrorCode(*ServerAnswer::Parse(R"({"error":0})")), "0");
  // A null error member counts as none at all, and the whole answer is refused.
  EXPECT_FALSE(ServerAnswer::Parse(R"({"error":null})"));
  // 0 is a valid time here, so a failure is reported by an empty optional and not by a special
  // number.
  EXPECT_EQ(ServerAnswer::ParseDatetime("19700101T000000"), 0);
  // 28 days and 12 hours after 1706745600, the start of February 2024. The same day in 2023 does
  // not exist and is refused below.
  EXPECT_EQ(ServerAnswer::ParseDatetime("20240229T120000"), 1709208000) << "a leap day";
  EXPECT_FALSE(ServerAnswer::ParseDatetime("20230229T120000"));
}

}  // namespace
}  // namespace online_test
