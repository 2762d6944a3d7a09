// The game killed at random moments while it opens supply boxes: after every restart the save
// holds exactly the boxes not yet opened and the rewards of the ones that were, never a box gone
// without its rewards nor rewards given twice.
//
// Each child is the game: the brand scene's start-up, the lobby, then box after box through the
// supply-box menu. Before each opening it seeds the random draw with the number of boxes opened so
// far, so the parent knows in advance what every opening must leave in the save.
//
// The run in the test suite opens a few boxes; STEELRANK_KILL_OPENINGS=200 runs the full one:
//   STEELRANK_KILL_OPENINGS=200 build/asan/tests/tests_lobby --gtest_filter='SupplyBoxKill*'
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "core/global.h"
#include "core/scene_manager.h"
#include "data/save_file.h"
#include "engine/log.h"
#include "engine/random.h"
#include "lobby/lobby_panel_fixture.h"
#include "lobby/ui_panel_open_box.h"
#include "lobby/ui_reward_obj.h"

namespace {

constexpr uint32_t kSeedBase = 424242;

int Openings() {
  const char* v = std::getenv("STEELRANK_KILL_OPENINGS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 12;
}

// What the boxes change: the count, the coins, the items and the skills. Whether an item is on
// the mech shown is the lobby's business, not the boxes'.
std::string Fingerprint(const GameData& d) {
  GameData g;
  g.remainBoxCount = d.remainBoxCount;
  g.coin = d.coin;
  for (const auto& item : d.invenItemList) {
    auto copy = std::make_shared<InvenData>(*item);
    copy->isEquipItem = false;
    g.invenItemList.push_back(copy);
  }
  g.activeSkillList = d.activeSkillList;
  g.passiveSkillList = d.passiveSkillList;
  return SaveFile::Encode(g);
}

// The game, from its start until `stopAfter` boxes are open or none is left; exits 0 then.
[[noreturn]] void RunGame(int initialBoxes, int stopAfter) {
  engine::SetLogSink([](engine::LogLevel, std::string_view) {});
  auto world = std::make_unique<engine::World>();
  engine::ObjectTemplate::ClearCache();
  TemplateManager::ResetInstance();
  GameDataManager::ResetInstance();
  auto step = [&](int frames) {
    for (int i = 0; i < frames; ++i) world->Step(1.f / 60.f);
  };
  if (!world->LoadScene("BrandScene") || !Global::sceneManager()) ::_exit(3);
  step(2);
  Global::sceneManager()->ChangeScene(SceneType::LobbyScene);
  LobbyScene* lobby = nullptr;
  for (int i = 0; i < 1200 && !lobby; ++i) {
    step(1);
    SceneManager* sm = Global::sceneManager();
    if (!sm->m_isFading && sm->m_nextSceneType == SceneType::None) lobby = world->FindObjectOfType<LobbyScene>();
  }
  if (!lobby || !lobby->uiPanelOpenBox) ::_exit(4);
  UIPanelOpenBox* panel = lobby->uiPanelOpenBox.get();
  GameData& data = GameDataManager::instance().gameData;
  for (int opened = 0; opened < stopAfter; ++opened) {
    const int remain = data.GetRemainBoxCount();
    if (remain <= 0) break;
    engine::Random::InitState(kSeedBase + static_cast<uint32_t>(initialBoxes - remain));
    if (opened == 0) lobby->GoToOpenBoxMenu();
    else panel->ReOpenBoxAction();
    for (int i = 0; i < 3000 && panel->isShowingRewards(); ++i) step(1);
    if (panel->isShowingRewards()) ::_exit(5);
  }
  ::_exit(0);
}

class SupplyBoxKillTest : public LobbyPanelTest {};

TEST_F(SupplyBoxKillTest, KilledAtRandomMomentsBoxesAndRewardsAddUp) {
  const int target = Openings();
  GameData& d = Data();
  d.SetTutorialEndState();
  d.SetNickName("Pilot");
  d.SetArenaID("arena-kill");
  d.SetCurrentLevel(40);
  d.SetRemainBoxCount(target);
  ASSERT_TRUE(GameDataManager::instance().SaveGameData());

  // What the save must hold after n openings, drawn by the panel's own code from the same seeds.
  std::vector<std::string> expected{Fingerprint(d)};
  {
    UIPanelOpenBox* panel = AddPanel<UIPanelOpenBox>("UI/Lobby/PanelOpenBox");
    ASSERT_NE(panel, nullptr);
    GameDataManager& m = GameDataManager::instance();
    for (int n = 0; n < target; ++n) {
      engine::Random::InitState(kSeedBase + static_cast<uint32_t>(n));
      d.AddRemainBoxCount(-1);
      panel->avoidDupSkill_act.clear();
      panel->avoidDupSkill_pas.clear();
      panel->isAbleLearnActiveSkill = m.IsAbleLearnMoreActiveSkill();
      panel->isAbleLearnPassiveSkill = m.IsAbleLearnMorePassiveSkill();
      for (auto& card : panel->rewardObjList) panel->RewardOpenBoxProcess(*card);
      expected.push_back(Fingerprint(d));
    }
  }
  // The children are the only world from here on.
  world.reset();
  GameDataManager::ResetInstance();
  TemplateManager::ResetInstance();
  const std::string savePath = m_data.path().string() + "/" + GameDataManager::kSaveFileName;
  static_cast<engine::FakePlatform&>(engine::Platform::Get()).configPath = m_data.path().string();

  auto opened = [&](int round) {
    SaveFile::LoadResult r = SaveFile(savePath).Load();
    EXPECT_TRUE(r.data.has_value()) << "round " << round << ": no readable save";
    if (!r.data) return -1;
    const int n = target - r.data->GetRemainBoxCount();
    EXPECT_GE(n, 0);
    EXPECT_LE(n, target);
    if (n < 0 || n > target) return -1;
    EXPECT_EQ(Fingerprint(*r.data), expected[static_cast<size_t>(n)])
        << "round " << round << ": the save after " << n << " openings does not hold their rewards";
    return n;
  };
  auto spawn = [&](int stopAfter) {
    pid_t child = ::fork();
    if (child == 0) RunGame(target, stopAfter);
    return child;
  };

  // How long a start and two openings take on this machine, to spread the kills over them.
  const auto t0 = std::chrono::steady_clock::now();
  pid_t calib = spawn(2);
  ASSERT_GT(calib, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(calib, &status, 0), calib);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the game did not open its boxes: " << status;
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  int last = opened(-1);
  ASSERT_EQ(last, std::min(2, target));

  std::mt19937 rng(20270104);
  std::uniform_int_distribution<int64_t> delay(0, span.count() * 3 / 2);
  int rounds = 0, killed = 0;
  while (last < target && rounds < 40 * target) {
    ++rounds;
    pid_t child = spawn(target);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    killed += WIFSIGNALED(status);
    const int n = opened(rounds);
    ASSERT_GE(n, last) << "round " << rounds << ": boxes came back";
    last = n;
    if (HasFailure()) return;
  }
  // The rest without a kill: the game opens what is left and the total is exact.
  if (last < target) {
    pid_t child = spawn(target);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(opened(rounds + 1), target);
  EXPECT_GT(killed, 0);
  RecordProperty("kill_rounds", rounds);
  RecordProperty("kills", killed);
  std::printf("[SupplyBoxKill] %d openings, %d rounds, %d kills, start plus two openings %lld us\n", target, rounds,
              killed, static_cast<long long>(span.count()));
}

}  // namespace
