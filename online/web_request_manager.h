#pragma once
// The one client of the game server. At start-up it asks the fixed server-info address where the
// server lives; every later action is posted there. Each request is a timed routine that waits
// for its answer without blocking the frame; answers are handled on the main thread in the order
// they arrive, and act on the scene registered at that moment.
#include <cstdint>
#include <optional>
#include <string>

#include "core/component_singleton.h"
#include "engine/http_client.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "online/arena_scene_handlers.h"
#include "online/online_settings.h"
#include "online/pop_up_sink.h"
#include "online/server_answer.h"

// The certificate check attached to every request. Whatever its name says, it accepts a server
// only through standard TLS validation: a chain to the configured CA file (or the system's store
// without one), the validity period and the host name. There is no way to turn it off.
class AcceptAllCertificatesSignedWithASpecificKeyPublicKey {
 public:
  explicit AcceptAllCertificatesSignedWithASpecificKeyPublicKey(const OnlineSettings& settings);
  const engine::HttpOptions& options() const { return m_options; }

 private:
  engine::HttpOptions m_options;
};

class WebRequestManager : public ComponentSingleton<WebRequestManager> {
 public:
  // Packed game data longer than this is not uploaded.
  static constexpr size_t kMaxCloudGameDataBytes = 64999;

  // The settings every request uses; the program sets them before the first scene loads.
  static void SetSettings(OnlineSettings settings) { s_settings = std::move(settings); }
  static const OnlineSettings& settings() { return s_settings; }

  // The server-info request.
  void ConnectServer();
  // Refused silently while a request sent with the wait flag is under way; otherwise takes the
  // flag when `isWait`, keeps `manager` as the pop-up manager and sends.
  void SendServerMessage(IPopUpSink* manager, const std::string& tag, const std::string& json, bool isWait);
  // Sends without touching the wait flag or the pop-up manager.
  void SendServerMessage(const std::string& tag, const std::string& json);
  // A cloud action ("game_data_modify", "game_data_get"): SendServerMessage with the wait flag,
  // after the signed-in cloud account's identity token has been added to the body as "id_token".
  // False when refused by the wait flag.
  bool SendCloudServerMessage(IPopUpSink* manager, const std::string& tag, const std::string& json);
  engine::Routine HttpPostRequest(std::string tag, std::string json) {
    return PostRequest(std::move(tag), std::move(json), false);
  }

  // `checkTag` selects the answer's handling; empty means the same as `tag`.
  void SendArenaServerMessage(const std::string& tag, const std::string& json, const std::string& checkTag = {});
  engine::Routine HttpPostArenaRequest(std::string tag, std::string json, std::string checkTag);

  void SetArenaLobbyScene(IArenaLobbyHandler* scene);
  void SetArenaBattleScene(IArenaBattleHandler* scene);

  std::optional<std::string> battle_server_addr;
  // The last server-info request ended without an address (no answer, a broken or refused one);
  // cleared by the next ConnectServer.
  bool serverInfoFailed = false;
  int64_t serverTime = 0;  // the server's "datetime", seconds since 1970 (UTC)
  bool isServerConnet = false;
  engine::Ref<IArenaLobbyHandler> lobbyScene;
  engine::Ref<IArenaBattleHandler> battleScene;
  engine::Ref<IPopUpSink> uiPopUpManager;
  bool isWaitMessage = false;

 private:
  using Json = ServerAnswer::Json;

  // `holdsWait`: this request took the wait flag and gives it back when its answer arrives.
  engine::Routine PostRequest(std::string tag, std::string json, bool holdsWait);
  std::shared_ptr<engine::HttpRequest> Post(const std::string& base, const std::string& tag, const std::string& json);
  void ShowMessage(int textIndex);
  void HandleServerInfo(const Json& answer);
  void HandleGameDataModify(const Json& answer);
  void HandleGameDataGet(const Json& answer);

  void HandleArenaAnswer(const std::string& checkTag, const Json& answer);
  // Tells the scene waiting on a request that it brought nothing: the battle's report (no ranking)
  // or the lobby's opponents' request (no opponents); other check tags are ignored.
  void ReportBattleEndFailed(const std::string& checkTag, bool isPopUpShown);
  void HandleMyInfoGet(const Json& answer);
  void HandleAccountCreate(const Json& answer);
  void AppendUserRankRows(IArenaRankingHandler& panel, const std::vector<ArenaUserSimpleInfo>& rows);
  // The lobby's ranking panel when the lobby is current and has one.
  IArenaRankingHandler* RankingPanel() const;

  static inline OnlineSettings s_settings;
};
