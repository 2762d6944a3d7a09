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

SimRun RunSim(const std::vector<std::string>& args, const TempDir& tmp) {
  std::string exe = std::string(STEELRANK_BINARY_DIR) + "/sim/steelrank-sim";
  std::vector<std::string> all = {exe};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = (tmp.path() / "out.txt").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  SimRun r;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    r.text += line + "\n";
    r.lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return r;
}

// What a battle did, without what the machine made of it.
nlohmann::json Outcome(nlohmann::json battle) {
  for (const char* timing : {"wall_seconds", "speed_vs_real_time", "scene_load_ms", "frame_us", "frame_cpu_us", "cpu_seconds", "speed_vs_real_time_cpu", "peak_rss_mb",
                             "rss_mb_by_minute", "allocs_per_frame", "alloc_bytes_per_frame", "frames_with_allocs"})
    battle.erase(timing);
  return battle;
}

// A ranking battle on the battle map, cut to its first minute.
const std::vector<std::string> kShortBattle = {"--opponents", "10", "--max-seconds", "60", "--seed", "4242"};

}  // namespace

TEST(BattleSimulator, SameSeedFightsTheSameBattleInSeparateRuns) {
  TempDir tmp;
  SimRun first = RunSim(kShortBattle, tmp);
  SimRun second = RunSim(kShortBattle, tmp);
  ASSERT_EQ(first.exitCode, 0) << first.text;
  ASSERT_EQ(second.exitCode, 0) << second.text;
  ASSERT_EQ(first.lines.size(), 2u) << first.text;
  ASSERT_EQ(second.lines.size(), 2u) << second.text;
  const nlohmann::json a = Outcome(first.lines[0]), b = Outcome(second.lines[0]);
  EXPECT_EQ(a, b) << first.text << second.text;
  EXPECT_EQ(a.value("opponents", 0), 10);
  EXPECT_NE(a.value("result", std::string()), "error");
  EXPECT_GT(a.value("frames", 0), 60 * 10);
  EXPECT_TRUE(first.lines[1].contains("summary"));
}

TEST(BattleSimulator, RefusesABadCommandLine) {
  TempDir tmp;
  for (std::vector<std::string> args : {std::vector<std::string>{"--mode", "skyvel"}, {"--battles", "0"}, {"--seed"},
                                        {"--max-seconds", "-1"}, {"--what"}})
    EXPECT_EQ(RunSim(args, tmp).exitCode, 2) << args[0];
}
