#pragma once
// The ranking menu's lists: the world ranking in a recycling list view of 65-point rows, paged 50
// at a time as the player scrolls to its end, and a fixed set of country rows.
#include <vector>

#include "data/arena_user_simple_info.h"
#include "engine/ref.h"
#include "engine/ui.h"

class LobbyScene;
class UIPanelRanking;
class UIRankInfo;

class UIPanelRankList : public engine::Component, public engine::IRecycleListSource {
 public:
  static constexpr float kRowHeight = 65.f;

  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes
  engine::Ref<engine::Text> myRank, myPoint;
  engine::Ref<engine::ScrollRect> countryScrollRect;
  std::vector<engine::Ref<UIRankInfo>> countryRankInfoList;  // the rows under countryScrollRect
  engine::Ref<engine::RecycleListView> scroller;
  engine::Ref<engine::SceneObject> rowTemplate;  // the user row the list view copies
  engine::Ref<UIPanelRanking> uiPanelRanking;
  std::vector<ArenaUserSimpleInfo> rankList;
  std::vector<ArenaUserSimpleInfo> countryRankList;
  bool isUpdateEnd = false;   // the last page has arrived
  bool isUpdateLock = true;   // a page request is under way
  engine::Ref<engine::UIPlayEffect> aniEffect;
  // Headings and captions of the lists.
  engine::Ref<engine::Text> worldTitle, countryTitle, myRankCaption, myPointCaption;

  // Lobby entry: both lists emptied and shown from the top; answers to pages asked for before
  // this belong to the previous visit and are dropped (visit()).
  void ResetList();
  int visit() const { return m_visit; }
  void ChangeLocalString();

  int GetNumberOfCells(engine::RecycleListView& list) override;
  float GetCellViewSize(engine::RecycleListView& list, int dataIndex) override;
  // None for a data index outside the list.
  engine::RecycleListCell* GetCellView(engine::RecycleListView& list, int dataIndex, int cellIndex) override;

  void Awake() override;
  void Update() override;

 private:
  int m_visit = 0;
};
