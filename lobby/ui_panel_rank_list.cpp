#include "lobby/ui_panel_rank_list.h"

#include <string>

#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_panel_ranking.h"
#include "online/arena_messages.h"
#include "online/web_request_manager.h"
#include "ui/ui_rank_info.h"

namespace {
constexpr int kTextWorldRanking = 7602;
constexpr int kTextCountryRanking = 7603;
constexpr int kTextMyRank = 7604;
constexpr int kTextMyPoints = 7605;

void SetLabel(const engine::Ref<engine::Text>& label, int index) {
  if (label) label->setText(TemplateManager::instance().GetText(index));
}
}  // namespace

void UIPanelRankList::Awake() {
  if (scroller) scroller->SetDataSource(this);
  const GameData& data = GameDataManager::instance().gameData;
  if (myRank) myRank->setText(std::to_string(data.GetRanking()));
  if (myPoint) myPoint->setText(std::to_string(data.GetLastPoint()));
  countryRankInfoList.clear();
  if (countryScrollRect) {
    for (UIRankInfo* row : countryScrollRect->gameObject()->GetComponentsInChildren<UIRankInfo>(true))
      countryRankInfoList.emplace_back(row);
  }
  isUpdateLock = false;
  ChangeLocalString();
}

void UIPanelRankList::ChangeLocalString() {
  SetLabel(worldTitle, kTextWorldRanking);
  SetLabel(countryTitle, kTextCountryRanking);
  SetLabel(myRankCaption, kTextMyRank);
  SetLabel(myPointCaption, kTextMyPoints);
}

void UIPanelRankList::ResetList() {
  isUpdateLock = true;
  // Numbered across every rank list of the process: a lobby started again makes a new list, whose
  // visits must not match an answer asked for by the old one.
  static int s_lastVisit = 0;
  m_visit = ++s_lastVisit;
  if (countryScrollRect) countryScrollRect->setVerticalNormalizedPosition(1.f);
  if (scroller) {
    if (engine::ScrollRect* s = scroller->GetComponent<engine::ScrollRect>()) s->setVerticalNormalizedPosition(1.f);
  }
  rankList.clear();
  countryRankList.clear();
  // The list view still holds rows of the old list: it forgets them at once.
  if (scroller) scroller->ReloadData();
  const GameData& data = GameDataManager::instance().gameData;
  if (myRank) myRank->setText(std::to_string(data.GetRanking()));
  if (myPoint) myPoint->setText(std::to_string(data.GetLastPoint()));
}

int UIPanelRankList::GetNumberOfCells(engine::RecycleListView&) { return static_cast<int>(rankList.size()); }

float UIPanelRankList::GetCellViewSize(engine::RecycleListView&, int) { return kRowHeight; }

engine::RecycleListCell* UIPanelRankList::GetCellView(engine::RecycleListView& list, int dataIndex, int) {
  if (dataIndex < 0 || dataIndex >= static_cast<int>(rankList.size()) || !rowTemplate) return nullptr;
  engine::RecycleListCell* cell = list.GetCellView(*rowTemplate);
  auto* row = dynamic_cast<UIRankInfo*>(cell);
  if (!row) return cell;
  row->UpdateRankUserInfo(rankList[static_cast<size_t>(dataIndex)]);
  row->uiPanelRanking = uiPanelRanking.get();
  return row;
}

void UIPanelRankList::Update() {
  if (isUpdateEnd || isUpdateLock || !scroller || rankList.empty()) return;
  if (scroller->EndDataIndex() < static_cast<int>(rankList.size()) - 1) return;
  isUpdateLock = true;
  WebRequestManager::instance()->SendArenaServerMessage(
      ArenaTag::kRankList, ArenaMessages::RankListAll(static_cast<int>(rankList.size())), ArenaTag::kRankListAll);
}

ENGINE_REGISTER_COMPONENT(UIPanelRankList) {
  t.Field("lobbyScene", &UIPanelRankList::lobbyScene)
      .Field("myRank", &UIPanelRankList::myRank)
      .Field("myPoint", &UIPanelRankList::myPoint)
      .Field("countryScrollRect", &UIPanelRankList::countryScrollRect)
      .Field("scroller", &UIPanelRankList::scroller)
      .Field("rowTemplate", &UIPanelRankList::rowTemplate)
      .Field("uiPanelRanking", &UIPanelRankList::uiPanelRanking)
      .Field("aniEffect", &UIPanelRankList::aniEffect)
      .Field("worldTitle", &UIPanelRankList::worldTitle)
      .Field("countryTitle", &UIPanelRankList::countryTitle)
      .Field("myRankCaption", &UIPanelRankList::myRankCaption)
      .Field("myPointCaption", &UIPanelRankList::myPointCaption);
  t.Method("ResetList", &UIPanelRankList::ResetList);
}
