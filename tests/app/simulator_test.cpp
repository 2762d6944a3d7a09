// The battle simulator as a balance designer runs it: one seed gives one battle.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/player_generator.h"
#include "data/record_json.h"
#include "data/template_manager.h"
#include "online/online_test_support.h"
#include "support/spawn_program.h"
#include "support/temp_dir.h"

using testsupport::TempDir;

namespace {

struct SimRun {
  int exitCode = -1;
  std::vector<nlohmann::json> lines;  // one per battle, then the summary
  std::string text;
  std::string err;  // what it wrote on stderr
};

struct Spawned {
  pid_t pid = -1;
  std::string out;
};

// Returns without waiting, so several simulators can run side by side as long as each has its own
// output path. Errors go to the same path with ".err" added, a name that Wait puts together again.
Spawned StartSim(const std::vector<std::string>& args, const std::string& out) {
  return {testsupport::SpawnProgram(std::string(STEELRANK_BINARY_DIR) + "/sim/steelrank-sim", args, out, out + ".err"),
          out};
}

SimRun Wait(const Spawned& sp) {
  SimRun r;
  // A program that did not start keeps exit code -1 and no lines, which fails the callers' checks.
  if (sp.pid < 0) return r;
  r.exitCode = testsupport::WaitExitCode(sp.pid);
  std::ifstream in(sp.out);
  std::string line;
  while (std::getline(in, line)) {
    r.text += line + "\n";
    // Parsed with exceptions off: a line that is not JSON becomes a discarded value and still
    // counts, so stray output upsets the expected number of lines.
    r.lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  r.err = testsupport::ReadWholeFile(sp.out + ".err");
  return r;
}

// Uses one fixed file name, so runs in the same directory must follow each other.
SimRun RunSim(const std::vector<std::string>& args, const TempDir& tmp) {
  return Wait(StartSim(args, (tmp.path() / "out.txt").string()));
}

// What a battle did, without what the machine made of it.
nlohmann::json Outcome(nlohmann::json battle) {
  // Works on its own copy. A new report field that depends on the machine has to join this list,
  // or the comparison of two runs with the same seed will fail; erasing a key that is absent does
  // nothing.
  for (const char* timing : {"wall_seconds", "speed_vs_real_time", "scene_load_ms", "frame_us", "frame_cpu_us", "cpu_seconds", "speed_vs_real_time_cpu", "peak_rss_mb",
                             "rss_mb_by_minute", "allocs_per_frame", "alloc_bytes_per_frame", "frames_with_allocs"})
    battle.erase(timing);
  return battle;
}

// A ranking battle on the battle map, cut to its first half-minute.
const std::vector<std::string> kShortBattle = {"--opponents", "10", "--max-seconds", "30", "--seed", "4242"};

}  // namespace

TEST(BattleSimulator, SameSeedFightsTheSameBattleInSeparateRuns) {
  TempDir tmp;
  // Two separate processes at the same time: nothing but the seed is shared.
  Spawned a1 = StartSim(kShortBattle, (tmp.path() / "first.txt").string());
  // Started before the first is waited for, so that the two overlap.
  Spawned a2 = StartSim(kShortBattle, (tmp.path() / "second.txt").string());
  SimRun first = Wait(a1);
  SimRun second = Wait(a2);
  ASSERT_EQ(first.exitCode, 0) << first.text;
  ASSERT_EQ(second.exitCode, 0) << second.text;
  // One battle and the summary. Fatal, because the lines are indexed below.
  ASSERT_EQ(first.lines.size(), 2u) << first.text;
  ASSERT_EQ(second.lines.size(), 2u) << second.text;
  const nlohmann::json a = Outcome(first.lines[0]), b = Outcome(second.lines[0]);
  EXPECT_EQ(a, b) << first.text << second.text;
  EXPECT_EQ(a.value("opponents", 0), 10);
  // Two runs that failed alike would also compare equal, so failure is ruled out separately.
  EXPECT_NE(a.value("result", std::string()), "error");
  // At 60 steps a second the 30 seconds allow about 1800 frames; asking for more than 1200 leaves
  // room for a battle that ends early.
  EXPECT_GT(a.value("frames", 0), 60 * 20);
  EXPECT_TRUE(first.lines[1].contains("summary"));
}

TEST(BattleSimulator, RefusesABadCommandLine) {
  TempDir tmp;
  // Covers an unknown mode, values out of range, a missing value, an unknown option, a server
  // address without TLS and a CA file without a server. Exit code 2 stands for a refused command
  // line, while a run that fails later ends with 1.
  for (std::vector<std::string> args : {std::vector<std::string>{"--mode", "skyvel"}, {"--battles", "0"}, {"--seed"},
                                        {"--max-seconds", "-1"}, {"--what"},
                                        {"--server", "http://localhost:8443/"}, {"--ca-file", "ca.crt"}})
    EXPECT_EQ(RunSim(args, tmp).exitCode, 2) << args[0];
}

TEST(BattleSimulator, WithServerEveryBattleFightsTheServersPlayers) {
  // This process needs the templates only to make up the players it puts on the server. The
  // simulator runs as a separate program, so they are reset again before it starts.
  TemplateManager::ResetInstance();
  ASSERT_TRUE(TemplateManager::instance().LoadItemParamTemplate());
  online_test::ArenaServer server;
  std::set<std::string> names;
  const auto mechs = GenerateArenaOpponents(3, 77);
  for (size_t i = 0; i < mechs.size(); ++i) {
    // Names of the test's own making, so that the players can be recognised in the simulator's
    // summary.
    const std::string name = "Srv" + std::to_string(i + 1);
    server.AddPlayer(name, 100 + static_cast<int64_t>(i), "kr", RecordJson::PackArenaSaveData(*mechs[i]->arenaSaveData));
    names.insert(name);
  }
  TemplateManager::ResetInstance();

  TempDir tmp;
  const SimRun run = RunSim({"--server", server.base(), "--ca-file", online_test::ServerCa(), "--battles", "2", "--jobs",
                             "2", "--max-seconds", "3", "--seed", "5"},
                            tmp);
  ASSERT_EQ(run.exitCode, 0) << run.text << run.err;
  // Two battles and then the summary, which is therefore at index 2 below.
  ASSERT_EQ(run.lines.size(), 3u) << run.text;
  // Three, not the 49 a ranking battle makes up, in each battle from the one fetch.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(run.lines[i].value("opponents", 0), 3) << run.text;
  const nlohmann::json& from = run.lines[2]["summary"]["opponents_from"];
  std::set<std::string> got;
  for (const auto& n : from["players"]) got.insert(n.get<std::string>());
  // Compared as sets, so the order in which the server sends the players does not matter.
  EXPECT_EQ(got, names) << run.text;
  // The throw-away account the run asked with is on the server, under a name it accepts.
  const std::string nickname = from.value("account_nickname", std::string());
  EXPECT_TRUE(from.value("account_created", false));
  EXPECT_TRUE(server::IsValidNickname(nickname)) << nickname;
  // Looked up in the server's own storage, so the account is shown to exist there and not just to
  // be reported.
  EXPECT_TRUE(server.storage->PlayerByNickname(nickname).has_value()) << nickname;
}

TEST(BattleSimulator, WithServerStopsWithTheReasonWhenTheServerGivesNoPlayers) {
  online_test::ScriptedServer refusing, empty;
  // Both servers grant the account, so the runs that reach them get as far as asking for
  // opponents, and only that answer differs.
  for (auto* s : {&refusing, &empty})
    s->Answer("account_create", R"({"error":"0","account":"acc-1","nickname":"Sim100000"})");
  refusing.Answer("battle_enemy_get", R"({"error":"2"})");
  // A successful answer with an empty list, which must stop the run just as a refusal does.
  empty.Answer("battle_enemy_get", R"({"error":"0","enemy_list":[]})");
  struct Case {
    std::string server, ca, message;
  };
  // The second case has a server that runs but is checked against the wrong CA. The handshake
  // fails, and the message is the same as for a port where nobody listens.
  const Case cases[] = {
      {"https://127.0.0.1:1/", online_test::ServerCa(), "cannot reach the server"},
      {refusing.base(), online_test::OtherCa(), "cannot reach the server"},  // not the CA it chains to
      {refusing.base(), online_test::ServerCa(), "refused battle_enemy_get (error 2)"},
      {empty.base(), online_test::ServerCa(), "sent no opponents"},
  };
  TempDir tmp;
  for (const Case& c : cases) {
    const SimRun run = RunSim({"--server", c.server, "--ca-file", c.ca, "--max-seconds", "3"}, tmp);
    EXPECT_EQ(run.exitCode, 1) << c.message;
    // The reason belongs on stderr; stdout must stay empty, so that whoever reads the reports
    // finds no battle there.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // No battle with made-up opponents in their place.
    EXPECT_TRUE(run.text.empty()) << run.text;
  }
}
