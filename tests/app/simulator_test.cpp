// The battle simulator as a balance designer runs it: one seed gives one battle.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;
using testsupport::TempDir;

namespace {

struct SimRun {
  int exitCode = -1;
  std::vector<nlohmann::json> lines;  // one per battle, then the summary
  std::string text;
};

struct Spawned {
  pid_t pid = -1;
  std::string out;
};

Spawned StartSim(const std::vector<std::string>& args, const std::string& out) {
  std::string exe = std::string(STEELRANK_BINARY_DIR) + "/sim/steelrank-sim";
  std::vector<std::string> all = {exe};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Spawned sp;
  sp.out = out;
  if (posix_spawn(&sp.pid, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) sp.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return sp;
}

SimRun Wait(const Spawned& sp) {
  SimRun r;
  if (sp.pid < 0) return r;
  int status = 0;
  waitpid(sp.pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(sp.out);
  std::string line;
  while (std::getline(in, line)) {
    r.text += line + "\n";
    r.lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return r;
}

SimRun RunSim(const std::vector<std::string>& args, const TempDir& tmp) {
  return Wait(StartSim(args, (tmp.path() / "out.txt").string()));
}

// What a battle did, without what the machine made of it.
nlohmann::json Outcome(nlohmann::json battle) {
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
  Spawned a2 = StartSim(kShortBattle, (tmp.path() / "second.txt").string());
  SimRun first = Wait(a1);
  SimRun second = Wait(a2);
  ASSERT_EQ(first.exitCode, 0) << first.text;
  ASSERT_EQ(second.exitCode, 0) << second.text;
  ASSERT_EQ(first.lines.size(), 2u) << first.text;
  ASSERT_EQ(second.lines.size(), 2u) << second.text;
  const nlohmann::json a = Outcome(first.lines[0]), b = Outcome(second.lines[0]);
  EXPECT_EQ(a, b) << first.text << second.text;
  EXPECT_EQ(a.value("opponents", 0), 10);
  EXPECT_NE(a.value("result", std::string()), "error");
  EXPECT_GT(a.value("frames", 0), 60 * 20);
  EXPECT_TRUE(first.lines[1].contains("summary"));
}

TEST(BattleSimulator, RefusesABadCommandLine) {
  TempDir tmp;
  for (std::vector<std::string> args : {std::vector<std::string>{"--mode", "skyvel"}, {"--battles", "0"}, {"--seed"},
                                        {"--max-seconds", "-1"}, {"--what"}})
    EXPECT_EQ(RunSim(args, tmp).exitCode, 2) << args[0];
}
