// The game killed at random moments while the player upgrades and sells in the management panel
// never loses or doubles coins or items: after every kill the save reads back whole, and it is
// exactly the state after some number of the operations the player made, never a mix.
//
// A child process (a copy of this test's hangar) runs upgrades and sales through the panel, each
// saved at once; the parent kills it after a random delay, reads the save, and replays the same
// operations on its own copy of the data until it reaches the saved state. The operation is
// chosen from the state itself, so parent and child agree on it without talking.
//
// The normal run makes 40 operations (a few seconds); the full check of 200 or more runs by its
// own command: STEELRANK_HANGAR_KILL_OPS=200 build/asan/tests/tests_lobby --gtest_filter='HangarKill*'.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <tuple>

#include "lobby/hangar_rules.h"
#include "support/hangar_fixture.h"

namespace {

// What must survive exactly: the coins and every item with its level and stats.
using ItemKey = std::tuple<int, int, bool, int, int>;  // id, level, fitted, base durability, level bonus
struct Signature {
  int64_t coins = 0;
  std::vector<ItemKey> items;
  bool operator==(const Signature&) const = default;
};

ItemKey KeyOf(const InvenData& i) {
  return {i.itemID, i.level, i.GetEquipState(), i.paramData.durability, i.addParamData.durability};
}

Signature Sign(const GameData& d) {
  Signature s{d.GetCoinValue(), {}};
  for (const InvenDataPtr& i : d.GetInvenItemList()) s.items.push_back(KeyOf(*i));
  std::sort(s.items.begin(), s.items.end());
  return s;
}

enum class OpKind { none, upgrade, sell };
struct Op {
  OpKind kind = OpKind::none;
  ItemKey item;
};

// The next operation, from the state alone: a sale about one time in three, else an upgrade the
// coins pay for.
Op Choose(const GameData& d) {
  const Signature s = Sign(d);
  uint64_t h = static_cast<uint64_t>(s.coins) * 1000003u;
  for (const ItemKey& k : s.items) h = h * 31u + static_cast<uint64_t>(std::get<0>(k) * 7 + std::get<1>(k));
  std::vector<ItemKey> sellable, upgradable;
  for (const InvenDataPtr& i : d.GetInvenItemList()) {
    if (hangar::CheckSale(d, {i}) == hangar::SaleRefusal::none) sellable.push_back(KeyOf(*i));
    if (i->level < InvenData::kMaxLevel && i->GetUpgradeCost() <= d.GetCoinValue()) upgradable.push_back(KeyOf(*i));
  }
  std::sort(sellable.begin(), sellable.end());
  std::sort(upgradable.begin(), upgradable.end());
  if (!sellable.empty() && (h % 3 == 0 || upgradable.empty())) return {OpKind::sell, sellable[h / 3 % sellable.size()]};
  if (!upgradable.empty()) return {OpKind::upgrade, upgradable[h / 3 % upgradable.size()]};
  return {};
}

InvenDataPtr Find(const GameData& d, const ItemKey& key) {
  for (const InvenDataPtr& i : d.GetInvenItemList())
    if (KeyOf(*i) == key) return i;
  return nullptr;
}

// The operation by the rules of the data alone: the parent's replay.
void Apply(GameData& d, const Op& op) {
  InvenDataPtr item = Find(d, op.item);
  if (!item) return;
  if (op.kind == OpKind::upgrade) {
    d.AddCoinValue(-item->GetUpgradeCost());
    item->UpgradeProcess(1);
  } else if (op.kind == OpKind::sell) {
    d.AddCoinValue(item->GetSellPrice());
    d.RemoveInvenItemData(item);
  }
}

bool HasLeftoverTemporary(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
  return false;
}

class HangarKillTest : public HangarTest {
 protected:
  // The operation as the player makes it: the cell tapped, then the upgrade button, or the sell
  // button and the pop-up's confirm.
  bool Perform(const Op& op) {
    management->ReloadInvenSlotList();
    UIInvenSlot* cell = nullptr;
    for (auto& s : management->invenSlotList)
      if (s && s->invenData && KeyOf(*s->invenData) == op.item) cell = s.get();
    if (!cell) return false;
    cell->SelectInvenSlot();
    UIItemInfo& info = *management->uiItemInfo;
    if (op.kind == OpKind::upgrade) {
      info.UpgradeAction();
    } else {
      info.SellAction();
      UIPopUpBase* pop = TopPopUp();
      if (!pop || !pop->okBtn) return false;
      pop->okBtn->Press();
    }
    while (popUps->IsPopUpObject()) popUps->ClosePopUpEvent();
    return true;
  }
  [[noreturn]] void RunUntilKilled() {
    engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    for (;;) {
      const Op op = Choose(data());
      if (op.kind == OpKind::none || !Perform(op)) ::pause();
    }
  }
  static int OpsWanted() {
    const char* v = std::getenv("STEELRANK_HANGAR_KILL_OPS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 40;
  }
};

TEST_F(HangarKillTest, KillsDuringUpgradesAndSalesNeverLoseOrDoubleCoinsOrItems) {
  ShowOnly(management);
  // A hangar with plenty to sell and the coins for many upgrades; no random stats, so items of one
  // kind and level are interchangeable.
  const std::vector<TemplateItemParam>& rows = TemplateManager::instance().itemParamRows();
  for (int i = 0; data().GetInvenItemCount() < 95; ++i) AddItem(rows[static_cast<size_t>(i * 7) % rows.size()].index, 1 + i % 5);
  data().AddCoinValue(3000000);
  ASSERT_TRUE(GameDataManager::instance().SaveGameData());

  // How long one operation takes here, saves included, to spread the kills over a few of them.
  using std::chrono::microseconds;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Perform(Choose(data())));
  const int64_t oneOp = std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - t0).count() / 4;
  SaveFile::LoadResult start = SaveFile(GameDataManager::instance().SaveFilePath()).Load();
  ASSERT_TRUE(start.data);
  GameData model = std::move(*start.data);
  ASSERT_EQ(Sign(model), Sign(data()));

  const int wanted = OpsWanted();
  std::mt19937 rng(20270104);
  std::uniform_int_distribution<int64_t> delay(0, std::clamp<int64_t>(3 * oneOp, 500, 60000));
  int done = 0, rounds = 0, interrupted = 0, sales = 0, upgrades = 0;
  while (done < wanted && rounds < wanted * 20) {
    ++rounds;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) RunUntilKilled();
    std::this_thread::sleep_for(microseconds(delay(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own";
    interrupted += HasLeftoverTemporary(dataDir.path().string());

    // What a restart finds.
    GameDataManager::ResetInstance();
    GameDataManager::instance().LoadGameData();
    ASSERT_NE(GameDataManager::instance().lastLoadSource(), SaveFile::Source::none) << "round " << rounds;
    const Signature saved = Sign(data());
    int steps = 0;
    while (!(Sign(model) == saved)) {
      const Op op = Choose(model);
      // A save that the replay never meets holds a lost, doubled or half-made change.
      ASSERT_NE(op.kind, OpKind::none) << "round " << rounds << ": the save is no state the operations lead to";
      ASSERT_LT(steps, 10000) << "round " << rounds << ": the save is no state the operations lead to";
      Apply(model, op);
      (op.kind == OpKind::sell ? sales : upgrades)++;
      ++steps;
    }
    done += steps;
  }
  EXPECT_GE(done, wanted) << "in " << rounds << " rounds";
  EXPECT_GT(sales, 0);
  EXPECT_GT(upgrades, 0);
  // About one kill in ten lands inside a write; the short run is too short to be sure of one.
  if (wanted >= 200) {
    EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
  }
  std::printf("[hangar kill test] %d operations (%d upgrades, %d sales) over %d kills, %d inside a save; one operation %lld us\n",
              done, upgrades, sales, rounds, interrupted, static_cast<long long>(oneOp));
}

}  // namespace
