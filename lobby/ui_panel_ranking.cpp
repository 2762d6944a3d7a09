/*
 * Passes the ranking data through to the rank list component: the two list getters hand out its
 * vectors and SetUpdateEnd sets its flag, so the panel keeps no ranking of its own.
 */
#include "lobby/ui_panel_ranking.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_panel_rank_list.h"

void UIPanelRanking::ChangeRankingSequence(bool isDetail) { (void)isDetail; }
void UIPanelRanking::ChangeLocalString() {}

// Returns a reference, so what a caller writes lands directly in the rank list. Without a rank
// list both getters give the same m_noList, which keeps the reference valid.
std::vector<ArenaUserSimpleInfo>& UIPanelRanking::rankList() {
  return uiPanelRankList ? uiPanelRankList->rankList : m_noList;
}
std::vector<ArenaUserSimpleInfo>& UIPanelRanking::countryRankList() {
  return uiPanelRankList ? uiPanelRankList->countryRankList : m_noList;
}
void UIPanelRanking::SetUpdateEnd(bool isUpdateEnd) {
  if (uiPanelRankList) uiPanelRankList->isUpdateEnd = isUpdateEnd;
}
void UIPanelRanking::UpdateUserRankList() {}
void UIPanelRanking::UpdateCountryRankList() {}
void UIPanelRanking::UpdateWinnerUserInfo(const ArenaUserDetailInfoPtr& info) { (void)info; }
void UIPanelRanking::UpdateEnemyUserInfo(const ArenaUserDetailInfoPtr& info) { (void)info; }

ENGINE_REGISTER_COMPONENT(UIPanelRanking) {
  t.Field("lobbyScene", &UIPanelRanking::lobbyScene);
  t.Field("uiPanelRankList", &UIPanelRanking::uiPanelRankList);
  t.Method("ChangeRankingSequence", &UIPanelRanking::ChangeRankingSequence);
  t.Method("ChangeLocalString", &UIPanelRanking::ChangeLocalString);
  t.Method("UpdateCountryRankList", &UIPanelRanking::UpdateCountryRankList);
}
