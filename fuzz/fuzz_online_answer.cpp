// The client's handling of the server's answers, for every action it sends: the game-server
// actions (server info, cloud save and load), the arena actions routed by their check tag, and
// the cloud account actions. The request goes out through the real routines of WebRequestManager,
// CloudAccountFlow and CloudAccountService; the HTTP client's responder hands back the input as
// the answer, with the status the input chose. A lobby, its ranking panel, a battle scene and
// their pop-up stacks are stand-ins that record what they are given.
//
// Input: see online_answer_input.h (action, status and scene, then the body). Every request of the run (the action and what it sends after it) gets that answer.
//
// Checked besides crashes: every routine ends (no request left, the wait flag free, the wait
// indicator hidden); an answer that is lost, has a failing status or is no server answer takes
// the action's failure path and changes nothing; a failure code changes only what the action's
// own failure does; a good answer is used whole or not at all (as many rows as the answer holds,
// never some), and what the handlers get is well formed (snapshots and cloud copies read back to
// themselves, texts are UTF-8, a server address is an https base address).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/game_data_manager.h"
#include "data/record_json.h"
#include "data/save_file.h"
#include "data/template_manager.h"
#include "engine/file_util.h"
#include "engine/http_client.h"
#include "engine/object_template.h"
#include "engine/time.h"
#include "engine/world.h"
#include "fuzz_support.h"
#include "online_answer_input.h"
#include "online/arena_messages.h"
#include "online/arena_scene_handlers.h"
#include "online/cloud_account_flow.h"
#include "online/cloud_account_service.h"
#include "online/cloud_account_session.h"
#include "online/online_settings.h"
#include "online/pop_up_sink.h"
#include "online/web_request_manager.h"

namespace {

using Json = nlohmann::json;
using fuzz::Fail;

// Serves both as the server-info URL and as the battle server address preset for each input. The
// responder also cuts this many characters off a longer URL, so what stays in State::asked is the
// action's own name.
constexpr const char* kBase = "https://fuzz.invalid/";
constexpr int kTextNetworkFailure = 1040;

// Walks the text sequence by sequence: the lead byte gives the number of bytes to follow (0 to 3,
// or -1 for a byte that cannot lead), and each of those must have the form 10xxxxxx. Empty text
// passes.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence cut off by the end of the text is refused. For a lead byte at i = 4 in a text of
    // 5 bytes with extra = 1, 5 >= 5 holds and the result is false. For plain ASCII the added 1
    // keeps the test from ever firing.
    if (extra < 0 || i + extra >= s.size() + (extra == 0)) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// A member of an object, or none.
const Json* Member(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  const auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

void CheckRows(const std::vector<ArenaUserSimpleInfo>& rows) {
  for (const auto& r : rows) {
    if (!IsUtf8(r.userName) || !IsUtf8(r.country)) Fail("a ranking row holds text that is not UTF-8");
  }
}

// Packs the snapshot, unpacks it and compares the two as text, so a field lost or altered on the
// way through the packed form shows up. The null checks come first because the rest dereferences
// both pointers.
void CheckDetail(const ArenaUserDetailInfoPtr& info) {
  if (!info || !info->arenaSaveData) Fail("a handler was given a player without a snapshot");
  if (!IsUtf8(info->simpleInfo.userName) || !IsUtf8(info->simpleInfo.country)) Fail("a player's text is not UTF-8");
  const std::string packed = RecordJson::PackArenaSaveData(*info->arenaSaveData);
  const auto again = RecordJson::UnpackArenaSaveData(packed);
  if (!again || RecordJson::ArenaSaveDataToText(*again) != RecordJson::ArenaSaveDataToText(*info->arenaSaveData)) {
    Fail("a snapshot handed to a handler does not read back to itself");
  }
}

// Plays the lobby and its ranking panel in one object: handler calls are counted or stored, and
// rows and players are checked at the moment they arrive. The checks after the run read these
// fields, so a new handler method needs a counter here and a reset in Reset().
class Lobby : public IArenaLobbyHandler, public IArenaRankingHandler {
 public:
  ~Lobby() override { m_life->alive = false; }
  const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return m_life; }
  IPopUpSink* popUpManager() override { return hasPopUp ? &popUp : nullptr; }
  IArenaRankingHandler* rankingPanel() override { return hasRankingPanel ? this : nullptr; }
  void BattleStart() override { ++battleStarts; }
  // Unlike the other handlers this one sends a real follow-up request when an account id is set.
  // After an account is created, the same answer therefore also comes back for the my-info-modify
  // request.
  void SendMyMechInfoSave() override {
    ++mechSaves;
    const GameData& data = GameDataManager::instance().gameData;
    if (data.GetArenaID()) {
      WebRequestManager::instance()->SendArenaServerMessage(ArenaTag::kMyInfoModify, ArenaMessages::MyInfoModify(data));
    }
  }
  void RequestUserNickname() override { ++other; }
  void RequestResetGameData() override { ++other; }
  void ResetAndGoToTitle(bool) override { ++other; }
  void UpdateMyArenaInfo() override { ++arenaInfoUpdates; }
  std::vector<ArenaUserSimpleInfo>& rankList() override { return users; }
  std::vector<ArenaUserSimpleInfo>& countryRankList() override { return countries; }
  void SetUpdateEnd(bool end) override { isUpdateEnd = end; }
  // The rows are checked at this call, so they must already be in the list when the refresh is
  // asked for.
  void UpdateUserRankList() override {
    ++userListUpdates;
    CheckRows(users);
  }
  void UpdateCountryRankList() override {
    ++countryListUpdates;
    CheckRows(countries);
  }
  void UpdateWinnerUserInfo(const ArenaUserDetailInfoPtr& info) override {
    CheckDetail(info);
    winner = info;
  }
  void UpdateEnemyUserInfo(const ArenaUserDetailInfoPtr& info) override {
    CheckDetail(info);
    enemy = info;
  }
  // The life token is left alone, so the lobby counts as alive across inputs. The two flags go
  // back to true here, and the scene choice turns them off afterwards.
  void Reset() {
    popUp.Clear();
    hasPopUp = hasRankingPanel = true;
    users.clear();
    countries.clear();
    isUpdateEnd = false;
    battleStarts = mechSaves = other = arenaInfoUpdates = userListUpdates = countryListUpdates = 0;
    winner.reset();
    enemy.reset();
  }

  RecordingPopUpSink popUp{SceneType::LobbyScene};
  bool hasPopUp = true, hasRankingPanel = true;
  std::vector<ArenaUserSimpleInfo> users, countries;
  bool isUpdateEnd = false;
  int battleStarts = 0, mechSaves = 0, other = 0, arenaInfoUpdates = 0, userListUpdates = 0, countryListUpdates = 0;
  ArenaUserDetailInfoPtr winner, enemy;

 private:
  std::shared_ptr<engine::LifeToken> m_life = std::make_shared<engine::LifeToken>();
};

class Battle : public IArenaBattleHandler {
 public:
  ~Battle() override { m_life->alive = false; }
  const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return m_life; }
  IPopUpSink* popUpManager() override { return &popUp; }
  std::vector<ArenaUserSimpleInfo>& battleRankingList() override { return ranking; }
  void ReloadBattleLevel(bool) override { ++reloads; }
  void ReloadRankingList() override {
    ++rankingReloads;
    CheckRows(ranking);
  }
  void ShowBattleResults(int rank) override { results.push_back(rank); }
  void Reset() {
    popUp.Clear();
    // One known row stands in the list beforehand, so that an untouched list can be told from one
    // that an answer emptied or replaced. The check after the run looks for exactly one row named
    // "kept".
    ranking = {ArenaUserSimpleInfo(1, 1, "kept", "kr")};
    reloads = rankingReloads = 0;
    results.clear();
  }

  RecordingPopUpSink popUp{SceneType::BattleScene};
  std::vector<ArenaUserSimpleInfo> ranking;
  int reloads = 0, rankingReloads = 0;
  std::vector<int> results;

 private:
  std::shared_ptr<engine::LifeToken> m_life = std::make_shared<engine::LifeToken>();
};

using fuzz_online::Action;

struct Answer {
  engine::HttpResponse::Status status = engine::HttpResponse::Status::Ok;
  long httpCode = 200;
  std::string body;
};

// What lasts from one input to the next. The responder reads answer and appends to asked, baseline
// is copied over the game data for each input, and sentinel is the opponent whose continued
// presence shows that the enemy list was not touched.
struct State {
  std::unique_ptr<engine::World> world;
  Lobby lobby;
  Battle battle;
  GameData baseline;
  Answer answer;
  std::vector<std::string> asked;  // actions requested, in order
  std::shared_ptr<ArenaUserDetailInfo> sentinel = std::make_shared<ArenaUserDetailInfo>();
};

// The state is never deleted, so the lobby and battle stay valid for the request manager, which is
// handed pointers to them.
State& S() {
  static State* s = new State;
  return *s;
}

WebRequestManager& Web() { return *WebRequestManager::instance(); }
GameData& Data() { return GameDataManager::instance().gameData; }

// Frames until every request has ended and nothing new was sent for a few frames.
void Settle() {
  int quiet = 0;
  for (int frame = 0; frame < 400; ++frame) {
    S().world->Step(1.f / 60.f);
    quiet = engine::HttpClient::Get().pendingCount() == 0 ? quiet + 1 : 0;
    if (quiet >= 4) return;
  }
  Fail("a request never ended");
}

// The envelope as the protocol defines it, read here on its own: a JSON object, nested at most
// 16 deep, whose "error" is a string or a whole number.
std::optional<Json> Envelope(const Answer& a) {
  // A transport error or a status outside 200 to 299 makes the body irrelevant, however well
  // formed it is.
  if (a.status != engine::HttpResponse::Status::Ok || a.httpCode < 200 || a.httpCode > 299) return std::nullopt;
  bool deep = false;
  // Once the depth passes 16 the flag stays set and the callback rejects everything that follows.
  // The flag is tested as well as the parse result, because a document with parts filtered out
  // could still look like a valid object.
  Json::parser_callback_t limit = [&deep](int depth, Json::parse_event_t, Json&) {
    if (depth > 16) deep = true;
    return !deep;
  };
  // The last argument turns parse exceptions off, so malformed text comes back as a discarded
  // value instead of throwing.
  Json j = Json::parse(a.body, limit, false);
  const Json* found = deep || j.is_discarded() ? nullptr : Member(j, "error");
  if (!found) return std::nullopt;
  const Json& e = *found;
  if (e.is_string() || e.is_number_integer()) return j;
  if (e.is_number_float()) {
    const double d = e.get<double>();
    // Floats count when they are finite and whole, so 2.0 is accepted and 2.5 is not. The bound
    // keeps the value well inside the range of long long for the cast in ErrorText.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return j;
  }
  return std::nullopt;
}

// Brings the accepted forms of the code to one text: "0", 0 and 0.0 all become 0, and so count as
// success. It needs an object that Envelope let through, since at() throws when the key is
// missing.
std::string ErrorText(const Json& j) {
  const Json& e = j.at("error");
  if (e.is_string()) return e.get<std::string>();
  if (e.is_number_integer()) return e.dump();
  return std::to_string(static_cast<long long>(e.get<double>()));
}

// A missing key or a value that is not an array counts as 0 rows, so an empty list taken from such
// an answer still matches.
size_t ArraySize(const Json& j, const char* key) {
  const Json* m = Member(j, key);
  return m && m->is_array() ? m->size() : 0;
}

std::string GoodSession() {
  return Json{{"error", "0"},           {"user_id", "7"},
              {"email", "p@example.com"}, {"display_name", "p"},
              {"id_token", "tok"},        {"id_token_expires_at", int64_t(4102444800)},
              {"refresh_token", "ref"}}
      .dump();
}

// Signed in with a live identity token, for the cloud actions; the session of the last input is
// kept when it is still whole (signing in writes the session file).
void SignedInFresh() {
  CloudAccountService* service = CloudAccountService::instance();
  S().answer = {engine::HttpResponse::Status::Ok, 200, GoodSession()};
  // Static so that the lambdas need no capture and a callback that runs after this function has
  // returned would still write to valid storage. It is cleared by hand on each call, because the
  // initial value is set once.
  static bool answered;
  answered = false;
  if (!service->HasSession()) {
    service->SignInWithEmail("p@example.com", "secret-pw", [](CloudAuthResult) { answered = true; });
  } else {
    service->GetIdToken([](CloudAuthResult, const std::string&) { answered = true; });
  }
  if (!answered) Settle();
  // The callback's result is ignored, so the session itself is checked too. Without one, the cloud
  // actions would be judged from a wrong starting point.
  if (!answered || !service->HasSession()) Fail("the set-up sign-in failed");
  Data().SaveCloudLoginInfo("p@example.com");
}

// What the answers may touch in the game data: cheap beside the whole record's text, which only
// the cloud load needs (it replaces the record).
std::string Fingerprint(Action action) {
  const GameData& d = Data();
  if (action == Action::gameDataGet) return RecordJson::GameDataToText(d);
  return d.GetNickName().value_or("<none>") + "|" + d.GetArenaID().value_or("<none>") + "|" +
         std::to_string(d.GetLastPoint()) + "|" + std::to_string(d.GetRanking()) + "|" + std::to_string(d.GetBanState()) +
         "|" + std::to_string(d.GetCoinValue()) + "|" + std::to_string(d.GetCurrentLevel()) + "|" +
         std::to_string(d.GetCloudLoginState()) + "|" + d.GetCloudAccessKey();
}

// Gives 0 when nothing was shown, which matches none of the text numbers the checks expect.
int LastText(const RecordingPopUpSink& sink) {
  const auto* c = sink.lastShown();
  return c ? c->textIndex : 0;
}

}  // namespace

// The order matters: the world must exist before the hook is added, and the tables and game data
// are loaded before the baseline is copied from them. The baseline's account id is the same
// "fuzzAccount" that the arena messages name.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitGameSide();
  engine::Time::Reset();
  S().world = std::make_unique<engine::World>();
  // Answers are delivered from inside World::Step, which is why Settle needs to do no more than
  // step frames.
  S().world->AddFrameHook(engine::FramePhase::BeforeUpdate, [] { engine::HttpClient::Get().Poll(); });
  if (!TemplateManager::instance().LoadTemplates()) Fail("the shipped tables do not load");
  GameDataManager::instance().LoadGameData();
  S().baseline = Data();
  S().baseline.SetArenaID("fuzzAccount");
  S().baseline.SetNickName("Me");
  S().baseline.SetLastPoint(400);
  S().sentinel->simpleInfo.userName = "kept";
  OnlineSettings settings;
  settings.serverInfoUrl = kBase;
  WebRequestManager::SetSettings(settings);
  // The answer is read from the shared state when the responder runs, not when the action is
  // chosen. S().answer must therefore stay unchanged until Settle has returned.
  engine::HttpClient::Get().SetResponder([](const std::string& url, const std::string&) {
    S().asked.push_back(url.size() > std::strlen(kBase) ? url.substr(std::strlen(kBase)) : url);
    engine::HttpResponse r;
    r.status = S().answer.status;
    r.httpCode = S().answer.httpCode;
    r.body = S().answer.body;
    return r;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two bytes choose the action, status and scene. An input of exactly two bytes is valid and
  // gives an empty body.
  if (size < 2) return 0;
  State& s = S();
  const auto action = static_cast<Action>(data[0] % static_cast<int>(Action::count));
  // Bits 0 to 2 pick the status and bits 3 to 4 the scene. For example 17 (binary 10001) gives
  // status 1 and scene 2, the battle. kHttpCodes needs an entry for each index from 0 to 7.
  const int statusPick = data[1] & 7;
  const int scenePick = (data[1] >> 3) & 3;
  Answer answer;
  answer.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  answer.httpCode = fuzz_online::kHttpCodes[statusPick];
  if (statusPick == fuzz_online::kStatusLost) answer.status = engine::HttpResponse::Status::TransportError;

  // A known starting point.
  Lobby& lobby = s.lobby;
  Battle& battle = s.battle;
  lobby.Reset();
  battle.Reset();
  WebRequestManager& web = Web();
  web.battle_server_addr = kBase;
  web.isServerConnet = true;
  web.isWaitMessage = false;
  web.serverTime = 0;
  // The whole record is copied back, so nothing an earlier answer changed carries over. This comes
  // before the sign-in set-up and the account change below, which both edit the copy.
  Data() = s.baseline;
  // Marker values: the sentinel pointer and the ranking total of -5 show afterwards whether an
  // answer wrote to either place.
  GameDataManager::instance().gameTempData.enemyList = {s.sentinel};
  GameDataManager::instance().gameTempData.ranking_all = -5;
  const bool cloud = action == Action::gameDataModify || action == Action::gameDataGet ||
                     action == Action::passwordReset || action == Action::tokenRefresh;
  if (cloud) SignedInFresh();
  if (action == Action::signIn || action == Action::createUser) {
    CloudAccountService::instance()->SignOut();
    Data().ClearCloudLoginInfo();
  }
  // With the identity token dropped and the session kept, the cloud save below has to obtain a new
  // token first, and that request gets the input's answer as well.
  if (action == Action::tokenRefresh) CloudAccountService::instance()->DiscardIdToken();
  // A player who creates an account has none yet.
  if (action == Action::accountCreate) Data().SetArenaID(std::nullopt);
  const std::optional<std::string> accountBefore = Data().GetArenaID();
  // Scenes: 0 lobby, 1 lobby without its ranking panel, 2 battle, 3 lobby without a pop-up stack.
  if (scenePick == 2) {
    web.SetArenaBattleScene(&battle);
  } else {
    // Both flags are set before the scene is handed over, so that the manager sees the right panel
    // and pop-up stack if it asks for them during the call.
    lobby.hasRankingPanel = scenePick != 1;
    lobby.hasPopUp = scenePick != 3;
    web.SetArenaLobbyScene(&lobby);
  }
  IPopUpSink* sink = web.uiPopUpManager.get();
  RecordingPopUpSink* rec = scenePick == 2 ? &battle.popUp : (scenePick == 3 ? nullptr : &lobby.popUp);
  if (sink != rec) Fail("the scene's pop-up stack is not the one in use");
  // One pop-up is open before the action starts. The server-info check counts on it, expecting
  // exactly one recorded call, and the arena failure check expects the stack to be back at one
  // layer.
  if (rec) rec->ShowPopUp({PopUpActionType::Btn1, 1, "open", 0, {}});

  // Installed after the set-up sign-in, which used its own answer. Clearing asked here keeps the
  // set-up's requests from counting as sent by the action.
  s.answer = answer;
  s.asked.clear();
  const std::string dataBefore = Fingerprint(action);
  // The expected outcome is worked out from the raw answer by this file's own parser, not by the
  // client code under test.
  const std::optional<Json> env = Envelope(answer);
  const std::string error = env ? ErrorText(*env) : std::string();
  const bool good = env && error == "0";

  switch (action) {
    case Action::serverInfo:
      // Starts without address or connection, so whatever is found in either afterwards came from
      // this answer.
      web.battle_server_addr.reset();
      web.isServerConnet = false;
      web.ConnectServer();
      break;
    case Action::gameDataModify: CloudAccountFlow::CloudSaveProcess(rec); break;
    case Action::gameDataGet: CloudAccountFlow::CloudLoadProcess(rec); break;
    case Action::myInfoGet: web.SendArenaServerMessage(ArenaTag::kMyInfoGet, ArenaMessages::MyInfoGet("fuzzAccount")); break;
    case Action::myInfoModify: web.SendArenaServerMessage(ArenaTag::kMyInfoModify, ArenaMessages::MyInfoModify(Data())); break;
    case Action::accountCreate: web.SendArenaServerMessage(ArenaTag::kAccountCreate, ArenaMessages::AccountCreate("Ace")); break;
    case Action::rankListFirst:
      web.SendArenaServerMessage(ArenaTag::kRankList, ArenaMessages::RankListFirst(), ArenaTag::kRankListFirst);
      break;
    case Action::rankListAll:
      web.SendArenaServerMessage(ArenaTag::kRankList, ArenaMessages::RankListAll(0), ArenaTag::kRankListAll);
      break;
    case Action::countryRankList:
      web.SendArenaServerMessage(ArenaTag::kCountryRankList, ArenaMessages::CountryRankList(), ArenaTag::kCountryRankListAll);
      break;
    case Action::playerInfoGet: web.SendArenaServerMessage(ArenaTag::kPlayerInfoGet, ArenaMessages::PlayerInfoGet("A")); break;
    case Action::winnerInfoGet:
      web.SendArenaServerMessage(ArenaTag::kPlayerInfoGet, ArenaMessages::PlayerInfoGet("A"), ArenaTag::kWinnerInfoGet);
      break;
    case Action::battleEnemyGet:
      web.SendArenaServerMessage(ArenaTag::kBattleEnemyGet, ArenaMessages::BattleEnemyGet("fuzzAccount", BattleType::ranking));
      break;
    case Action::battleEnemyReloadGet:
      web.SendArenaServerMessage(ArenaTag::kBattleEnemyGet, ArenaMessages::BattleEnemyReloadGet("fuzzAccount"),
                                 ArenaTag::kBattleEnemyReloadGet);
      break;
    case Action::rankListBattle:
      web.SendArenaServerMessage(ArenaTag::kRankList, ArenaMessages::RankListBattle(), ArenaTag::kRankListBattle);
      break;
    case Action::battleEndModify:
      web.SendArenaServerMessage(ArenaTag::kBattleEndModify, ArenaMessages::BattleEndModify("fuzzAccount", 400, 500));
      break;
    case Action::signIn:
    case Action::createUser: {
      CloudLoginForm form;
      form.email = "p@example.com";
      form.password = form.checkPassword = "secret-pw";
      if (action == Action::signIn) {
        CloudAccountFlow::EmailLoginProcess(rec, form);
      } else {
        CloudAccountFlow::CreateAccountProcess(rec, form);
      }
      break;
    }
    case Action::passwordReset: CloudAccountFlow::ResetAccount(rec); break;
    // The same routine as the cloud save. The difference lies in the set-up, which has discarded
    // the identity token.
    case Action::tokenRefresh: CloudAccountFlow::CloudSaveProcess(rec); break;
    case Action::count: break;
  }
  Settle();

  // Every routine has ended and given back what it held.
  if (web.isWaitMessage) Fail("the wait flag is still held after the answer");
  if (lobby.popUp.waitShown() || battle.popUp.waitShown()) Fail("the wait indicator is still shown");
  if (s.asked.empty()) Fail("the action sent nothing");

  const GameTempData& temp = GameDataManager::instance().gameTempData;
  // Compares by pointer, so a list that was emptied, or replaced by one equal-looking player,
  // counts as changed.
  const bool enemiesKept = temp.enemyList.size() == 1 && temp.enemyList[0] == s.sentinel;
  const std::string dataAfter = Fingerprint(action);
  const bool lobbyScene = scenePick != 2;
  // Scene 3 has no pop-up stack but keeps its ranking panel, so it belongs here beside scene 0.
  const bool panel = scenePick == 0 || scenePick == 3;
  const int shown = rec ? LastText(*rec) : 0;
  // Relies on the arena actions standing together in the enum. An arena action added outside this
  // range would miss the checks on failed requests below.
  const bool isArena = action >= Action::myInfoGet && action <= Action::battleEndModify;

  // Whatever else happened, a handler that got rows got all of them.
  if (!lobby.users.empty() && (!good || lobby.users.size() != ArraySize(*env, "rank_list"))) {
    Fail("user ranking rows were taken from an answer that does not hold exactly them");
  }
  if (!lobby.countries.empty() && (!good || lobby.countries.size() != ArraySize(*env, "rank_list"))) {
    Fail("country ranking rows were taken from an answer that does not hold exactly them");
  }
  if (!enemiesKept) {
    if (!good || temp.enemyList.size() != ArraySize(*env, "enemy_list")) Fail("opponents were taken from part of an answer");
    for (const auto& e : temp.enemyList) CheckDetail(e);
  }
  const bool battleRankingKept = battle.ranking.size() == 1 && battle.ranking[0].userName == "kept";
  if (!battleRankingKept && (!good || battle.ranking.size() != ArraySize(*env, "rank_list"))) {
    Fail("the battle's ranking was taken from part of an answer");
  }
  if ((lobby.winner || lobby.enemy) && !good) Fail("a player detail was taken from a failed answer");

  if (isArena) {
    if (!env) {
      // Lost or broken: the failure pop-up over a closed top layer; nothing acted on.
      if (rec && (shown != kTextNetworkFailure || rec->stack().size() != 1)) Fail("a failed arena request did not show 1040");
      if (dataAfter != dataBefore || !enemiesKept || lobby.battleStarts || lobby.other || battle.reloads ||
          !battle.results.empty() || lobby.userListUpdates || lobby.countryListUpdates) {
        Fail("a failed arena request acted on something");
      }
    } else if (shown == kTextNetworkFailure && s.asked.size() == 1) {
      Fail("a server answer was reported as a lost one");
    }
  }
  switch (action) {
    case Action::serverInfo:
      // A good answer may still be refused for its address; then the client must stay unconnected.
      // An address that is taken must equal the answered server_addr exactly.
      if (web.battle_server_addr) {
        if (!good || !OnlineSettings::IsHttpsBaseAddress(*web.battle_server_addr)) Fail("a server address was taken that is no https base address");
        const Json* addr = Member(*env, "server_addr");
        if (!addr || !addr->is_string() || addr->get<std::string>() != *web.battle_server_addr) {
          Fail("the server address taken is not the one answered");
        }
        if (!web.isServerConnet) Fail("an accepted server address leaves the client unconnected");
      } else if (web.isServerConnet) {
        Fail("connected without a server address");
      }
      if (rec && rec->calls().size() != 1) Fail("the server-info request showed something");
      break;
    case Action::gameDataModify:
    case Action::tokenRefresh:
      if (rec) {
        const bool sent = std::find(s.asked.begin(), s.asked.end(), ArenaTag::kGameDataModify) != s.asked.end();
        // The cases in order: the save was never sent, 1036; it was sent but the answer is no
        // envelope, 1040; the code is 0, 1021; any other code, 1036.
        const int expected = !sent ? 1036 : (!env ? kTextNetworkFailure : (good ? 1021 : 1036));
        if (action == Action::gameDataModify && shown != expected) Fail("the cloud save showed the wrong result");
        // When the token request fails, the save is not sent and the text shown is left unchecked.
        if (action == Action::tokenRefresh && sent && shown != expected) Fail("the cloud save after a refresh showed the wrong result");
      }
      if (dataAfter != dataBefore) Fail("a cloud save changed the game data");
      break;
    case Action::gameDataGet: {
      // A cloud copy equal to the current record leaves the fingerprint as it was, so the success
      // text 1022 also counts as a replacement. Without a pop-up stack the data alone decides.
      const bool replaced = dataAfter != dataBefore || (rec && shown == 1022);
      if (replaced) {
        if (!good) Fail("the game data was replaced from a failed answer");
        const auto again = RecordJson::GameDataFromText(dataAfter);
        if (!again || RecordJson::GameDataToText(*again) != dataAfter) Fail("the loaded cloud copy does not read back");
        std::string why;
        // The save file is read from disk and decoded, so a load that changed the record in memory
        // but did not write it is caught.
        const auto saved = engine::ReadFile(GameDataManager::instance().SaveFilePath());
        const auto onDisk = saved ? SaveFile::Decode(*saved, why) : std::nullopt;
        if (!onDisk || RecordJson::GameDataToText(*onDisk) != dataAfter) Fail("the loaded cloud copy was not saved as loaded");
      }
      if (rec && env && !replaced && shown != 1037) Fail("a refused cloud copy did not show 1037");
      break;
    }
    case Action::myInfoGet:
      if (dataAfter != dataBefore) {
        if (!env) Fail("my info was taken from a broken answer");
        // Code 2 is the one failure allowed to change the data, and it must clear both nickname
        // and account id. With code 0 a change needs a nickname in the answer, given as text or as
        // a number.
        if (error == "2") {
          if (Data().GetNickName() || Data().GetArenaID()) Fail("an unknown account was kept");
        } else if (error != "0") {
          Fail("a failure code of my info changed the game data");
        } else if (const Json* name = Member(*env, "nickname"); !name || (!name->is_string() && !name->is_number())) {
          Fail("my info took a nickname the answer does not hold");
        }
      }
      if (temp.ranking_all != -5 && !good) Fail("the ranking total was taken from a failed answer");
      break;
    case Action::accountCreate:
      if (Data().GetArenaID() != accountBefore) {
        if (!good || !lobbyScene || scenePick == 3) Fail("an account id was taken without a good answer in the lobby");
        // The dereference is valid because the account id was cleared before the run: differing
        // from accountBefore means that it now holds a value.
        if (Data().GetArenaID()->empty() || !IsUtf8(*Data().GetArenaID())) Fail("an empty or broken account id was taken");
        if (lobby.mechSaves != 1 || lobby.arenaInfoUpdates != 1) Fail("a new account did not send its mech");
      } else if (lobby.mechSaves || lobby.arenaInfoUpdates) {
        Fail("the mech was sent for an account not taken");
      }
      break;
    case Action::rankListFirst:
    case Action::rankListAll:
      if (!lobby.users.empty() && !(lobbyScene && panel)) Fail("ranking rows went to a lobby without its ranking panel");
      // At most one refresh, and rows never without one. A refresh with no rows passes when a good
      // answer holds an empty or missing rank_list.
      if (lobby.userListUpdates > 1 || (!lobby.users.empty() && lobby.userListUpdates != 1) ||
          (lobby.userListUpdates == 1 && !(good && lobby.users.size() == ArraySize(*env, "rank_list")))) {
        Fail("the ranking list was refreshed without its rows");
      }
      break;
    case Action::battleEnemyGet:
      // Both sides must agree: one battle start goes with a changed enemy list, and no start goes
      // with the sentinel still in place.
      if ((lobby.battleStarts == 1) != !enemiesKept || lobby.battleStarts > 1) {
        Fail("the battle started without its opponents, or opponents came without the battle");
      }
      break;
    case Action::battleEnemyReloadGet:
      if ((battle.reloads == 1) != !enemiesKept || battle.reloads > 1) {
        Fail("the battle reloaded without its opponents, or opponents came without the reload");
      }
      break;
    case Action::battleEndModify:
      if (!battle.results.empty()) {
        if (!good || scenePick != 2 || battle.results.size() != 1) Fail("battle results shown without a good answer");
        const Json* found = Member(*env, "ranking");
        if (!found) Fail("battle results shown without a rank in the answer");
        const Json& r = *found;
        // The rank may be answered as 12, "12" or 12.0, and each matches a shown 12. Text must
        // match the plain decimal form, so "012" does not.
        const bool number = r.is_number_integer() && r.get<int64_t>() == battle.results[0];
        const bool text = r.is_string() && r.get<std::string>() == std::to_string(battle.results[0]);
        const bool whole = r.is_number_float() && r.get<double>() == battle.results[0];
        if (!number && !text && !whole) Fail("the rank shown is not the rank answered");
      }
      break;
    case Action::signIn:
    case Action::createUser: {
      const bool in = CloudAccountFlow::IsSignedIn();
      // The flow's view and the service's session must agree whatever the answer was. A good code
      // that lacks what a session needs may still end signed out, and then the failure text is
      // expected.
      if (in != CloudAccountService::instance()->HasSession()) Fail("signed in without a session or the other way");
      if (in) {
        if (!good) Fail("signed in on a failed answer");
        // Loads the session from storage instead of asking the service, so a sign-in that was not
        // written, or was written without its refresh token, fails.
        const auto stored = CloudAccountSession::Load();
        if (!stored || stored->refreshToken.empty()) Fail("the session was not kept");
      } else if (rec && shown != (action == Action::signIn ? 1027 : 1032)) {
        Fail("a failed sign-in or sign-up did not show its failure");
      }
      break;
    }
    case Action::passwordReset:
      // A successful reset request signs the player out, so being signed out calls for a good
      // answer, and still being signed in calls for the failure text 1025.
      if (!CloudAccountFlow::IsSignedIn()) {
        if (!good) Fail("signed out on a failed reset request");
      } else if (rec && shown != 1025) {
        Fail("a failed reset request did not show 1025");
      }
      break;
    // My-info-modify, the country and battle rankings and the two player-detail requests have no
    // case of their own; the general checks above the switch cover them.
    default: break;
  }
  return 0;
}
