// The ranking panels on their own: the user strip's coin counter, the skill rows of the detail,
// the rank list as the list view's data source, and the country rows.
#include <gtest/gtest.h>

#include "core/sound_manager.h"
#include "data/active_skill.h"
#include "data/game_data_manager.h"
#include "data/passive_skill.h"
#include "data/template_manager.h"
#include "engine/audio.h"
#include "engine/object_template.h"
#include "engine/resources.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "lobby/ui_panel_rank_list.h"
#include "lobby/ui_panel_ranking.h"
#include "lobby/ui_panel_user_info.h"
#include "lobby/ui_skill_simple_info.h"
#include "support/world_fixture.h"
#include "ui/ui_rank_info.h"

namespace {

using engine::SceneObject;

// Builds ranking panels from their real templates under a bare canvas, without the lobby scene.
// The resource root, the screen size and the singletons are global to the process, so SetUp puts
// them into a known state and TearDown undoes that for the tests that follow. Tests open a panel
// with Open, change the game data or the panel's lists, and step frames to see the result.
class RankingPanelsTest : public WorldTest {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(1280, 720);
    WorldTest::SetUp();
    // Saved before it is replaced, so TearDown can put it back.
    m_oldRoot = engine::Resources::Root();
    engine::Resources::SetRoot(STEELRANK_RESOURCE_DIR);
    TemplateManager::ResetInstance();
    GameDataManager::ResetInstance();
    ASSERT_TRUE(TemplateManager::instance().LoadTemplates());
    // Fixes the language, so literal texts and GetText results do not depend on the machine's
    // settings.
    TemplateManager::instance().SetLocalIndex(static_cast<int>(LocalIndex::en));
    SoundManager::instance();
    canvas = world->CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
  }
  void TearDown() override {
    // The world goes first, so panels are taken down while the singletons they use still hold
    // their data. The resource root and the screen follow last.
    WorldTest::TearDown();
    GameDataManager::ResetInstance();
    TemplateManager::ResetInstance();
    engine::Resources::SetRoot(m_oldRoot);
    engine::Screen::Reset();
  }
  // Creates the template under the canvas, activates it and runs one frame so that its components
  // can start. Returns null if the template is missing or its root object has no T, so callers
  // assert on the result.
  template <typename T>
  T* Open(const char* path) {
    SceneObject* o = engine::Instantiate(path, &canvas->transform());
    EXPECT_NE(o, nullptr) << path;
    if (o) o->SetActive(true);
    Step();
    return o ? o->GetComponent<T>() : nullptr;
  }
  GameData& Data() { return GameDataManager::instance().gameData; }

  SceneObject* canvas = nullptr;

 private:
  std::string m_oldRoot;
};

// The shown amount moves by a power of ten that shrinks with the distance left: with 1234 to go it
// moves 1000, with 234 to go 100, with 34 to go 10.
TEST_F(RankingPanelsTest, CoinCounterStepsByTheRuleThenSnaps) {
  UIPanelUserInfo* strip = Open<UIPanelUserInfo>("UI/Lobby/PanelUserInfo");
  ASSERT_NE(strip, nullptr);
  const int64_t start = Data().GetCoinValue();
  strip->AddCoin(1234);
  EXPECT_EQ(Data().GetCoinValue(), start + 1234) << "the game data changes at once";
  std::vector<int64_t> shown;
  // The bound of 50 frames turns a counter that never arrives into a failed comparison instead of
  // an endless loop.
  while (strip->isUpdate && shown.size() < 50) {
    Step();
    shown.push_back(strip->currentCoin_ex - start);
  }
  // Steps of 1000, 100, 100, 10, 10, 10, 1, 1, 1; the last lands 1 short, which snaps in the same
  // frame (the rule; the worked example in the notes counts one step of 1 less).
  EXPECT_EQ(shown, (std::vector<int64_t>{1000, 1100, 1200, 1210, 1220, 1230, 1231, 1232, 1234}));
  EXPECT_EQ(strip->goldText->text, std::to_string(start + 1234));

}

TEST_F(RankingPanelsTest, CoinCounterCountsDownASpending) {
  // Adding the difference brings the balance to exactly 300000. It is done before the strip opens,
  // so the strip starts at that amount and has nothing to count.
  Data().AddCoinValue(300000 - Data().GetCoinValue());
  UIPanelUserInfo* strip = Open<UIPanelUserInfo>("UI/Lobby/PanelUserInfo");
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->goldText->text, "300000");
  // The target is 300000 - 212345 = 87655.
  strip->AddCoin(-212345);
  std::vector<int64_t> shown;
  while (strip->isUpdate && shown.size() < 100) {
    Step();
    shown.push_back(strip->currentCoin_ex);
  }
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0], 200000) << "a distance above 100000 moves 100000";
  EXPECT_EQ(shown[1], 100000);
  // After two steps 12345 coins are left to go, which is no longer above 100000, so the step drops
  // to 10000.
  EXPECT_EQ(shown[2], 90000) << "then 10000 while above 10000";
  EXPECT_EQ(shown.back(), 87655);
}

// One row object serves both skill kinds: icon 0 is for active skills, icon 1 for passive ones.
// The same row is updated twice here, so the second update also has to undo what the first one
// showed.
TEST_F(RankingPanelsTest, SkillRowsShowIconNameLevelAndExperience) {
  UISkillSimpleInfo* row = Open<UISkillSimpleInfo>("UI/Lobby/SkillSimpleInfo");
  ASSERT_NE(row, nullptr);
  ActiveSkill missile(ActiveSkillType::missile);
  missile.level = 7;
  missile.curExp = 45;
  row->UpdateActiveSkillInfo(&missile);
  EXPECT_TRUE(row->isActiveSkill);
  EXPECT_TRUE(row->skillIcon[0]->gameObject()->activeSelf());
  EXPECT_FALSE(row->skillIcon[1]->gameObject()->activeSelf());
  EXPECT_EQ(row->skillIcon[0]->sprite, SkillInfo::GetSkillIconImageName(ActiveSkillType::missile));
  EXPECT_EQ(row->skillName->text, TemplateManager::instance().GetText(310000 + static_cast<int>(ActiveSkillType::missile)));
  // The level is padded to two digits, and 45 of 100 experience fills 0.45 of the gauge.
  EXPECT_EQ(row->expValue->text, "Lv 07. 45/100");
  EXPECT_FLOAT_EQ(row->expGauge->fillAmount, 0.45f);

  PassiveSkill armor(static_cast<PassiveSkillType>(3));
  armor.level = 12;
  armor.curExp = 0;
  row->UpdatePassiveSkillInfo(&armor);
  EXPECT_FALSE(row->skillIcon[0]->gameObject()->activeSelf());
  EXPECT_TRUE(row->skillIcon[1]->gameObject()->activeSelf());
  // Passive names start at text 320000, so type 3 reads 320003; active names start at 310000.
  EXPECT_EQ(row->skillName->text, TemplateManager::instance().GetText(320003));
  EXPECT_EQ(row->expValue->text, "Lv 12. 0/100");
  // A null skill leaves the row as it was, so the passive skill's text is still expected below.
  row->UpdateActiveSkillInfo(nullptr);  // nothing for none
  EXPECT_EQ(row->expValue->text, "Lv 12. 0/100");
}

TEST_F(RankingPanelsTest, ResetListEmptiesTheViewAndNoCellComesFromOutsideTheList) {
  UIPanelRanking* ranking = Open<UIPanelRanking>("UI/Lobby/PanelRanking");
  ASSERT_NE(ranking, nullptr);
  UIPanelRankList& list = *ranking->uiPanelRankList;
  EXPECT_EQ(list.uiPanelRanking.get(), ranking);
  // Ranks 1 to 30 with scores falling from 1000 to 971. The list is filled directly, so the
  // scroller has to be told to reload.
  for (int i = 0; i < 30; ++i) list.rankList.emplace_back(i + 1, 1000 - i, "P" + std::to_string(i + 1), "kr");
  list.scroller->ReloadData();
  Step();
  ASSERT_FALSE(list.scroller->VisibleCells().empty());
  // Valid indices run from 0 to 29; one past either end gives null instead of reading outside the
  // list.
  EXPECT_EQ(list.GetCellView(*list.scroller, 30, 0), nullptr);
  EXPECT_EQ(list.GetCellView(*list.scroller, -1, 0), nullptr);
  EXPECT_EQ(list.GetCellViewSize(*list.scroller, 3), 65.f);

  // Read before the reset. The test asks only that the number changes, not by how much.
  const int visit = list.visit();
  list.ResetList();
  EXPECT_TRUE(list.isUpdateLock);
  EXPECT_NE(list.visit(), visit);
  EXPECT_TRUE(list.rankList.empty());
  // The view forgot the old rows at once: nothing reads rows that no longer exist.
  EXPECT_TRUE(list.scroller->VisibleCells().empty());
  EXPECT_EQ(list.scroller->NumberOfCells(), 0);
  // Later frames must not bring rows back either.
  Step(3);
  EXPECT_TRUE(list.scroller->VisibleCells().empty());
}

TEST_F(RankingPanelsTest, CountryRowsShowTheThreeLetterCodeAndUnknownCountriesTheUnFlag) {
  UIPanelRanking* ranking = Open<UIPanelRanking>("UI/Lobby/PanelRanking");
  ASSERT_NE(ranking, nullptr);
  UIPanelRankList& list = *ranking->uiPanelRankList;
  // One known country and one unknown, so that the third row object, which has no entry, can be
  // checked to be hidden.
  list.countryRankList = {{1, 900, "", "kr"}, {2, 800, "", "zz"}};
  ranking->UpdateCountryRankList();
  ASSERT_GE(list.countryRankInfoList.size(), 3u);
  UIRankInfo& kr = *list.countryRankInfoList[0];
  EXPECT_TRUE(kr.gameObject()->activeSelf());
  EXPECT_EQ(kr.nickNameLabel->text, "1. " + TemplateManager::instance().GetCountryCode3("kr"));
  EXPECT_EQ(kr.nationFlag->sprite, "kr");
  UIRankInfo& unknown = *list.countryRankInfoList[1];
  // An unknown code does not leave the row blank: it gets the fallback code and flag, and its rank
  // is still shown.
  EXPECT_EQ(unknown.nickNameLabel->text, "2. UNI");
  EXPECT_EQ(unknown.nationFlag->sprite, "un");
  EXPECT_FALSE(list.countryRankInfoList[2]->gameObject()->activeSelf());
}

}  // namespace
