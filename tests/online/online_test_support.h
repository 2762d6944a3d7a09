// Shared set-up of the client tests: a fresh world, game data and data folder per test; the real
// server in-process on loopback HTTPS; a scripted server for answers a real one never gives; and
// stand-ins for the lobby, its ranking panel and the battle scene.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/http_client.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "online/arena_messages.h"
#include "online/arena_scene_handlers.h"
#include "online/cloud_account_service.h"
#include "online/pop_up_sink.h"
#include "online/web_request_manager.h"
#include "server/account_service.h"
#include "server/arena_service.h"
#include "server/http_front.h"
#include "server/mail_outbox.h"
#include "server/server_log.h"
#include "server/storage.h"
#include "server/validation.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

namespace online_test {

using namespace std::chrono_literals;

// Two unrelated local CAs made with the project's own script: the server's, and one it does not use.
inline const std::string& CertDir(int which) {
  static testsupport::TempDir dir;
  static const std::string paths[2] = {
      [] {
        const std::string out = dir / "tls";
        const std::string cmd =
            "bash '" + std::string(STEELRANK_TEST_DIR) + "/../tools/make-local-cert.sh' '" + out + "' > /dev/null";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "make-local-cert.sh failed";
        return out;
      }(),
      [] {
        const std::string out = dir / "other-tls";
        const std::string cmd =
            "bash '" + std::string(STEELRANK_TEST_DIR) + "/../tools/make-local-cert.sh' '" + out + "' > /dev/null";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "make-local-cert.sh failed";
        return out;
      }()};
  return paths[which];
}
inline std::string ServerCa() { return CertDir(0) + "/ca.crt"; }
inline std::string OtherCa() { return CertDir(1) + "/ca.crt"; }

// The real server over SQLite in a folder of its own, on an ephemeral loopback port.
class ArenaServer {
 public:
  ArenaServer() {
    settings.data_dir = dir.path().string();
    settings.sqlite_path = dir / "arena.sqlite";
    settings.mail_outbox_dir = dir / "outbox";
    settings.tls_cert_file = CertDir(0) + "/server.crt";
    settings.tls_key_file = CertDir(0) + "/server.key";
    settings.public_base_url = "https://localhost:8443/";
    settings.password_hash_iterations = 1000;  // the scheme is the server's test; here only the flow
    settings.rate_create_burst = 1000;
    settings.rate_sign_in_burst = 1000;
    settings.rate_reset_burst = 1000;
    // One request per connection: the client's idle connections would hold Stop() for the
    // keep-alive time.
    settings.keep_alive_max_count = 1;
    settings.rank_refresh_ms = 0;  // players written straight into storage rank at once
    server::SetLogLevel(server::LogLevel::error);
    std::string error;
    storage = server::OpenSqliteStorage(settings.sqlite_path, &error);
    if (!storage || !storage->Migrate(&error)) {
      ADD_FAILURE() << error;
      return;
    }
    if (auto table = server::ItemTable::Load(settings.item_table_file, &error)) items = std::move(*table);
    else ADD_FAILURE() << error;
    const server::ServiceContext ctx{&settings, storage.get(), &limiter,
                                     [this] { return server::SystemClock()() + clockOffsetUs.load(); }, &items};
    outbox = std::make_unique<server::MailOutbox>(settings.mail_outbox_dir);
    arena = std::make_unique<server::ArenaService>(ctx);
    accounts = std::make_unique<server::AccountService>(ctx, std::string(40, 's'), outbox.get());
    front = std::make_unique<server::HttpFront>(settings, arena.get(), accounts.get(), storage.get());
    if (!front->Start(&error, true)) {
      ADD_FAILURE() << error;
      return;
    }
    // The front and the services read the settings by reference: answer the real port.
    settings.public_base_url = base();
  }
  ~ArenaServer() {
    if (front) front->Stop();
  }
  std::string base() const { return "https://localhost:" + std::to_string(front->https_port()) + "/"; }

  // A player straight into storage, with a mech the client can unpack.
  void AddPlayer(const std::string& nickname, int64_t point, const std::string& country, const std::string& snapshot) {
    server::NewPlayer p;
    p.nickname = nickname;
    p.nickname_key = server::NicknameKey(nickname);
    p.account_hash = "hash-" + nickname;
    p.country = country;
    p.point = point;
    p.snapshot = snapshot;
    p.now_us = ++m_reach;
    if (storage->CreatePlayer(p, nullptr) != server::StoreStatus::ok) ADD_FAILURE() << "cannot add " << nickname;
  }

  testsupport::TempDir dir;
  server::Settings settings;
  std::atomic<int64_t> clockOffsetUs{0};
  server::ItemTable items = server::ItemTable::FromIds({});
  server::RateLimiter limiter;
  std::unique_ptr<server::Storage> storage;
  std::unique_ptr<server::MailOutbox> outbox;
  std::unique_ptr<server::ArenaService> arena;
  std::unique_ptr<server::AccountService> accounts;
  std::unique_ptr<server::HttpFront> front;

 private:
  int64_t m_reach = 0;
};

// A server that answers each action with whatever the test scripted, and keeps what it was sent.
class ScriptedServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };
  struct Received {
    std::string action;
    std::string body;
  };

  explicit ScriptedServer(int certDir = 0)
      : m_server((CertDir(certDir) + "/server.crt").c_str(), (CertDir(certDir) + "/server.key").c_str()) {
    m_server.set_tcp_nodelay(true);
    m_server.set_keep_alive_max_count(1);
    m_server.set_payload_max_length(64u << 20);
    m_server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string action = req.path.substr(1);
      Reply reply;
      {
        std::unique_lock lock(m_mutex);
        m_received.push_back({action, req.body});
        // A held action answers only once released (or the server stops): a server too slow.
        m_cv.wait(lock, [&] { return m_stopping || !m_held.count(action); });
        const auto it = m_replies.find(action);
        if (it != m_replies.end()) {
          reply = it->second;
        } else if (action == "zorvane_https_server_info_get") {
          reply.body = R"({"error":"0","server_addr":")" + base() + R"(","server_status":"open","datetime":"20240131T235959"})";
        } else {
          reply = {404, R"({"error":"404"})"};
        }
      }
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~ScriptedServer() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_cv.notify_all();
    m_server.stop();
    m_thread.join();
  }
  std::string base() const { return "https://localhost:" + std::to_string(m_port) + "/"; }
  void Answer(const std::string& action, std::string body, int status = 200) {
    std::lock_guard lock(m_mutex);
    m_replies[action] = {status, std::move(body)};
  }
  // Requests of `action` wait for Release before they are answered.
  void Hold(const std::string& action) {
    std::lock_guard lock(m_mutex);
    m_held.insert(action);
  }
  void Release(const std::string& action) {
    {
      std::lock_guard lock(m_mutex);
      m_held.erase(action);
    }
    m_cv.notify_all();
  }
  std::vector<Received> received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  std::vector<Received> received(const std::string& action) {
    std::vector<Received> out;
    for (auto& r : received())
      if (r.action == action) out.push_back(r);
    return out;
  }

 private:
  httplib::SSLServer m_server;
  int m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::set<std::string> m_held;
  bool m_stopping = false;
  std::map<std::string, Reply> m_replies;
  std::vector<Received> m_received;
};

// The lobby with its pop-up manager and ranking panel, recording what the answers call. Like the
// real ranking panel it asks for the rank-1 player after every page.
class FakeLobby : public IArenaLobbyHandler, public IArenaRankingHandler {
 public:
  ~FakeLobby() override { m_life->alive = false; }
  const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return m_life; }
  IPopUpSink* popUpManager() override { return hasPopUp ? &popUp : nullptr; }
  IArenaRankingHandler* rankingPanel() override { return hasRankingPanel ? this : nullptr; }
  void BattleStart() override { calls.push_back("BattleStart"); }
  void SendMyMechInfoSave() override {
    calls.push_back("SendMyMechInfoSave");
    const GameData& data = GameDataManager::instance().gameData;
    if (data.GetArenaID()) {
      WebRequestManager::instance()->SendArenaServerMessage("my_info_modify", ArenaMessages::MyInfoModify(data));
    }
  }
  void RequestUserNickname() override { calls.push_back("RequestUserNickname"); }
  void RequestResetGameData() override { calls.push_back("RequestResetGameData"); }
  void ResetAndGoToTitle(bool isReset) override { calls.push_back(isReset ? "ResetAndGoToTitle(true)" : "ResetAndGoToTitle(false)"); }
  void UpdateMyArenaInfo() override { calls.push_back("UpdateMyArenaInfo"); }

  std::vector<ArenaUserSimpleInfo>& rankList() override { return users; }
  std::vector<ArenaUserSimpleInfo>& countryRankList() override { return countries; }
  void SetUpdateEnd(bool end) override { isUpdateEnd = end; }
  void UpdateUserRankList() override {
    ++userListUpdates;
    if (!users.empty()) {
      WebRequestManager::instance()->SendArenaServerMessage("player_info_get", ArenaMessages::PlayerInfoGet(users[0].userName),
                                                            "winner_info_get");
    }
  }
  void UpdateCountryRankList() override { ++countryListUpdates; }
  void UpdateWinnerUserInfo(const ArenaUserDetailInfoPtr& info) override { winner = info; }
  void UpdateEnemyUserInfo(const ArenaUserDetailInfoPtr& info) override { enemy = info; }

  bool Called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }

  RecordingPopUpSink popUp{SceneType::LobbyScene};
  bool hasPopUp = true;
  bool hasRankingPanel = true;
  std::vector<std::string> calls;
  std::vector<ArenaUserSimpleInfo> users, countries;
  bool isUpdateEnd = false;
  int userListUpdates = 0, countryListUpdates = 0;
  ArenaUserDetailInfoPtr winner, enemy;

 private:
  std::shared_ptr<engine::LifeToken> m_life = std::make_shared<engine::LifeToken>();
};

class FakeBattle : public IArenaBattleHandler {
 public:
  ~FakeBattle() override { m_life->alive = false; }
  const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return m_life; }
  IPopUpSink* popUpManager() override { return &popUp; }
  std::vector<ArenaUserSimpleInfo>& battleRankingList() override { return ranking; }
  void ReloadBattleLevel(bool isReloadBGShow) override { reloads.push_back(isReloadBGShow); }
  void ReloadRankingList() override { ++rankingReloads; }
  void ShowBattleResults(int rank) override { results.push_back(rank); }
  void OnBattleEndReportFailed(bool isPopUpShown) override { reportFailures.push_back(isPopUpShown); }

  RecordingPopUpSink popUp{SceneType::BattleScene};
  std::vector<ArenaUserSimpleInfo> ranking;
  std::vector<bool> reloads;
  int rankingReloads = 0;
  std::vector<int> results;
  std::vector<bool> reportFailures;  // whether the failure pop-up was already shown

 private:
  std::shared_ptr<engine::LifeToken> m_life = std::make_shared<engine::LifeToken>();
};

// A loopback port that refuses connections.
inline int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

inline engine::FakePlatform& Fake() { return static_cast<engine::FakePlatform&>(engine::Platform::Get()); }

// A fresh world with the HTTP client polled every frame, the real tables, a new player in a data
// folder of its own, and the log kept.
class OnlineTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    m_oldPlatform = Fake();
    Fake().dataPath = m_data.path().string();
    Fake().country = "KR";
    m_oldSink = engine::SetLogSink([this](engine::LogLevel, std::string_view text) {
      std::lock_guard lock(m_logMutex);
      m_log.append(text).append("\n");
    });
    GameDataManager::ResetInstance();
    TemplateManager::ResetInstance();
    ASSERT_TRUE(TemplateManager::instance().LoadTemplates()) << TemplateManager::instance().lastError();
    TemplateManager::instance().SetLocalIndex(static_cast<int>(LocalIndex::en));
    GameDataManager::instance().LoadGameData();
    world->AddFrameHook(engine::FramePhase::BeforeUpdate, [] { engine::HttpClient::Get().Poll(); });
  }
  void TearDown() override {
    world.reset();  // the managers and their routines go with the world
    engine::SetLogSink(m_oldSink);
    GameDataManager::ResetInstance();
    TemplateManager::ResetInstance();
    Fake() = m_oldPlatform;
    WorldTest::TearDown();
  }

  // A new run of the program on the same device: new world and managers, the save and the
  // session file as they are.
  void Restart() {
    world.reset();
    world = std::make_unique<engine::World>();
    world->AddFrameHook(engine::FramePhase::BeforeUpdate, [] { engine::HttpClient::Get().Poll(); });
    GameDataManager::ResetInstance();
    GameDataManager::instance().LoadGameData();
  }
  // The same player on another device: an empty data folder.
  void NewDevice() {
    m_otherDevices.push_back(std::make_unique<testsupport::TempDir>());
    Fake().dataPath = m_otherDevices.back()->path().string();
    Restart();
  }

  static void UseServer(const std::string& base, const std::string& caFile = ServerCa()) {
    OnlineSettings s;
    s.serverInfoUrl = base;
    s.caFile = caFile;
    WebRequestManager::SetSettings(s);
  }
  WebRequestManager& web() { return *WebRequestManager::instance(); }
  GameData& data() { return GameDataManager::instance().gameData; }
  GameTempData& temp() { return GameDataManager::instance().gameTempData; }

  // Frames until no request of ours is in flight any more (and a few after, for follow-ups).
  void Settle() {
    for (int quiet = 0; quiet < 3;) {
      ASSERT_TRUE(StepUntil([] { return engine::HttpClient::Get().pendingCount() == 0; }));
      Step();
      quiet = engine::HttpClient::Get().pendingCount() == 0 ? quiet + 1 : 0;
    }
  }
  void Connect() {
    web().ConnectServer();
    ASSERT_TRUE(StepUntil([this] { return web().isServerConnet; })) << log();
  }
  std::string log() {
    std::lock_guard lock(m_logMutex);
    return m_log;
  }
  std::filesystem::path dataDir() const { return Fake().dataPath; }

 private:
  testsupport::TempDir m_data;
  std::vector<std::unique_ptr<testsupport::TempDir>> m_otherDevices;
  engine::FakePlatform m_oldPlatform;
  engine::LogSink m_oldSink;
  std::mutex m_logMutex;
  std::string m_log;
};

}  // namespace online_test
