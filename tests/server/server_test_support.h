// Shared fixtures of the server tests: temporary folders, a local certificate, a real server
// on loopback HTTPS and a small client for it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "server/account_service.h"
#include "server/arena_service.h"
#include "server/http_front.h"
#include "server/server_log.h"
#include "server/storage.h"

namespace server_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "steelrank-server-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

 private:
  std::string path_;
};

// Made once per test program with the project's own script, so the script is tested too.
inline const std::string& CertDir() {
  static TempDir dir;  // removed when the test program ends
  static const std::string path = [] {
    const std::string out = dir.File("tls");
    const std::string script = std::string(STEELRANK_TEST_DIR) + "/../tools/make-local-cert.sh";
    const std::string cmd = "bash '" + script + "' '" + out + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "make-local-cert.sh failed";
    return out;
  }();
  return path;
}

// The clock the services read; tests move it to expire tokens.
struct TestClock {
  std::atomic<int64_t> offset_us{0};
  server::Clock clock() {
    return [this] { return server::SystemClock()() + offset_us.load(); };
  }
};

struct Reply {
  int status = 0;  // 0: no HTTP answer at all
  nlohmann::json body;
  std::string error() const {
    const auto it = body.find("error");
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string("<none>");
  }
};

// A whole server over SQLite in a temp folder, listening on ephemeral loopback ports.
class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.data_dir = dir_.path();
    settings_.sqlite_path = dir_.File("arena.sqlite");
    settings_.mail_outbox_dir = dir_.File("outbox");
    settings_.tls_cert_file = CertDir() + "/server.crt";
    settings_.tls_key_file = CertDir() + "/server.key";
    settings_.public_base_url = "https://localhost:8443/";
    settings_.http_port = 1;  // any free port (ephemeral start)
    settings_.password_hash_iterations = 1000;  // the scheme is tested, not the cost
    settings_.rate_create_burst = 1000;          // limits have their own test
    settings_.rate_sign_in_burst = 1000;
    settings_.rank_refresh_ms = 0;               // rows written straight into storage show at once
    server::SetLogLevel(server::LogLevel::error);
    Customize(settings_);
    std::string error;
    storage_ = server::OpenSqliteStorage(settings_.sqlite_path, &error);
    ASSERT_TRUE(storage_) << error;
    ASSERT_TRUE(storage_->Migrate(&error)) << error;
    auto table = server::ItemTable::Load(settings_.item_table_file, &error);
    ASSERT_TRUE(table) << error;
    items_ = std::move(*table);
    const server::ServiceContext ctx{&settings_, storage_.get(), &limiter_, clock_.clock(), &items_};
    outbox_ = std::make_unique<server::MailOutbox>(settings_.mail_outbox_dir);
    arena_ = std::make_unique<server::ArenaService>(ctx);
    accounts_ = std::make_unique<server::AccountService>(ctx, std::string(40, 's'), outbox_.get());
    front_ = std::make_unique<server::HttpFront>(settings_, arena_.get(), accounts_.get(), storage_.get());
    ASSERT_TRUE(front_->Start(&error, true)) << error;
  }
  void TearDown() override {
    if (front_) front_->Stop();
  }
  virtual void Customize(server::Settings&) {}

  std::unique_ptr<httplib::SSLClient> Client() {
    auto c = std::make_unique<httplib::SSLClient>("localhost", front_->https_port());
    c->set_ca_cert_path((CertDir() + "/ca.crt").c_str());
    c->enable_server_certificate_verification(true);
    c->set_read_timeout(10, 0);
    return c;
  }

  Reply PostRaw(const std::string& action, const std::string& body) {
    auto client = Client();
    auto res = client->Post(("/" + action).c_str(), body, "application/json");
    Reply r;
    if (!res) return r;
    r.status = res->status;
    r.body = nlohmann::json::parse(res->body, nullptr, false);
    return r;
  }
  Reply Post(const std::string& action, const nlohmann::json& body) { return PostRaw(action, body.dump()); }

  std::string CreateAccount(const std::string& nickname) {
    const Reply r = Post("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", nickname}});
    EXPECT_EQ(r.error(), "0") << nickname;
    return r.body.value("account", "");
  }

  server::Settings settings_;
  TempDir dir_;
  TestClock clock_;
  server::RateLimiter limiter_;
  server::ItemTable items_ = server::ItemTable::FromIds({});
  std::unique_ptr<server::Storage> storage_;
  std::unique_ptr<server::MailOutbox> outbox_;
  std::unique_ptr<server::ArenaService> arena_;
  std::unique_ptr<server::AccountService> accounts_;
  std::unique_ptr<server::HttpFront> front_;
};

}  // namespace server_test
