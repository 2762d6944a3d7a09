// The skill menu (both tabs), a supply-box opening and the shop drawn at 1280x720 in the four languages, as
// the game shows them; the layout check finds no overlapping or overflowing text and no panels on
// top of each other. The pictures are written to <build>/screens/ for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/desktop/gl_util.h"
#include "engine/random.h"
#include "desktop/gl_fixture.h"
#include "lobby/lobby_fixture.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_panel_open_box.h"
#include "lobby/ui_panel_purchase.h"
#include "lobby/ui_panel_skill.h"
#include "lobby/ui_panel_user_info.h"
#include "lobby/ui_reward_obj.h"
#include "support/ui_layout_check.h"

namespace {

constexpr int kW = 1280, kH = 720;

struct Language {
  LocalIndex index;
  const char* name;
};

using WideGlTest = GlTestSized<kW, kH>;

class LobbyScreensTest : public GameStartFixture<WideGlTest>, public ::testing::WithParamInterface<Language> {
 protected:
  void SetUp() override {
    GameStartFixture<WideGlTest>::SetUp();
    if (HasFatalFailure()) return;
    StartGame();
    TemplateManager::instance().SetLocalIndex(static_cast<int>(GetParam().index));
    // A player some way in: skills learned at several levels, a few equipped, boxes to open.
    Data().SetTutorialEndState();
    Data().SetNickName("Pilot");
    Data().SetArenaID("arena-1");
    Data().SetCurrentLevel(12);
    int n = 0;
    for (auto& s : Data().GetActiveSkillList()) s->level = (n++ % 3 == 2) ? 0 : std::max(s->level, 1 + n % 7);
    for (auto& s : Data().GetPassiveSkillList()) s->level = (n++ % 4 == 0) ? 0 : 1 + n % 9;
    Data().GetSelectUnitSaveData()->equipActiveSkillList = {ActiveSkillType::gunshot, ActiveSkillType::swing,
                                                             ActiveSkillType::avoid, ActiveSkillType::missile};
    Data().SetRemainBoxCount(3);
    ChangeScene(SceneType::LobbyScene);
    lobby = world->FindObjectOfType<LobbyScene>();
    ASSERT_NE(lobby, nullptr);
  }

  // Draws the frame, writes it and returns the layout faults of the panel against the lobby's
  // own strips.
  std::vector<std::string> Shoot(engine::Component* panel, const std::string& what,
                                 const std::vector<std::string>& pieces = {}) {
    const Frame f = Draw();
    const std::string dir = std::string(STEELRANK_BINARY_DIR) + "/screens";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(engine::WritePng(dir + "/" + what + "_" + GetParam().name + ".png", f.rgba, f.width, f.height));
    std::vector<const engine::SceneObject*> panels = {panel->gameObject()};
    if (UIPanelUserInfo* u = lobby->uiPanelUserInfo.get()) panels.push_back(u->gameObject());
    if (engine::SceneObject* back = lobby->backMenuObj.get())
      if (auto* button = back->GetComponentInChildren<engine::Button>()) panels.push_back(button->gameObject());
    std::vector<std::string> faults = uicheck::LayoutFaults(*panel->gameObject(), panels);
    // The panel's own pieces must not cover each other either.
    std::vector<const engine::SceneObject*> inner;
    for (const std::string& p : pieces)
      if (engine::Transform* t = panel->transform().Find(p)) inner.push_back(t->gameObject());
    if (!inner.empty())
      for (const std::string& fault : uicheck::LayoutFaults(*panel->gameObject(), inner))
        if (fault.rfind("panels overlap", 0) == 0) faults.push_back(fault);
    return faults;
  }

  LobbyScene* lobby = nullptr;
};

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST_P(LobbyScreensTest, SkillMenuBothTabs) {
  lobby->GoToSkillMenu();
  Step(40);
  UIPanelSkill* panel = lobby->uiPanelSkill.get();
  ASSERT_NE(panel, nullptr);
  auto faults = Shoot(panel, "skill_active", {"Tabs", "EquipSlots", "ActivePanel"});
  EXPECT_TRUE(faults.empty()) << Join(faults);
  // The row scrolled to the last equipped skill, as its preview does it.
  panel->GoToCurrentEquipSkill(3);
  Step(2);
  faults = Shoot(panel, "skill_active_scrolled");
  EXPECT_TRUE(faults.empty()) << Join(faults);

  panel->skillTogle[1]->SetIsOn(true);
  Step(40);
  faults = Shoot(panel, "skill_passive", {"Tabs", "EquipSlots", "PassivePanel"});
  EXPECT_TRUE(faults.empty()) << Join(faults);
}

TEST_P(LobbyScreensTest, SupplyBoxOpening) {
  const std::vector<std::string> pieces = {"Box", "Rewards/Card0", "Rewards/Card1", "Rewards/Card2",
                                           "Rewards/Card3", "ReOpenBtn", "CloseBtn", "BoxCount",
                                           "Rewards/Card3/UnlockMsg", "Rewards/Card3/LevelUpMsg"};
  // Any passive reward is a new skill and any active one gains a level, so the cards show both
  // messages.
  for (auto& skill : Data().GetPassiveSkillList()) *skill = SkillInfo(skill->skillIndex, 0, 0);
  for (auto& skill : Data().GetActiveSkillList()) *skill = SkillInfo(skill->skillIndex, 3, 95);
  engine::Random::InitState(3);
  lobby->GoToOpenBoxMenu();
  UIPanelOpenBox* panel = lobby->uiPanelOpenBox.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isShowingRewards());
  Step(24);  // the lid coming off
  auto faults = Shoot(panel, "box_opening", {"Box", "CloseBtn", "BoxCount"});
  EXPECT_TRUE(faults.empty()) << Join(faults);
  Step(150);  // three cards shown, the counters running
  faults = Shoot(panel, "box_cards", {"Rewards/Card0", "Rewards/Card1", "Rewards/Card2", "BoxCount"});
  EXPECT_TRUE(faults.empty()) << Join(faults);
  ASSERT_TRUE(StepUntil([&] { return !panel->isShowingRewards(); }, 1200));
  Step(30);
  faults = Shoot(panel, "box_rewards", pieces);
  EXPECT_TRUE(faults.empty()) << Join(faults);

  // The shop, over the main menu.
  panel->ReturnMainMenu();
  lobby->PurchaseProcess();
  Step(30);
  UIPanelPurchase* shop = lobby->uiPanelPurchase.get();
  ASSERT_NE(shop, nullptr);
  ASSERT_TRUE(shop->gameObject()->activeInHierarchy());
  faults = Shoot(shop, "shop", {"BoxIcon", "Offer", "Price", "BuyBtn", "CloseBtn"});
  // The main menu stays usable beside it: the shop covers neither its buttons nor the status graph.
  std::vector<const engine::SceneObject*> beside = {shop->gameObject()};
  for (const char* p : {"MainMenu/Status", "MainMenu/ShopBtn", "MainMenu/OpenBoxBtn", "MainMenu/OptionBtn",
                        "MainMenu/BattleBtn"})
    if (engine::Transform* t = shop->transform().parent()->Find(p)) beside.push_back(t->gameObject());
  EXPECT_GE(beside.size(), 5u);
  for (const std::string& fault : uicheck::LayoutFaults(*shop->gameObject(), beside))
    if (fault.rfind("panels overlap", 0) == 0) faults.push_back(fault);
  EXPECT_TRUE(faults.empty()) << Join(faults);
}

INSTANTIATE_TEST_SUITE_P(Languages, LobbyScreensTest,
                         ::testing::Values(Language{LocalIndex::ko, "ko"}, Language{LocalIndex::en, "en"},
                                           Language{LocalIndex::jp, "jp"}, Language{LocalIndex::ch, "ch"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
