// A process killed at any moment while saving must leave a save (or its backup) that reads back
// whole. The child saves in a loop; the parent kills it at random moments and reads what is left.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "data/game_data_manager.h"
#include "data_test_support.h"

namespace {

using data_test::DataTest;

// Every field below follows from the coin count n, so a record mixed from two saves, or cut
// short, shows as a mismatch.
void MakeGeneration(GameData& d, int64_t n) {
  d.coin = n;
  d.remainBoxCount = static_cast<int>(n % 1000);
  d.nickname = "pilot-" + std::to_string(n);
  d.GetInvenItemList().resize(6);
  const int extra = static_cast<int>(n % 20);  // the file grows and shrinks between saves
  for (int i = 0; i < extra; ++i) {
    auto item = std::make_shared<InvenData>(16101);
    item->level = 1 + static_cast<int>(n % 100);
    item->name = "gen-" + std::to_string(n);
    d.AddInvenItemData(item);
  }
}

void ExpectGeneration(const GameData& d) {
  const int64_t n = d.coin;
  ASSERT_EQ(d.remainBoxCount, n % 1000) << n;
  ASSERT_EQ(d.nickname, "pilot-" + std::to_string(n));
  ASSERT_EQ(d.GetInvenItemCount(), 6 + n % 20) << n;
  for (size_t i = 6; i < d.GetInvenItemList().size(); ++i) {
    ASSERT_EQ(d.GetInvenItemList()[i]->level, 1 + n % 100) << n;
    ASSERT_EQ(d.GetInvenItemList()[i]->name, "gen-" + std::to_string(n));
  }
  ASSERT_EQ(d.GetActiveSkillList().size(), 14u);
  ASSERT_NE(d.GetSelectUnitSaveData(), nullptr);
}

[[noreturn]] void SaveForever() {
  engine::SetLogSink([](engine::LogLevel, std::string_view) {});
  GameDataManager::ResetInstance();
  GameDataManager& m = GameDataManager::instance();
  m.LoadGameData();
  for (int64_t n = m.gameData.coin + 1;; ++n) {
    MakeGeneration(m.gameData, n);
    m.SaveGameData();
  }
}

bool HasLeftoverTemporary(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
  }
  return false;
}

class SaveCrashTest : public DataTest {};

TEST_F(SaveCrashTest, KilledWhileSavingAlwaysLeavesAWholeRecord) {
  manager().LoadGameData();
  MakeGeneration(gameData(), 19);  // the largest record the children write
  ASSERT_TRUE(manager().SaveGameData());

  // Kill moments spread over about three saves after the child has loaded, however fast this
  // machine parses and this disk flushes.
  using std::chrono::microseconds;
  auto timed = [](auto fn) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) fn();
    return std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - t0).count() / 5;
  };
  const int64_t oneSave = timed([&] { manager().SaveGameData(); });
  const int64_t oneLoad = timed([&] {
    GameDataManager::ResetInstance();
    manager().LoadGameData();
  });
  ASSERT_EQ(gameData().coin, 19);
  MakeGeneration(gameData(), 1);
  ASSERT_TRUE(manager().SaveGameData());

  // 200 in the test run; tools/save-fault-test.sh asks for more.
  const char* kills = std::getenv("STEELRANK_SAVE_KILLS");
  const int kKills = kills && std::atoi(kills) > 0 ? std::atoi(kills) : 200;
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int64_t> delayMicros(0, std::clamp<int64_t>(3 * oneSave, 1000, 40000));
  int64_t lastSeen = 1;
  int interrupted = 0;
  for (int round = 0; round < kKills; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) SaveForever();
    std::this_thread::sleep_for(microseconds(std::min<int64_t>(oneLoad, 40000) + delayMicros(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own";
    interrupted += HasLeftoverTemporary(folder());

    GameDataManager::ResetInstance();
    manager().LoadGameData();
    ASSERT_NE(manager().lastLoadSource(), SaveFile::Source::none) << "round " << round << ": nothing readable";
    ASSERT_FALSE(Logged("cannot be read")) << "round " << round;
    ExpectGeneration(gameData());
    ASSERT_GE(gameData().coin, lastSeen) << "round " << round << ": an older save came back";
    lastSeen = gameData().coin;
  }
  // The kills did land inside writes, and the children did get saves through (how many depends
  // on how busy the machine is, so only that some did).
  EXPECT_GT(interrupted, 0);
  EXPECT_GT(lastSeen, 1);
}

}  // namespace
