/*
 * Posts JSON requests to the game server and turns the answers into game data changes, scene calls
 * and pop-ups. Plain and cloud requests run through PostRequest, arena requests through
 * HttpPostArenaRequest; both wait in a coroutine, parse the body and pick a handler by tag. Both
 * need battle_server_addr, which a server-info answer fills in; without it they ask for the
 * address again and give up on the request in hand. Handlers look up the current scene and pop-up
 * sink when the answer arrives, so an answer for a scene that has been replaced finds nothing to
 * act on. isWaitMessage allows one waiting request at a time and has to be given back on every way
 * out.
 */
#include "online/web_request_manager.h"

#include "data/game_data_manager.h"
#include "data/record_json.h"
#include "engine/log.h"
#include "engine/type_registry.h"
#include "online/arena_messages.h"
#include "online/cloud_account_service.h"

ENGINE_REGISTER_COMPONENT(WebRequestManager) {}

namespace {

// Texts of the pop-ups shown by the requests.
constexpr int kTextConfirm = 2;
constexpr int kTextNicknameRegistered = 1002;
constexpr int kTextNicknameTaken = 1003;
constexpr int kTextAccountTemporarilyLost = 1005;
constexpr int kTextCloudSaved = 1021;
constexpr int kTextCloudLoaded = 1022;
constexpr int kTextCloudSaveFailed = 1036;
constexpr int kTextCloudLoadFailed = 1037;
constexpr int kTextNetworkFailure = 1040;
constexpr int kTextBanned = 1047;
constexpr int kTextAccountUnknown = 1048;
constexpr int kTextResetData = 1049;
constexpr int kTextScoreReset = 1061;

// A user page this short is the last one.
constexpr int kLastPageRows = ArenaMessages::kRankPageCount - 1;

// The server's answer when the identity token does not prove the account.
constexpr const char* kErrorUnauthorised = "5";

// Meant for responses where succeeded() is false: a status of Ok then means the exchange itself
// completed, so the HTTP code is the useful detail. Otherwise the client's error text is used, or
// a fixed phrase when that is empty.
std::string TransportError(const engine::HttpResponse& r) {
  if (r.status == engine::HttpResponse::Status::Ok) return "HTTP status " + std::to_string(r.httpCode);
  return r.error.empty() ? std::string("no answer") : r.error;
}

GameData& Data() { return GameDataManager::instance().gameData; }

}  // namespace

AcceptAllCertificatesSignedWithASpecificKeyPublicKey::AcceptAllCertificatesSignedWithASpecificKeyPublicKey(
    const OnlineSettings& settings) {
  // Without a CA file of its own the request keeps the client's trust (the system's store).
  if (!settings.caFile.empty()) m_options.caFile = settings.caFile;
}

// ---- transport ----------------------------------------------------------------------------

std::shared_ptr<engine::HttpRequest> WebRequestManager::Post(const std::string& base, const std::string& tag,
                                                             const std::string& json) {
  const AcceptAllCertificatesSignedWithASpecificKeyPublicKey certificateHandler(s_settings);
  // The tag is joined straight onto the base, so the base must already end with whatever separates
  // the two. An empty body becomes an empty JSON object, so the text sent is still valid JSON.
  return engine::HttpClient::Get().PostJson(base + tag, json.empty() ? std::string("{}") : json,
                                            certificateHandler.options());
}

// Uses the sink registered at the time of the call, not the one present when the request was sent.
// Without a sink the message is dropped, not kept for later.
void WebRequestManager::ShowMessage(int textIndex) {
  IPopUpSink* popUp = uiPopUpManager.get();
  if (!popUp) return;
  PopUpMessage message;
  message.type = PopUpActionType::Btn1;
  message.textIndex = textIndex;
  message.text = PopUpText(textIndex);
  popUp->ShowPopUp(std::move(message));
}

void WebRequestManager::ConnectServer() {
  // Only the failure mark is cleared. An address learned earlier stays in battle_server_addr and
  // remains in use while the new answer is pending.
  serverInfoFailed = false;
  SendServerMessage(ArenaTag::kServerInfo, "{}");
}

void WebRequestManager::SendServerMessage(IPopUpSink* manager, const std::string& tag, const std::string& json,
                                          bool isWait) {
  if (isWaitMessage) return;
  // Taken before the routine starts, because PostRequest is what gives the flag back. Set
  // afterwards, it could stay on for good if the routine had already ended for lack of an address.
  if (isWait) isWaitMessage = true;
  uiPopUpManager = manager;
  // A routine that did not start will not reach its own release of the flag, so it is released
  // here, but only if this call took it.
  if (!StartRoutine(PostRequest(tag, json, isWait)) && isWait) isWaitMessage = false;
}

void WebRequestManager::SendServerMessage(const std::string& tag, const std::string& json) {
  StartRoutine(HttpPostRequest(tag, json));
}

// The wait flag is held over two steps, fetching the token and then the post, so a second cloud
// action is refused from the first moment. It comes back through one of three ways: a failed
// token, a routine that does not start, or PostRequest once its request is done.
bool WebRequestManager::SendCloudServerMessage(IPopUpSink* manager, const std::string& tag, const std::string& json) {
  if (isWaitMessage) return false;
  isWaitMessage = true;
  uiPopUpManager = manager;
  engine::Ref<WebRequestManager> self(this);
  // The callback may run after this call has returned, so the tag and body are captured as copies
  // and the manager through a Ref that is checked before use.
  CloudAccountService::instance()->GetIdToken([self, tag, json](CloudAuthResult result, const std::string& token) {
    WebRequestManager* me = self.get();
    if (!me) return;
    if (result != CloudAuthResult::success) {
      // No proof of the account: the action fails as the server would have refused it.
      me->isWaitMessage = false;
      me->ShowMessage(tag == ArenaTag::kGameDataGet ? kTextCloudLoadFailed : kTextCloudSaveFailed);
      return;
    }
    // Parsing without exceptions yields a discarded value for bad text, which is not an object and
    // is replaced by an empty one. The check also covers valid JSON such as an array, where adding
    // a member by name would throw.
    RecordJson::Json body = RecordJson::Json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!body.is_object()) body = RecordJson::Json::object();
    body["id_token"] = token;
    // Passing true hands over the flag taken at the start of the cloud action; PostRequest does
    // not test or take it itself.
    if (!me->StartRoutine(me->PostRequest(tag, RecordJson::ToText(body), true))) me->isWaitMessage = false;
  });
  return true;
}

// The strings are taken by value because the coroutine outlives the call that created it;
// references to the caller's strings could dangle after the first wait.
engine::Routine WebRequestManager::PostRequest(std::string tag, std::string json, bool holdsWait) {
  const bool isServerInfo = tag == ArenaTag::kServerInfo;
  // Server info goes to the configured address, since it is the request that finds the other one.
  // The base is a copy, so a server-info answer arriving meanwhile does not alter this request.
  const std::optional<std::string> base = isServerInfo ? std::optional(s_settings.serverInfoUrl) : battle_server_addr;
  if (!base) {
    // No server address yet: ask for it again; the player repeats the action.
    engine::LogWarning("[WebRequestManager::HttpPostRequest] {}: no server address yet", tag);
    if (holdsWait) isWaitMessage = false;
    ConnectServer();
    ShowMessage(kTextNetworkFailure);
    co_return;
  }
  std::shared_ptr<engine::HttpRequest> req = Post(*base, tag, json);
  // The raw pointer in the wait condition stays valid because req lives in the coroutine frame
  // until the routine ends.
  engine::HttpRequest* r = req.get();
  co_await engine::WaitUntil([r] { return r->isDone(); });
  // Released before the answer is examined, so the failure path below needs no release of its own
  // and a handler is free to start another waiting request.
  if (holdsWait) isWaitMessage = false;

  const engine::HttpResponse& res = r->response();
  std::optional<Json> answer;
  if (res.succeeded()) answer = ServerAnswer::Parse(res.body);
  if (!answer) {
    // A broken answer tells the player no more than a lost one.
    engine::LogWarning("[WebRequestManager::HttpPostRequest] {} failed: {}", tag,
                       res.succeeded() ? std::string("the answer is not a server answer") : TransportError(res));
    // A lost server-info answer shows no pop-up. It counts as a failure only when no address is
    // known: after one good answer, a later lost one leaves serverInfoFailed false.
    if (!isServerInfo) ShowMessage(kTextNetworkFailure);
    else serverInfoFailed = !battle_server_addr;
    co_return;
  }
  if (tag == ArenaTag::kServerInfo) {
    HandleServerInfo(*answer);
    // HandleServerInfo returns nothing, so the result is judged by whether an address exists. A
    // refused answer therefore marks a failure only if no earlier one was accepted.
    serverInfoFailed = !battle_server_addr;
  } else if (tag == ArenaTag::kGameDataModify) {
    HandleGameDataModify(*answer);
  } else if (tag == ArenaTag::kGameDataGet) {
    HandleGameDataGet(*answer);
  }
}

// Both the address and the time are checked before any member is written, so a half-good answer
// leaves the previous address, time and connected mark as they were.
void WebRequestManager::HandleServerInfo(const Json& answer) {
  if (ServerAnswer::ErrorCode(answer) != "0") return;
  const auto addr = ServerAnswer::TextMember(answer, "server_addr");
  const auto datetime = ServerAnswer::TextMember(answer, "datetime");
  const auto time = datetime ? ServerAnswer::ParseDatetime(*datetime) : std::nullopt;
  // This address receives every later request, identity tokens and saves included.
  if (!addr || !OnlineSettings::IsHttpsBaseAddress(*addr) || !time) {
    engine::LogWarning("[WebRequestManager::HandleServerInfo] refused: {}",
                       !addr || !OnlineSettings::IsHttpsBaseAddress(*addr) ? "server_addr is not an https base address"
                                                                           : "datetime is not yyyyMMddTHHmmss");
    return;
  }
  battle_server_addr = *addr;
  serverTime = *time;
  isServerConnet = true;
  engine::LogInfo("[WebRequestManager::HandleServerInfo] server {} (time {})", *addr, *datetime);
}

void WebRequestManager::HandleGameDataModify(const Json& answer) {
  const std::string error = ServerAnswer::ErrorCode(answer);
  // The refused token is discarded so that it is not kept for the next cloud action. The player
  // still gets the ordinary failure text for this one.
  if (error == kErrorUnauthorised) CloudAccountService::instance()->DiscardIdToken();
  ShowMessage(error == "0" ? kTextCloudSaved : kTextCloudSaveFailed);
}

void WebRequestManager::HandleGameDataGet(const Json& answer) {
  const std::string error = ServerAnswer::ErrorCode(answer);
  if (error == kErrorUnauthorised) CloudAccountService::instance()->DiscardIdToken();
  // Stays empty on an error code, a missing member or a record that does not unpack, so all three
  // end in the same failure message with the current game data untouched.
  std::optional<GameData> loaded;
  if (error == "0") {
    if (const auto packed = ServerAnswer::TextMember(answer, "game_data")) loaded = RecordJson::UnpackGameData(*packed);
    if (!loaded) engine::LogWarning("[WebRequestManager::HandleGameDataGet] the cloud copy is not a game record");
  }
  if (!loaded) {
    ShowMessage(kTextCloudLoadFailed);
    return;
  }
  // The whole record is replaced in one move, after unpacking has succeeded, and the save that
  // follows writes the loaded data.
  Data() = std::move(*loaded);
  GameDataManager::instance().SaveGameData();
  ShowMessage(kTextCloudLoaded);
}

// ---- arena --------------------------------------------------------------------------------

void WebRequestManager::SetArenaLobbyScene(IArenaLobbyHandler* scene) {
  // Clearing the battle scene means late battle answers find no receiver. A null scene clears the
  // pop-up sink too, after which messages are dropped.
  lobbyScene = scene;
  battleScene = nullptr;
  uiPopUpManager = scene ? scene->popUpManager() : nullptr;
}

void WebRequestManager::SetArenaBattleScene(IArenaBattleHandler* scene) {
  lobbyScene = nullptr;
  battleScene = scene;
  uiPopUpManager = scene ? scene->popUpManager() : nullptr;
}

void WebRequestManager::SendArenaServerMessage(const std::string& tag, const std::string& json,
                                               const std::string& checkTag) {
  StartRoutine(HttpPostArenaRequest(tag, json, checkTag));
}

engine::Routine WebRequestManager::HttpPostArenaRequest(std::string tag, std::string json, std::string checkTag) {
  // The tag chooses the server action and checkTag the handling, so one action can serve several
  // screens. From here on only checkTag decides who is told of the result.
  if (checkTag.empty()) checkTag = tag;
  if (!battle_server_addr) {
    engine::LogInfo("[WebRequestManager::HttpPostArenaRequest] {} dropped: no server address yet", tag);
    ConnectServer();
    // The request is not queued for when the address arrives. A scene waiting for opponents or a
    // battle result is told at once, with false because no pop-up was shown.
    ReportBattleEndFailed(checkTag, false);
    co_return;
  }
  std::shared_ptr<engine::HttpRequest> req = Post(*battle_server_addr, tag, json);
  engine::HttpRequest* r = req.get();
  if (IPopUpSink* popUp = uiPopUpManager.get()) popUp->ShowWaitPop(true);
  co_await engine::WaitUntil([r] { return r->isDone(); });
  // The sink is looked up again because the scene may have changed or gone during the wait; a
  // pointer kept from before it could dangle.
  if (IPopUpSink* popUp = uiPopUpManager.get()) popUp->ShowWaitPop(false);

  const engine::HttpResponse& res = r->response();
  std::optional<Json> answer;
  if (res.succeeded()) answer = ServerAnswer::Parse(res.body);
  if (!answer) {
    engine::LogWarning("[WebRequestManager::HttpPostArenaRequest] {} failed: {}", tag,
                       res.succeeded() ? std::string("the answer is not a server answer") : TransportError(res));
    IPopUpSink* popUp = uiPopUpManager.get();
    if (popUp) {
      popUp->ClosePopUpEvent();
      ShowMessage(kTextNetworkFailure);
    }
    // The second argument tells the scene whether the player has already seen the network message,
    // which depends on there having been a sink to show it.
    ReportBattleEndFailed(checkTag, popUp != nullptr);
    co_return;
  }
  HandleArenaAnswer(checkTag, *answer);
}

void WebRequestManager::ReportBattleEndFailed(const std::string& checkTag, bool isPopUpShown) {
  if (checkTag == ArenaTag::kBattleEnemyGet) {
    if (IArenaLobbyHandler* lobby = lobbyScene.get()) lobby->OnBattleEnemyGetFailed(isPopUpShown);
    return;
  }
  if (checkTag != ArenaTag::kBattleEndModify) return;
  if (IArenaBattleHandler* battle = battleScene.get()) battle->OnBattleEndReportFailed(isPopUpShown);
}

IArenaRankingHandler* WebRequestManager::RankingPanel() const {
  IArenaLobbyHandler* lobby = lobbyScene.get();
  return lobby ? lobby->rankingPanel() : nullptr;
}

void WebRequestManager::AppendUserRankRows(IArenaRankingHandler& panel, const std::vector<ArenaUserSimpleInfo>& rows) {
  auto& list = panel.rankList();
  list.insert(list.end(), rows.begin(), rows.end());
  panel.UpdateUserRankList();
  // A full page has kRankPageCount rows, one more than the limit, and leaves the list open. If the
  // ranking ends exactly on a full page, the next request brings zero rows, and that empty page
  // closes it.
  if (static_cast<int>(rows.size()) <= kLastPageRows) panel.SetUpdateEnd(true);
}

void WebRequestManager::HandleArenaAnswer(const std::string& checkTag, const Json& answer) {
  // These act on the game data or their own failure codes; the rest only on success.
  if (checkTag == ArenaTag::kMyInfoGet) return HandleMyInfoGet(answer);
  if (checkTag == ArenaTag::kAccountCreate) return HandleAccountCreate(answer);
  // On an error code only the two check tags known to ReportBattleEndFailed reach a scene; for the
  // others the answer is dropped without a message.
  if (ServerAnswer::ErrorCode(answer) != "0") return ReportBattleEndFailed(checkTag, false);

  if (checkTag == ArenaTag::kRankListFirst || checkTag == ArenaTag::kRankListAll) {
    IArenaRankingHandler* panel = RankingPanel();
    if (!panel) return;
    const auto rows = ServerAnswer::UserRankRows(answer);
    if (!rows) return;
    // The end mark is reset before the rows are added, because a short first page sets it again.
    // In the other order that mark would be lost.
    if (checkTag == ArenaTag::kRankListFirst) panel->SetUpdateEnd(false);
    AppendUserRankRows(*panel, *rows);
    if (checkTag == ArenaTag::kRankListFirst) {
      // The country ranking is chained to the first user page, so it is requested only after those
      // rows were read and added. Its own check tag leads the answer to the country branch below.
      SendArenaServerMessage(ArenaTag::kCountryRankList, ArenaMessages::CountryRankList(),
                             ArenaTag::kCountryRankListAll);
    }
  } else if (checkTag == ArenaTag::kCountryRankListAll) {
    IArenaRankingHandler* panel = RankingPanel();
    if (!panel) return;
    const auto rows = ServerAnswer::CountryRankRows(answer);
    if (!rows) return;
    auto& list = panel->countryRankList();
    list.insert(list.end(), rows->begin(), rows->end());
    panel->UpdateCountryRankList();
  } else if (checkTag == ArenaTag::kPlayerInfoGet || checkTag == ArenaTag::kWinnerInfoGet) {
    IArenaRankingHandler* panel = RankingPanel();
    if (!panel) return;
    const auto info = ServerAnswer::PlayerDetail(answer);
    if (!info) return;
    if (checkTag == ArenaTag::kPlayerInfoGet) {
      panel->UpdateEnemyUserInfo(*info);
    } else {
      panel->UpdateWinnerUserInfo(*info);
    }
  } else if (checkTag == ArenaTag::kBattleEnemyGet) {
    IArenaLobbyHandler* lobby = lobbyScene.get();
    if (!lobby) return;
    auto rows = ServerAnswer::EnemyRows(answer);
    // One row that cannot be read makes the whole list none. The lobby is waiting to start a
    // battle, so it is told, and false says no pop-up has appeared.
    if (!rows) return lobby->OnBattleEnemyGetFailed(false);
    // Stored first, since BattleStart is given no rows and the new opponents must be in place when
    // it runs.
    GameDataManager::instance().gameTempData.enemyList = std::move(*rows);
    lobby->BattleStart();
  } else if (checkTag == ArenaTag::kBattleEnemyReloadGet) {
    IArenaBattleHandler* battle = battleScene.get();
    if (!battle) return;
    auto rows = ServerAnswer::EnemyRows(answer);
    // Unlike the lobby's request, a broken reload is ignored: the running battle keeps its present
    // opponents.
    if (!rows) return;
    GameDataManager::instance().gameTempData.enemyList = std::move(*rows);
    battle->ReloadBattleLevel(true);
  } else if (checkTag == ArenaTag::kRankListBattle) {
    IArenaBattleHandler* battle = battleScene.get();
    if (!battle) return;
    const auto rows = ServerAnswer::UserRankRows(answer);
    if (!rows) return;
    // Replaces the list, where the lobby's ranking panel appends page after page.
    battle->battleRankingList() = *rows;
    battle->ReloadRankingList();
  } else if (checkTag == ArenaTag::kBattleEndModify) {
    IArenaBattleHandler* battle = battleScene.get();
    if (!battle) return;
    const auto ranking = ServerAnswer::IntMember(answer, "ranking");
    // A success code without a readable ranking leaves nothing to show, so it is reported like a
    // failed request.
    if (!ranking) return ReportBattleEndFailed(checkTag, false);
    battle->ShowBattleResults(*ranking);
  }
}

void WebRequestManager::HandleMyInfoGet(const Json& answer) {
  std::string error = ServerAnswer::ErrorCode(answer);
  IArenaLobbyHandler* lobby = lobbyScene.get();
  IPopUpSink* popUp = lobby ? lobby->popUpManager() : nullptr;
  // The pop-up buttons may be pressed after the lobby is gone, so the callbacks hold this Ref and
  // check it instead of keeping the raw pointer.
  engine::Ref<IArenaLobbyHandler> lobbyRef(lobby);

  if (error == "0") {
    const auto nickname = ServerAnswer::TextMember(answer, "nickname");
    const auto point = ServerAnswer::IntMember(answer, "point");
    const auto ranking = ServerAnswer::IntMember(answer, "ranking");
    const auto rankTotal = ServerAnswer::IntMember(answer, "rank_total");
    const auto isBan = ServerAnswer::IntMember(answer, "is_ban");
    // All five members must be readable before any is stored, so the nickname, points and ranking
    // in the game data come from the same answer.
    if (nickname && point && ranking && rankTotal && isBan) {
      GameData& data = Data();
      data.SetNickName(*nickname);
      // Read before SetLastPoint overwrites it; afterwards the reset test would compare the new
      // value with itself and could not succeed. A stored 350 and an answer of 0 announce a score
      // reset, while a stored 1 and an answer of 0 do not.
      const int previousPoint = data.GetLastPoint();
      data.SetLastPoint(*point);
      data.SetRanking(*ranking);
      GameDataManager::instance().gameTempData.ranking_all = *rankTotal;
      if (*isBan != 0) {
        data.SetBanState(true);
        if (popUp) {
          PopUpMessage message;
          message.type = PopUpActionType::Btn2;
          message.textIndex = kTextBanned;
          message.text = PopUpText(kTextBanned);
          message.okLabelIndex = kTextResetData;
          message.onOk = [lobbyRef] {
            if (IArenaLobbyHandler* l = lobbyRef.get()) l->RequestResetGameData();
          };
          popUp->ShowPopUp(std::move(message));
        }
      } else if (popUp && previousPoint >= 2 && *point <= 1) {
        PopUpMessage message;
        message.type = PopUpActionType::Btn2;
        message.textIndex = kTextScoreReset;
        message.text = PopUpText(kTextScoreReset);
        popUp->ShowPopUp(std::move(message));
      }
      return;
    }
    // An answer without its members is the server failing to find the account this time.
    engine::LogWarning("[WebRequestManager::HandleMyInfoGet] the answer lacks its members");
    // Dropping the success code sends this case down the temporary-loss path, so the stored
    // nickname and arena ID are kept.
    error = "";
  }
  int textIndex = kTextAccountTemporarilyLost;
  // Only this code makes the game forget its arena identity; any other failure may pass and keeps
  // it. The clearing comes before the pop-up check, so it happens even when the lobby has gone.
  if (error == "2") {
    Data().SetNickName(std::nullopt);
    Data().SetArenaID(std::nullopt);
    textIndex = kTextAccountUnknown;
  }
  if (!popUp) return;
  PopUpMessage message;
  message.type = PopUpActionType::Btn1;
  message.textIndex = textIndex;
  message.text = PopUpText(textIndex);
  message.onOk = [lobbyRef] {
    if (IArenaLobbyHandler* l = lobbyRef.get()) l->ResetAndGoToTitle(false);
  };
  popUp->ShowPopUp(std::move(message));
}

void WebRequestManager::HandleAccountCreate(const Json& answer) {
  IArenaLobbyHandler* lobby = lobbyScene.get();
  IPopUpSink* popUp = lobby ? lobby->popUpManager() : nullptr;
  if (!popUp) return;
  const std::string error = ServerAnswer::ErrorCode(answer);
  if (error == "100") {
    engine::Ref<IArenaLobbyHandler> lobbyRef(lobby);
    PopUpMessage message;
    message.type = PopUpActionType::Btn1;
    message.textIndex = kTextNicknameTaken;
    message.text = PopUpText(kTextNicknameTaken);
    // Confirming leads back to the nickname request, so the player can try another name. Nothing
    // has been stored at this point.
    message.onOk = [lobbyRef] {
      if (IArenaLobbyHandler* l = lobbyRef.get()) l->RequestUserNickname();
    };
    popUp->ShowPopUp(std::move(message));
    return;
  }
  if (error != "0") return;
  const auto account = ServerAnswer::TextMember(answer, "account");
  const auto nickname = ServerAnswer::TextMember(answer, "nickname");
  // Empty texts are refused along with missing ones, so an empty account ID cannot be stored as if
  // it were a real one.
  if (!account || account->empty() || !nickname || nickname->empty()) {
    engine::LogWarning("[WebRequestManager::HandleAccountCreate] the answer lacks the account or the nickname");
    return;
  }
  GameData& data = Data();
  data.SetArenaID(*account);
  data.SetNickName(*nickname);
  // The server keeps the account whatever happens here; a failed save keeps it in memory for the
  // next save and tells the player.
  GameDataManager::instance().SaveGameData(GameDataManager::kTextAccountNotSaved);
  // These calls come after the ID and nickname are set, because neither is passed to the lobby.
  lobby->UpdateMyArenaInfo();
  lobby->SendMyMechInfoSave();
  popUp->ShowNotice(kTextNicknameRegistered, PopUpText(kTextNicknameRegistered, *nickname), PopUpText(kTextConfirm));
}
