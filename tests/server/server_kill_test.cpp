// The real server program under load, killed with SIGKILL again and again in the middle of
// writes and started again on the same SQLite file: every write it acknowledged is there after
// the restart, nothing is there that was never sent, every stored mech snapshot is whole, and
// the database passes SQLite's integrity check at the end.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "server/packing.h"
#include "server_test_support.h"

// Runs the server as a child process and judges it from outside, over HTTPS, until the last step
// opens the SQLite file directly. Eight writer threads each own one Writer record, raising a sent
// counter before a request and recording the acknowledged value after its answer; the main thread
// reads those records only once the threads are joined. After each kill and restart, the stored
// values must lie between acknowledged and sent, because a write can be committed while its answer
// is lost. Every start picks a new port, so a client must be made after the start it is meant to
// talk to.
extern char** environ;

namespace server_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  // The port in addr is still zero, so the kernel picks an unused one and getsockname reads back
  // which. If either call fails, port stays 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// steelrank-server as its own process on a data folder; stderr goes to a file there.
class ChildServer {
 public:
  // Only a reference to the folder is kept, so the TempDir must outlive this object; the test
  // declares it first for that reason.
  explicit ChildServer(const TempDir& dir) : dir_(dir) {}
  ~ChildServer() { Kill(); }

  // Returns true only once /health answers 200, so callers can send requests at once. A previous
  // child must have been ended with Kill first, because pid_ is overwritten here.
  bool Start() {
    port_ = FreePort();
    const std::string binary = std::string(STEELRANK_BINARY_DIR) + "/server/steelrank-server";
    std::vector<std::string> args = {binary,
                                     "--data-dir=" + dir_.path(),
                                     "--https-port=" + std::to_string(port_),
                                     "--public-base-url=https://localhost:" + std::to_string(port_) + "/",
                                     "--tls-cert-file=" + CertDir() + "/server.crt",
                                     "--tls-key-file=" + CertDir() + "/server.key",
                                     "--rate-create-burst=1000000",
                                     "--password-hash-iterations=1000",  // only its start-up cost here
                                     "--threads=8",
                                     "--log-level=error"};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must be complete before this loop and
    // stay unchanged until the spawn. The list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = dir_.File("server.log");
    // Descriptor 2 is stderr. O_APPEND keeps the output of earlier runs, since every restart in
    // the same folder writes to this one log.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      auto c = NewClient();
      c->set_connection_timeout(1, 0);
      if (auto res = c->Get("/health"); res && res->status == 200) return true;
      int status = 0;
      // With WNOHANG this gives 0 while the child still runs. When it gives the pid, the child has
      // been reaped, so pid_ is reset to keep Kill from signalling a number the system may reuse.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;  // it stopped (a port taken meanwhile, or a start-up failure)
      }
      std::this_thread::sleep_for(20ms);
    }
    // The child may still be running after the 20 seconds; pid_ stays set so that the destructor
    // ends it.
    return false;
  }
  void Kill(int sig = SIGKILL) {
    // Makes a second call harmless, and keeps -1 away from kill(), where it would address every
    // process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, sig);
    // Waiting without WNOHANG means the process is really gone on return, so the next start or the
    // SQLite check does not share the database file with it.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exit_status_ = status;
    pid_ = -1;
  }
  int exit_status() const { return exit_status_; }

  std::unique_ptr<httplib::SSLClient> NewClient() const {
    auto c = std::make_unique<httplib::SSLClient>("localhost", port_);
    c->set_ca_cert_path((CertDir() + "/ca.crt").c_str());
    c->enable_server_certificate_verification(true);
    c->set_read_timeout(5, 0);
    c->set_write_timeout(5, 0);
    return c;
  }
  // Every outcome but a 200 with a JSON object becomes nullopt, which writers count as not
  // acknowledged. The server may still have stored such a write. Parsing with false yields a
  // discarded value instead of throwing, and is_object() then rejects it.
  std::optional<json> Post(httplib::SSLClient& c, const std::string& action, const json& body) const {
    auto res = c.Post(("/" + action).c_str(), body.dump(), "application/json");
    if (!res || res->status != 200) return std::nullopt;
    json j = json::parse(res->body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    return j;
  }

 private:
  const TempDir& dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int exit_status_ = 0;
};

// The sequence number inside the packed text lets a later read tell which write it came from.
std::string Snapshot(int64_t seq) {
  return server::PackText(json{{"level", 1}, {"mainUnitData", {{"inven_head", nullptr}}}, {"seq", seq}}.dump());
}

// What one writer has been told and what it has sent, for one player of its own.
struct Writer {
  std::string account;
  std::string nickname;
  // sentPoint counts requests while ackedPoint holds the score itself, ten times the count: after
  // the third request is answered they are 3 and 30.
  int64_t sentPoint = 0, ackedPoint = 0;
  int64_t sentSnapshot = 0, ackedSnapshot = 0;
  std::vector<std::string> ackedCreated;  // this round's nicknames whose account_create was answered
  int sentCreated = 0;
};

TEST(ServerKillTest, KilledDuringWritesLosesNoAcknowledgedRecord) {
  ::signal(SIGPIPE, SIG_IGN);  // a client writing into a killed server's socket
  TempDir dir;
  ChildServer server(dir);
  ASSERT_TRUE(server.Start()) << "the server does not start";

  constexpr int kWriters = 8;
  constexpr int kKills = 25;
  std::vector<Writer> writers(kWriters);
  {
    auto c = server.NewClient();
    for (int w = 0; w < kWriters; ++w) {
      writers[size_t(w)].nickname = "Writer" + std::to_string(w);
      const auto r = server.Post(*c, "account_create",
                                 {{"create_type", 2}, {"account", ""}, {"nickname", writers[size_t(w)].nickname}});
      ASSERT_TRUE(r && (*r)["error"] == "0");
      writers[size_t(w)].account = (*r)["account"];
    }
  }

  // The fixed seed repeats the same series of delays on each run, though where a kill lands among
  // the writes still varies.
  std::mt19937 rng(1234);
  int64_t acknowledged = 0;
  for (int round = 0; round < kKills; ++round) {
    if (round > 0) {
      ASSERT_TRUE(server.Start()) << "round " << round << ": no restart";
    }
    std::atomic<bool> stop{false};
    std::atomic<int64_t> acks{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
      // w is captured by value because the loop goes on changing it. Each thread uses only its own
      // Writer and its own client, so only stop and acks need to be atomic.
      threads.emplace_back([&, w] {
        Writer& me = writers[size_t(w)];
        auto c = server.NewClient();
        for (int i = 0; !stop; ++i) {
          // Of the first 33 requests, 11 are snapshots (i = 2, 5, 8 and so on), 2 create accounts
          // (i = 10 and 21) and 20 are scores; i = 32 fits both tests and goes to the snapshot.
          if (i % 3 == 2) {
            const int64_t seq = ++me.sentSnapshot;
            const auto r = server.Post(*c, "my_info_modify",
                                       {{"account", me.account}, {"country_code", "kr"}, {"save_data", Snapshot(seq)}});
            if (r && (*r)["error"] == "0") me.ackedSnapshot = seq, ++acks;
          } else if (i % 11 == 10) {
            // The counter rises before sending and is not reset between rounds, so a nickname
            // whose answer was lost is not tried again. Writer 3 sends W3n0, then W3n1.
            const std::string nick = "W" + std::to_string(w) + "n" + std::to_string(me.sentCreated++);
            const auto r = server.Post(*c, "account_create", {{"create_type", 2}, {"account", ""}, {"nickname", nick}});
            if (r && (*r)["error"] == "0") me.ackedCreated.push_back(nick), ++acks;
          } else {
            const int64_t point = ++me.sentPoint * 10;
            const auto r = server.Post(*c, "battle_end_modify",
                                       {{"account", me.account}, {"old_point", 0}, {"diff_point", 0},
                                        {"final_point", point}});
            if (r && (*r)["error"] == "0") me.ackedPoint = point, ++acks;
          }
        }
      });
    }
    // Once writes flow (however slow this machine is), kill at a random moment among them.
    for (auto until = std::chrono::steady_clock::now() + 30s; acks < kWriters && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(rng)));
    server.Kill(SIGKILL);
    // Set only after the kill, so the writers are still sending when the server dies. Requests
    // that fail meanwhile raise just the sent counters, which only loosens the upper bounds below.
    stop = true;
    for (auto& t : threads) t.join();
    ASSERT_TRUE(WIFSIGNALED(server.exit_status())) << "round " << round << ": it was not the kill that stopped it";
    ASSERT_GE(acks.load(), kWriters) << "round " << round << ": writes did not get through before the kill";
    acknowledged += acks;

    // Back up on the same file: what was acknowledged is there; nothing that was not sent.
    ASSERT_TRUE(server.Start()) << "round " << round << ": the server does not start on the killed store";
    auto c = server.NewClient();
    for (Writer& me : writers) {
      const auto info = server.Post(*c, "my_info_get", {{"account", me.account}});
      ASSERT_TRUE(info && (*info)["error"] == "0") << me.nickname;
      const int64_t point = (*info)["point"];
      // With 7 scores sent and 6 answered, both 60 and 70 are right: the seventh may have been
      // stored before its answer was cut off. Below 60 a write was lost, above 70 one was
      // invented.
      EXPECT_GE(point, me.ackedPoint) << "round " << round << ": an acknowledged score was lost";
      EXPECT_LE(point, me.sentPoint * 10) << "round " << round << ": a score that was never sent";
      EXPECT_EQ(point % 10, 0);

      const auto player = server.Post(*c, "player_info_get", {{"nickname", me.nickname}});
      if (me.ackedSnapshot > 0) {
        ASSERT_TRUE(player && (*player)["error"] == "0") << me.nickname;
        const auto text = server::UnpackText((*player)["save_data"].get<std::string>(), 1 << 20);
        ASSERT_TRUE(text) << "round " << round << ": a stored snapshot is not whole";
        const json snap = json::parse(*text, nullptr, false);
        ASSERT_TRUE(snap.is_object());
        EXPECT_GE(snap["seq"].get<int64_t>(), me.ackedSnapshot) << "an acknowledged snapshot was lost";
        EXPECT_LE(snap["seq"].get<int64_t>(), me.sentSnapshot);
      }
      for (const std::string& nick : me.ackedCreated) {
        // Creating the account again is the probe: error 100 shows the nickname is still taken,
        // while a lost account would let this succeed with error 0.
        const auto r = server.Post(*c, "account_create", {{"create_type", 2}, {"account", ""}, {"nickname", nick}});
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)["error"], "100") << "round " << round << ": the acknowledged account " << nick << " is gone";
      }
      // Each acknowledged nickname is probed once, after the kill of its own round; without this
      // the list and the probing time would grow with every round.
      me.ackedCreated.clear();
    }
    server.Kill(SIGKILL);  // killed while idle, too
  }
  std::printf("[ServerKillTest] %d kills under load; %lld acknowledged writes checked after the restarts\n", kKills,
              static_cast<long long>(acknowledged));

  // A clean stop, then the file itself: SQLite finds no damage.
  ASSERT_TRUE(server.Start());
  server.Kill(SIGTERM);
  // SIGTERM must lead to a normal exit with code 0; a process ended by the signal itself fails
  // WIFEXITED.
  EXPECT_TRUE(WIFEXITED(server.exit_status()) && WEXITSTATUS(server.exit_status()) == 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dir.File("steelrank.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // SQLite answers a single row with "ok" when it finds nothing wrong and rows describing the
  // problems otherwise, so the first row decides.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace
}  // namespace server_test
