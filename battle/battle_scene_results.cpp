// The end of a battle: the result sequence of each mode, the arena report of a ranking battle and
// the rewards the result panel counts up.
#include <algorithm>
#include <cstdint>

#include "battle/battle_scene.h"
#include "battle/follow_cam.h"
#include "battle/status_displays.h"
#include "battle/battle_desktop_controls.h"
#include "battle/ui_joystic.h"
#include "battle/ui_panel_results.h"
#include "data/game_data_manager.h"
#include "engine/log.h"
#include "engine/object.h"
#include "ui/ui_pop_up_manager.h"
#include "online/arena_messages.h"
#include "online/pop_up_sink.h"
#include "online/web_request_manager.h"
#include "units/unit.h"

namespace {

// Shown when the ranking report brought no ranking back.
constexpr int kTextNetworkFailure = 1040;

// A ranking battle given up this early (seconds left) pays nothing; so does a defense battle given
// up before wave 3.
constexpr int kRankingNoPayTimeLeft = 481;
constexpr int kDefenseNoPayLastWave = 2;

GameData& Data() { return GameDataManager::instance().gameData; }

// The battle formulas work in single precision and cut toward zero.
int64_t TruncScaled(int64_t value, float factor) {
  return static_cast<int64_t>(static_cast<float>(value) * factor);
}

}  // namespace

engine::Routine BattleScene::BattleResultsEvent() {
  if (moveJoystic) moveJoystic->DragEnd();
  if (attackJoystic) attackJoystic->DragEnd();
  if (desktopControls) desktopControls->ReleaseAll();
  // The controls go at once; the rest of the HUD (ammunition, arrows, plates) stays until the
  // result panel opens over it.
  if (panel_control) panel_control->SetActive(false);
  if (panel_skill) panel_skill->SetActive(false);

  co_await engine::WaitForSeconds(2.f);
  SetBattleHudShown(false);

  switch (currentBattleType) {
    case BattleType::defense:
      if (followCam && core_start) followCam->SetTarget(core_start.get());
      ShowBattleResults(0);
      break;
    case BattleType::friendly:
      ChangeMainCameraTarget();
      if (panelResults_friendly) {
        panelResults_friendly->SetActive(true);
        if (auto* panel = panelResults_friendly->GetComponent<UIPanelResultsFriendly>()) panel->ShowWinner(FriendlyWinner());
      }
      break;
    case BattleType::ranking: {
      ChangeMainCameraTarget();
      Unit* me = mainUnit.get();
      if (!me) {
        engine::LogWarning("[BattleScene::BattleResultsEvent] no player mech to report");
        break;
      }
      GameData& data = Data();
      const int oldPoint = data.GetLastPoint();
      const int finalPoint = me->energyPoint;
      // The panel opens with the answer (ShowBattleResults) or after its failure
      // (OnBattleEndReportFailed).
      WebRequestManager::instance()->SendArenaServerMessage(
          ArenaTag::kBattleEndModify, ArenaMessages::BattleEndModify(data.GetArenaID().value_or(""), oldPoint, finalPoint));
      data.SetBestLastPoint(finalPoint);
      break;
    }
    default:
      break;
  }
}

Unit* BattleScene::FriendlyWinner() const {
  Unit* me = mainUnit.get();
  Unit* rival = nullptr;
  for (const auto& ref : enemyUnitList)
    if (Unit* u = ref.get()) {
      rival = u;
      break;
    }
  const bool meUp = me && me->isAlive && !isStopBattle, rivalUp = rival && rival->isAlive;
  if (meUp && !rivalUp) return me;
  if (rivalUp && !meUp) return rival;
  return nullptr;
}

void BattleScene::ShowBattleResults(int rank) {
  GameData& data = Data();
  m_isResultRankUnknown = false;
  temp_rank = rank;
  temp_increaseRank = data.ranking >= 1 ? static_cast<int64_t>(data.ranking) - rank : 0;
  data.ranking = rank;
  FillBattleResults();
  SetBattleHudShown(false);
  if (uiPanelResults) uiPanelResults->Show();
}

void BattleScene::OnBattleEndReportFailed(bool isPopUpShown) {
  engine::LogWarning("[BattleScene::OnBattleEndReportFailed] the ranking report failed; paying without a ranking");
  if (!isPopUpShown) {
    if (IPopUpSink* popUp = popUpManager()) {
      PopUpMessage message;
      message.type = PopUpActionType::Btn1;
      message.textIndex = kTextNetworkFailure;
      message.text = PopUpText(kTextNetworkFailure);
      popUp->ShowPopUp(std::move(message));
    }
  }
  StartRoutine(ShowResultsAfterReportFailure());
}

engine::Routine BattleScene::ShowResultsAfterReportFailure() {
  // The panel comes once the player has read the failure.
  co_await engine::WaitWhile([this] {
    UIPopUpManager* popUp = uiPopUpManager.get();
    return popUp && popUp->IsPopUpObject();
  });
  // The arena did not confirm a ranking: the stored one stays and the panel shows it as unknown.
  m_isResultRankUnknown = true;
  temp_rank = Data().ranking;
  temp_increaseRank = 0;
  FillBattleResults();
  SetBattleHudShown(false);
  if (uiPanelResults) uiPanelResults->Show();
}

void BattleScene::FillBattleResults() {
  Unit* me = mainUnit.get();
  temp_score = me ? me->energyPoint : 0;
  temp_lastPoint = me ? me->lastPoint : 0;
  temp_killCount = me ? me->temp_destroyCount : 0;
  temp_maxCombo = banner_combo ? banner_combo->maxComboCount : 0;
  temp_getExp = 0;
  temp_getCoin = 0;

  const bool isRanking = currentBattleType == BattleType::ranking;
  const bool isDefense = currentBattleType == BattleType::defense;
  if (isStopBattle && ((isRanking && timeLimit >= kRankingNoPayTimeLeft) || (isDefense && battleWave <= kDefenseNoPayLastWave)))
    return;

  const int64_t E = temp_score, K = temp_killCount, C = temp_maxCombo, W = battleWave;
  if (isRanking) {
    temp_getExp = 2 * std::min<int64_t>(TruncScaled(E, 0.75f) + 10 * K + 8 * C + 50, 5000);
    temp_getCoin = 2 * (100 * C + 80 * K + 100 + TruncScaled(E, 2.25f));
  } else if (isDefense) {
    temp_getExp = 2 * std::min<int64_t>(10 * (K + W) + TruncScaled(E, 0.75f) + 8 * C, 12000);
    temp_getCoin = 2 * (20 * (K + W) + 100 * C + TruncScaled(E, 2.25f));
  }
}
