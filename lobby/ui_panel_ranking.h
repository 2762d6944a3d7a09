#pragma once
// The ranking menu: the world and country rankings, the rank-1 player's mech and the detail of
// an opened player, from where a friendly battle starts. The arena answers reach it through the
// lobby (IArenaRankingHandler).
#include <vector>

#include "data/arena_user_detail_info.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "online/arena_scene_handlers.h"

class LobbyScene;
class UIPanelRankList;

class UIPanelRanking : public engine::Component, public IArenaRankingHandler {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes
  engine::Ref<UIPanelRankList> uiPanelRankList;

  void ChangeRankingSequence(bool isDetail);
  void ChangeLocalString();

  // IArenaRankingHandler: the lists live in the rank list.
  std::vector<ArenaUserSimpleInfo>& rankList() override;
  std::vector<ArenaUserSimpleInfo>& countryRankList() override;
  void SetUpdateEnd(bool isUpdateEnd) override;
  void UpdateUserRankList() override;
  void UpdateCountryRankList() override;
  void UpdateWinnerUserInfo(const ArenaUserDetailInfoPtr& info) override;
  void UpdateEnemyUserInfo(const ArenaUserDetailInfoPtr& info) override;

 private:
  // Used only while the panel has no rank list (the lobby does not hand it out then).
  std::vector<ArenaUserSimpleInfo> m_noList;
};
