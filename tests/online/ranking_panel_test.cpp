// The lobby's ranking menu against the real server: the world ranking paged as the list scrolls,
// the country ranking, a tapped row opening that player's mech, and answers of an earlier visit.
#include <set>

#include "data/game_data_manager.h"
#include "lobby/ui_panel_rank_detail.h"
#include "lobby/ui_panel_rank_list.h"
#include "lobby/ui_panel_ranking.h"
#include "lobby/ui_skill_simple_info.h"
#include "lobby_online_fixture.h"
#include "ui/ui_rank_info.h"
#include "units/parts.h"
#include "units/unit.h"

namespace online_test {
namespace {

class RankingPanelTest : public LobbyOnlineTest {
 protected:
  UIPanelRanking& ranking() { return *lobby->uiPanelRanking; }
  UIPanelRankList& list() { return *lobby->uiPanelRanking->uiPanelRankList; }
  engine::RecycleListView& view() { return *list().scroller; }
  void OpenRanking() {
    lobby->GoToRankingMenu();
    Settle();
    Step(20);
  }
  // Scrolls the world list to its end; the list asks for the next page by itself.
  void ScrollToEnd() {
    view().GetComponent<engine::ScrollRect>()->setVerticalNormalizedPosition(0.f);
    Step(2);
    Settle();
    Step(2);
  }
  // Every row held is rank i + 1, once.
  void ExpectExactRanks(size_t count) {
    ASSERT_EQ(list().rankList.size(), count);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(list().rankList[i].rank, static_cast<int>(i) + 1) << i;
  }
  std::vector<std::string> VisibleRowTexts() {
    std::vector<std::string> out;
    for (engine::RecycleListCell* c : view().VisibleCells())
      if (auto* row = dynamic_cast<UIRankInfo*>(c)) out.push_back(row->nickNameLabel->text);
    return out;
  }
};

TEST_F(RankingPanelTest, WorldRankingPagesOneTwoThreeWithExactRanks) {
  AddPlayers(120);
  EnterLobby();
  OpenRanking();
  ExpectExactRanks(50);
  EXPECT_FALSE(list().isUpdateEnd);
  EXPECT_FALSE(list().isUpdateLock);
  EXPECT_EQ(list().rankList[0].userName, "P1");
  const auto shown = VisibleRowTexts();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "1. P1");
  EXPECT_LT(shown.size(), 12u) << "only the rows in sight exist";
  EXPECT_EQ(UIPanelRankList::kRowHeight, view().CellOffset(1) - view().CellOffset(0));

  ScrollToEnd();
  ExpectExactRanks(100);
  EXPECT_EQ(list().rankList[50].userName, "P51");
  // The rows in sight stayed where they were: the view did not jump to the top.
  EXPECT_GT(view().StartDataIndex(), 40);

  ScrollToEnd();
  ExpectExactRanks(121);  // P1..P120 and the player, last with no points
  EXPECT_EQ(list().rankList[119].userName, "P120");
  EXPECT_EQ(list().rankList[120].userName, "Me");
  EXPECT_TRUE(list().isUpdateEnd) << "a page of 21 is the last";
  ScrollToEnd();
  EXPECT_EQ(list().rankList.size(), 121u) << "no page after the last";
  const auto last = VisibleRowTexts();
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back(), "121. Me");

  // The rank-1 player's row and mech in the list view.
  ASSERT_TRUE(ranking().winnerInfo);
  EXPECT_EQ(ranking().winnerInfo->simpleInfo.userName, "P1");
  EXPECT_EQ(ranking().winnerRankUserInfo->nickNameLabel->text, "1. P1");
  EXPECT_TRUE(lobby->winnerUnit->gameObject()->activeSelf());
  EXPECT_FALSE(lobby->mainUnit->gameObject()->activeSelf());
}

TEST_F(RankingPanelTest, CountryRankingFillsOneRowPerCountry) {
  AddPlayers(9);
  EnterLobby();
  OpenRanking();
  ASSERT_EQ(list().countryRankList.size(), 3u);
  ASSERT_GE(list().countryRankInfoList.size(), 4u);
  for (size_t i = 0; i < list().countryRankInfoList.size(); ++i) {
    UIRankInfo* row = list().countryRankInfoList[i].get();
    EXPECT_EQ(row->gameObject()->activeSelf(), i < 3) << i;
  }
  // Points fall with the player number: kr holds P1, P4, P7, the most.
  const UIRankInfo& first = *list().countryRankInfoList[0];
  EXPECT_EQ(first.country, "kr");
  EXPECT_EQ(first.nickNameLabel->text, "1. " + TemplateManager::instance().GetCountryCode3("kr"));
  EXPECT_EQ(first.pointLabel->text, std::to_string(list().countryRankList[0].point));
}

TEST_F(RankingPanelTest, TappedRowOpensThatPlayersMechAndItsSkills) {
  EnterLobby();
  AddPlayers(12);  // with the player's mech as the lobby has equipped it
  OpenRanking();
  // The third row, as the player taps it.
  UIRankInfo* row = nullptr;
  for (engine::RecycleListCell* c : view().VisibleCells())
    if (c->dataIndex == 2) row = dynamic_cast<UIRankInfo*>(c);
  ASSERT_NE(row, nullptr);
  Tap(row);
  Settle();
  Step(20);
  EXPECT_TRUE(ranking().isDetailShown());
  EXPECT_TRUE(ranking().uiPanelRankDetail->gameObject()->activeSelf());
  EXPECT_FALSE(list().gameObject()->activeSelf());
  EXPECT_EQ(ranking().enemyRankUserInfo->nickNameLabel->text, "3. P3");
  EXPECT_TRUE(lobby->arenaUnit->gameObject()->activeSelf());
  EXPECT_FALSE(lobby->winnerUnit->gameObject()->activeSelf());
  EXPECT_FALSE(lobby->backMenuObj->activeSelf()) << "the detail has its own back button";
  ASSERT_TRUE(temp().targetUnitInfo);
  EXPECT_EQ(temp().targetUnitInfo->simpleInfo.userName, "P3");
  // The opened mech is that player's snapshot: its parts and its equipped skills.
  const UnitSaveData& shown = *lobby->arenaUnit->unitSaveData;
  const UnitSaveData& sent = *temp().targetUnitInfo->arenaSaveData->mainUnitData;
  EXPECT_EQ(shown.equipActiveSkillList, sent.equipActiveSkillList);
  // Built as it stands on the turntable: the head sits where the player's own mech (the same
  // parts, in the sample players' snapshot) has it, not collapsed onto the body.
  ASSERT_TRUE(lobby->arenaUnit->_head);
  ASSERT_TRUE(lobby->mainUnit->_head);
  const auto headHeight = [](Unit& u) { return u._head->transform().position().y - u.transform().position().y; };
  EXPECT_NEAR(headHeight(*lobby->arenaUnit), headHeight(*lobby->mainUnit), 0.05f);
  int activeShown = 0;
  for (const auto& r : ranking().uiPanelRankDetail->activeSkillList) activeShown += r->gameObject()->activeSelf();
  EXPECT_EQ(activeShown, static_cast<int>(std::min(sent.equipActiveSkillList.size(),
                                                   ranking().uiPanelRankDetail->activeSkillList.size())));

  // Back: the list again with the rank-1 player on the turntable.
  ranking().uiPanelRankDetail->BackToList();
  Step();
  EXPECT_FALSE(ranking().isDetailShown());
  EXPECT_TRUE(list().gameObject()->activeSelf());
  EXPECT_TRUE(lobby->backMenuObj->activeSelf());
  EXPECT_TRUE(lobby->winnerUnit->gameObject()->activeSelf());

  // The player's own row opens nothing.
  lobby->uiPanelRanking->UpdateEnemyUserInfo([&] {
    auto me = std::make_shared<ArenaUserDetailInfo>(*temp().targetUnitInfo);
    me->simpleInfo.userName = "Me";
    return me;
  }());
  EXPECT_FALSE(ranking().isDetailShown());
}

TEST_F(RankingPanelTest, LeavingAndEnteringDuringAPageRequestGivesNoDuplicateRow) {
  AddPlayers(120);
  EnterLobby();
  // The first page asked for twice: enter, leave and enter again before any answer.
  lobby->GoToRankingMenu();
  lobby->ReturnMainMenu();
  lobby->GoToRankingMenu();
  Settle();
  Step(10);
  ExpectExactRanks(50);

  // A second page under way when the player leaves and comes back: it belongs to the old visit.
  view().GetComponent<engine::ScrollRect>()->setVerticalNormalizedPosition(0.f);
  Step(2);
  EXPECT_TRUE(list().isUpdateLock) << "the next page is asked for";
  lobby->ReturnMainMenu();
  lobby->GoToRankingMenu();
  Settle();
  Step(10);
  ExpectExactRanks(50);
  std::set<std::string> names;
  for (const auto& r : list().rankList) names.insert(r.userName);
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(VisibleRowTexts().front(), "1. P1") << "the list starts at the top again";
  // Paging goes on from there.
  ScrollToEnd();
  ExpectExactRanks(100);
}

TEST_F(RankingPanelTest, ServerDownDuringAPageShowsTheFailureAndTheMenuStaysUsable) {
  AddPlayers(60);
  EnterLobby();
  OpenRanking();
  ExpectExactRanks(50);
  const std::string good = *web().battle_server_addr;
  web().battle_server_addr = "https://localhost:" + std::to_string(ClosedPort()) + "/";
  ScrollToEnd();
  EXPECT_EQ(TopMessage({1040}), 1040);
  EXPECT_FALSE(popUps->waitObj->activeSelf());
  EXPECT_EQ(list().rankList.size(), 50u);
  PressOk();
  // A row tapped while the server is gone: the failure, and the list stays.
  UIRankInfo* row = dynamic_cast<UIRankInfo*>(view().VisibleCells().front());
  ASSERT_NE(row, nullptr);
  Tap(row);
  Settle();
  EXPECT_EQ(TopMessage({1040}), 1040);
  EXPECT_FALSE(ranking().isDetailShown());
  PressOk();
  web().battle_server_addr = good;
  // The lost page keeps the list locked until the menu is entered again; then it pages on.
  lobby->ReturnMainMenu();
  OpenRanking();
  ExpectExactRanks(50);
  ScrollToEnd();
  ExpectExactRanks(61);
}

}  // namespace
}  // namespace online_test
