// A fresh machine's ranking battle end to end, with the programs a user runs: the player
// generator writes the sample players, the server's seed command imports them, the server runs,
// and the game fetches its opponents as it does and builds every one of them in the battle scene.
// Then the same battle with the server out of reach, against the made-up opponents.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/spawn_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

const std::string kBin = STEELRANK_BINARY_DIR;

// The zeroed address asks for port 0, so the system picks an unused port and getsockname reads
// back which. The socket is closed without ever listening, so the caller can start a server on
// that port or count on a refused connection. The result is 0 when binding fails.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

struct ProgramRun {
  int exitCode = -1;
  std::string output;
};

// Waits for the program to end before reading its output file, so the text is complete. Each
// program gets a file of its own.
ProgramRun RunProgram(const std::string& exe, const std::vector<std::string>& args, const fs::path& out) {
  ProgramRun r;
  r.exitCode = testsupport::WaitExitCode(testsupport::SpawnProgram(exe, args, out.string()));
  r.output = testsupport::ReadWholeFile(out.string());
  return r;
}

// Moves on by one character after each match, so overlapping ones count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The game's ranking battle: long enough in real time for the server's answers (the launcher
// waits in real time), then the battle scene's set-up.
ProgramRun RankingBattle(const TempDir& tmp, std::vector<std::string> extra) {
  std::vector<std::string> args = {"--headless", "--frames", "600", "--battle", "ranking", "--data-dir",
                                   (tmp.path() / "game").string(), "--config-dir", (tmp.path() / "cfg").string()};
  // Added after the common arguments, so the two tests differ only in the server options they
  // pass.
  args.insert(args.end(), extra.begin(), extra.end());
  return RunProgram(kBin + "/app/steelrank", args, tmp.path() / "game.log");
}

// Judges the battle by its exit code and its log, so these phrases must match the game's wording.
// The source phrase tells fetched opponents from made-up ones; without it a silent fallback would
// pass, as both kinds fill the field with 49.
void ExpectEveryOpponentBuilt(const ProgramRun& game, const char* source) {
  EXPECT_EQ(game.exitCode, 0) << game.output;
  EXPECT_NE(game.output.find(source), std::string::npos) << game.output;
  EXPECT_NE(game.output.find("49 of 49 opponents in the field, every one armed"), std::string::npos) << game.output;
  EXPECT_EQ(Count(game.output, "no template"), 0u) << game.output;
  EXPECT_EQ(Count(game.output, "[BattleScene::LoadEnemyUnit]"), 0u) << "nothing to repair\n" << game.output;
  EXPECT_NE(game.output.find("entered BattleScene"), std::string::npos) << game.output;
}

}  // namespace

TEST(SeededBattle, EverySeededPlayerComesFromTheServerAndIsBuiltWholeAndArmed) {
  TempDir tmp;
  const fs::path tls = tmp.path() / "tls";
  // The certificate comes first: the server needs it to start, and both the probe below and the
  // game check the server against its CA.
  ASSERT_EQ(std::system(("bash '" + std::string(STEELRANK_TEST_DIR) + "/../tools/make-local-cert.sh' '" +
                         tls.string() + "' > /dev/null")
                            .c_str()),
            0);
  // 49 players: a ranking battle asks for 49, so every seeded player is fought.
  const fs::path seed = tmp.path() / "sample-players.jsonl";
  const ProgramRun made = RunProgram(kBin + "/app/steelrank-players", {"--count", "49", "--out", seed.string()},
                              tmp.path() / "players.log");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string dataDir = (tmp.path() / "server").string();
  // Imports into the data directory before the server starts; the server is then given the same
  // directory and so finds the players.
  const ProgramRun seeded = RunProgram(kBin + "/server/steelrank-server", {"admin", "seed", seed.string(), "--data-dir", dataDir},
                                tmp.path() / "seed.log");
  ASSERT_EQ(seeded.exitCode, 0) << seeded.output;
  EXPECT_NE(seeded.output.find("seeded 49 sample players"), std::string::npos) << seeded.output;

  const int port = FreePort();
  // Uses the host name rather than the address, since certificate verification compares the name
  // the client connected to.
  const std::string base = "https://localhost:" + std::to_string(port) + "/";
  const pid_t server = testsupport::SpawnProgram(
      kBin + "/server/steelrank-server",
      {"--data-dir", dataDir, "--https-port", std::to_string(port), "--public-base-url", base, "--tls-cert-file",
       (tls / "server.crt").string(), "--tls-key-file", (tls / "server.key").string(), "--log-level", "warn"},
      (tmp.path() / "server.log").string());
  // Fatal, because kill treats 0 and negative numbers as process groups or, for -1, as every
  // process it may signal.
  ASSERT_GT(server, 0);
  bool up = false;
  // Tries for up to 30 seconds, with a pause of 50 ms after each failure. The steady clock keeps
  // the limit independent of changes to the system time.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !up && std::chrono::steady_clock::now() < until;) {
    // Verifies the server against the test's CA as the game will, so a certificate problem shows
    // up here and not as missing opponents later.
    httplib::SSLClient c("localhost", port);
    c.set_ca_cert_path((tls / "ca.crt").string().c_str());
    c.enable_server_certificate_verification(true);
    c.set_connection_timeout(1, 0);
    auto res = c.Get("/health");
    up = res && res->status == 200;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(up) << testsupport::ReadWholeFile((tmp.path() / "server.log").string());

  const ProgramRun game = RankingBattle(tmp, {"--server", base, "--ca-file", (tls / "ca.crt").string()});
  ::kill(server, SIGTERM);
  // Collected before the temporary directory goes away at the end of the test. Exit code 0 means
  // the server handled the signal and shut down in order.
  EXPECT_EQ(testsupport::WaitExitCode(server), 0);
  ExpectEveryOpponentBuilt(game, "49 arena players from the server");
}

TEST(SeededBattle, WithTheServerOutOfReachTheMadeUpOpponentsAreBuiltWholeAndArmed) {
  TempDir tmp;
  // Nothing listens on a port just given back, so the connection is refused. No CA file is needed,
  // as no handshake takes place.
  const std::string closed = "https://127.0.0.1:" + std::to_string(FreePort()) + "/";
  const ProgramRun game = RankingBattle(tmp, {"--server", closed});
  // An unreachable server is no failure for the game: it must still exit with 0 and fill the
  // field.
  ExpectEveryOpponentBuilt(game, "49 arena players made up");
}
