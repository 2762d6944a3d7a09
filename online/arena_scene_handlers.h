#pragma once
// What the arena answers call in the lobby and in the battle scene. LobbyScene and BattleScene
// implement these and register themselves with WebRequestManager when they start; an answer acts
// only on the scene registered when it arrives.
#include <memory>
#include <vector>

#include "data/arena_user_detail_info.h"
#include "data/arena_user_simple_info.h"
#include "engine/ref.h"
#include "online/pop_up_sink.h"

// The lobby's ranking panel with its rank list.
class IArenaRankingHandler {
 public:
  virtual ~IArenaRankingHandler() = default;
  // The growing lists of the rank list.
  virtual std::vector<ArenaUserSimpleInfo>& rankList() = 0;
  virtual std::vector<ArenaUserSimpleInfo>& countryRankList() = 0;
  // Set when the last page of the user ranking has arrived; paging stops.
  virtual void SetUpdateEnd(bool isUpdateEnd) = 0;
  virtual void UpdateUserRankList() = 0;
  virtual void UpdateCountryRankList() = 0;
  virtual void UpdateWinnerUserInfo(const ArenaUserDetailInfoPtr& info) = 0;
  virtual void UpdateEnemyUserInfo(const ArenaUserDetailInfoPtr& info) = 0;
};

// Kept as engine::Ref<IArenaLobbyHandler>; a component answers lifeToken() with its own token
// (see IPopUpSink).
class IArenaLobbyHandler {
 public:
  virtual ~IArenaLobbyHandler() = default;
  virtual const std::shared_ptr<engine::LifeToken>& lifeToken() const = 0;

  // None while the scene has no pop-up manager.
  virtual IPopUpSink* popUpManager() = 0;
  // None unless the lobby has its ranking panel and rank list.
  virtual IArenaRankingHandler* rankingPanel() = 0;

  virtual void BattleStart() = 0;
  virtual void SendMyMechInfoSave() = 0;
  virtual void RequestUserNickname() = 0;
  virtual void RequestResetGameData() = 0;
  virtual void ResetAndGoToTitle(bool isReset) = 0;
  // The user strip's UpdateMyArenaInfo.
  virtual void UpdateMyArenaInfo() = 0;
  // The opponents' request ("battle_enemy_get") brought no opponents: it could not be sent, the
  // transfer failed, or the answer carried a failure code or no rows. `isPopUpShown`: the request
  // layer has already shown its failure pop-up.
  virtual void OnBattleEnemyGetFailed(bool isPopUpShown) { (void)isPopUpShown; }
};

class IArenaBattleHandler {
 public:
  virtual ~IArenaBattleHandler() = default;
  virtual const std::shared_ptr<engine::LifeToken>& lifeToken() const = 0;

  virtual IPopUpSink* popUpManager() = 0;
  // The battle's live ranking rows.
  virtual std::vector<ArenaUserSimpleInfo>& battleRankingList() = 0;
  virtual void ReloadBattleLevel(bool isReloadBGShow) = 0;
  virtual void ReloadRankingList() = 0;
  virtual void ShowBattleResults(int ranking) = 0;
  // The battle's report ("battle_end_modify") got no ranking back: it could not be sent, the
  // transfer failed, or the answer carried a failure code or no ranking. `isPopUpShown`: the
  // request layer has already shown its failure pop-up.
  virtual void OnBattleEndReportFailed(bool isPopUpShown) { (void)isPopUpShown; }
};
