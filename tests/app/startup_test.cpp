// The game program as a user runs it: start-up log, and a broken package stopping it cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/spawn_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// As in a run that never ended normally, -1 differs from the 0, 1 and 2 the tests look for.
struct RunResult {
  int exitCode = -1;
  std::string output;
};

// Blocks until the program has ended, so the arguments have to make it end by itself: a --frames
// count, or an option it refuses. The log is read after that, when it is complete.
RunResult RunGame(const std::vector<std::string>& args, const fs::path& logFile) {
  RunResult r;
  r.exitCode = testsupport::WaitExitCode(
      testsupport::SpawnProgram(std::string(STEELRANK_BINARY_DIR) + "/app/steelrank", args, logFile.string()));
  r.output = testsupport::ReadWholeFile(logFile.string());
  return r;
}

}  // namespace

TEST(GameProgram, StartsHeadlessLoadsTablesAndEntersBrandScene) {
  TempDir tmp;
  // The data and config directories lie in the temporary directory, so settings saved by another
  // run cannot change the result.
  auto r = RunGame({"--headless", "--frames", "10", "--unpaced", "--data-dir", (tmp.path() / "data").string(),
                    "--config-dir", (tmp.path() / "cfg").string()},
                   tmp.path() / "log.txt");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Each text is looked for anywhere in the log, so their order is not checked. The two loading
  // times are cut off before the number, which differs from run to run.
  for (const char* line : {"[TemplateManager::LoadCountryCodeTemplate]", "[TemplateManager::LoadItemParamTemplate]",
                           "item param template loading time : ", "[TemplateManager::LoadLocalStringTemplate]",
                           "text template loading time : ", "brand scene entered"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

TEST(GameProgram, MalformedTableStopsStartUpNamingFileAndPosition) {
  TempDir tmp;
  // The table is broken in a copy, so the resources that the other tests use stay whole.
  fs::path res = tmp.path() / "res";
  fs::create_directories(res);
  for (const char* sub : {"Templates", "Scenes", "Prefabs"})
    fs::copy(fs::path(STEELRANK_TEST_DIR) / "../resources" / sub, res / sub, fs::copy_options::recursive);
  {
    // Opening with trunc replaces the copied table. The inner block closes the stream, which puts
    // the text on disk before the program starts.
    std::ofstream out(res / "Templates/zv_itemParamList.json", std::ios::trunc);
    out << "{\"itemParamList\": [\n  {\"index\": 11001, \"name\": \"Head\"},\n  {\"index\": 11002 \"name\": \"x\"}\n]}\n";
  }
  auto r = RunGame({"--headless", "--frames", "10", "--unpaced", "--resources", res.string(), "--data-dir",
                    (tmp.path() / "data").string(), "--config-dir", (tmp.path() / "cfg").string()},
                   tmp.path() / "log.txt");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("cannot start"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("zv_itemParamList"), std::string::npos) << r.output;
  // The column is left open, since it depends on where the parser notices the missing comma.
  EXPECT_NE(r.output.find("line 3, column"), std::string::npos) << r.output;
}

TEST(GameProgram, BadOptionIsRefusedWithUsage) {
  TempDir tmp;
  // "many" is not a number. The refusal has to come with the usage text and code 2, apart from the
  // 1 of a start that fails.
  auto r = RunGame({"--frames", "many"}, tmp.path() / "log.txt");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("usage:"), std::string::npos);
}

TEST(GameProgram, ServerOptionsAreCheckedAndKeptForLaterRuns) {
  TempDir tmp;
  // The four runs below share one config directory, which is how the last one can find what an
  // earlier one kept.
  const std::vector<std::string> dirs = {"--headless", "--frames", "5", "--unpaced", "--data-dir",
                                         (tmp.path() / "data").string(), "--config-dir", (tmp.path() / "cfg").string()};
  // Puts the shared options in front of the extra ones. The list is taken by value, so it can be
  // changed and returned.
  auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), dirs.begin(), dirs.end());
    return extra;
  };
  auto r = RunGame(with({"--server", "http://localhost:8443/"}), tmp.path() / "log.txt");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("--server needs an https address"), std::string::npos) << r.output;
  // The path is checked when the options are read, so a file that is not there stops the run with
  // code 2.
  r = RunGame(with({"--ca-file", (tmp.path() / "missing.pem").string()}), tmp.path() / "log.txt");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("no such file"), std::string::npos) << r.output;

  // The temporary stream closes at the end of this statement, so the file exists for the next run.
  // One opening line is enough here, because the test needs a path that exists and no working
  // certificate.
  std::ofstream(tmp.path() / "ca.pem") << "-----BEGIN CERTIFICATE-----\n";
  // An address where no answer is expected does not stop the game: the five frames still end with
  // 0.
  r = RunGame(with({"--server", "https://127.0.0.1:1/", "--ca-file", (tmp.path() / "ca.pem").string()}),
              tmp.path() / "log.txt");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // No server options this time, so the address and the CA file in the log can only come from the
  // run before.
  r = RunGame(dirs, tmp.path() / "log.txt");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("server-info address https://127.0.0.1:1/ (CA file: " + (tmp.path() / "ca.pem").string()),
            std::string::npos)
      << r.output;
}

TEST(GameProgram, BattleOptionStartsTheBattleSceneWithMadeUpOpponents) {
  TempDir tmp;
  // 240 frames are four seconds at 60 a second, against the 10 frames of the start-up test,
  // because here the battle scene has to be reached as well.
  auto r = RunGame({"--headless", "--frames", "240", "--unpaced", "--battle", "defense", "--data-dir",
                    (tmp.path() / "data").string(), "--config-dir", (tmp.path() / "cfg").string()},
                   tmp.path() / "log.txt");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (const char* line : {"the opponents are made up", "8 arena players made up", "entered BattleScene"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}
