#pragma once
// The lobby's ranking menu: the world and country rankings with the rank-1 player's mech on the
// turntable (list view), and a tapped player's mech with its parameters and skills, from where a
// friendly battle against it starts (detail view). It is the arena answers' ranking panel.
#include <vector>

#include "data/arena_user_detail_info.h"
#include "engine/ref.h"
#include "engine/ui.h"
#include "online/arena_scene_handlers.h"

class LobbyScene;
class UIPanelRankList;
class UIPanelRankDetail;
class UIRankInfo;
class Unit;

class UIPanelRanking : public engine::Component, public IArenaRankingHandler {
 public:
  engine::Ref<LobbyScene> lobbyScene;
  engine::Ref<UIPanelRankList> uiPanelRankList;
  engine::Ref<UIPanelRankDetail> uiPanelRankDetail;
  engine::Ref<UIRankInfo> winnerRankUserInfo, enemyRankUserInfo;
  engine::Ref<engine::UIPlayEffect> aniEffect;
  ArenaUserDetailInfoPtr enemyInfo, winnerInfo;
  std::vector<engine::Ref<engine::Text>> localStringList;  // 0: back, 1: friendly battle
  engine::Ref<engine::Text> titleText;

  // After each page of the world ranking.
  void UpdateUserRankList() override;
  void UpdateCountryRankList() override;
  void UpdateEnemyUserInfo(const ArenaUserDetailInfoPtr& info) override;
  void UpdateWinnerUserInfo(const ArenaUserDetailInfoPtr& info) override;
  // The list view (false) or the opened player's detail (true).
  void ChangeRankingSequence(bool isDetail);
  void ChangeLocalString();
  // The detail's own back button.
  void BackToList() { ChangeRankingSequence(false); }
  // The detail's battle button: a friendly battle against the opened player.
  void EnterFriendlyBattle();
  bool isDetailShown() const { return m_isDetail; }

  // The rank list's state, for the arena answers.
  std::vector<ArenaUserSimpleInfo>& rankList() override;
  std::vector<ArenaUserSimpleInfo>& countryRankList() override;
  void SetUpdateEnd(bool isUpdateEnd) override;
  int rankListVisit() const override;

  // A lobby display unit rebuilt as the snapshot's mech: slots of the wrong kind dropped, the
  // snapshot's level, parts and skills, parameters recomputed.
  static void RebuildUnit(Unit& unit, ArenaSaveData& snapshot);

  void Awake() override;
  void Start() override { ChangeLocalString(); }

 private:
  std::vector<ArenaUserSimpleInfo> m_noList;
  bool m_isDetail = false;
};
