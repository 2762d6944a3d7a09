// The game program's command line, parsed in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_options.h"

namespace {

// The program name goes in first, as in a real argv. The pointers are gathered only after that
// insert, because it moves the strings, and they stay valid since `args` lives until the parse
// returns.
std::optional<AppOptions> Parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "steelrank");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return ParseAppOptions(static_cast<int>(argv.size()), argv.data(), error);
}

}  // namespace

// "Ranking" among the refused values pins down that the mode names are case-sensitive.
TEST(AppOptions, BattleTakesOneOfTheThreeModes) {
  struct Case {
    std::vector<std::string> args;
    std::optional<BattleType> battle;
    const char* error;  // empty: accepted
  } cases[] = {
      {{}, std::nullopt, ""},
      {{"--battle", "ranking"}, BattleType::ranking, ""},
      {{"--battle", "friendly"}, BattleType::friendly, ""},
      {{"--battle", "defense", "--headless"}, BattleType::defense, ""},
      {{"--battle", "tutorial"}, std::nullopt, "--battle needs ranking, friendly or defense"},
      {{"--battle", "Ranking"}, std::nullopt, "--battle needs ranking, friendly or defense"},
      {{"--battle"}, std::nullopt, "--battle needs a value"},
  };
  for (const auto& c : cases) {
    std::string error;
    auto o = Parse(c.args, error);
    // back() on an empty list is undefined, so the case without arguments gets a label of its own.
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.back());
    if (*c.error) {
      EXPECT_FALSE(o);
      EXPECT_EQ(error, c.error);
    } else {
      // Stops the test here, before the next line would dereference an empty result.
      ASSERT_TRUE(o) << error;
      EXPECT_EQ(o->battle, c.battle);
    }
  }
  EXPECT_NE(std::string(AppUsage()).find("--battle MODE"), std::string::npos);
}
