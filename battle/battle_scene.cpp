#include "battle/battle_scene.h"

#include "battle/follow_cam.h"
#include "battle/gen_position.h"
#include "battle/radar_control.h"
#include "battle/status_displays.h"
#include "battle/ui_joystic.h"
#include "battle/ui_panel_results.h"
#include "battle/ui_skill_icon.h"
#include "engine/camera.h"
#include "engine/object.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/ui_pop_up_manager.h"
#include "lobby/ui_rank_info.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(BattleScene) {
  t.Base<SceneBase>();
  t.Field("currentBattleType", &BattleScene::currentBattleType)
      .Field("attackReloadTime", &BattleScene::attackReloadTime)
      .Field("brokenCore", &BattleScene::brokenCore)
      .Field("topRankList", &BattleScene::topRankList)
      // controls and cameras
      .Field("mainCamera", &BattleScene::mainCamera)
      .Field("defenseCamera", &BattleScene::defenseCamera)
      .Field("followCam", &BattleScene::followCam)
      .Field("minimapCam", &BattleScene::minimapCam)
      .Field("radarControl", &BattleScene::radarControl)
      .Field("arrowControl", &BattleScene::arrowControl)
      .Field("attackJoystic", &BattleScene::attackJoystic)
      .Field("moveJoystic", &BattleScene::moveJoystic)
      .Field("attackSkill", &BattleScene::attackSkill)
      .Field("skillIconList", &BattleScene::skillIconList)
      .Field("ammoCountText", &BattleScene::ammoCountText)
      .Field("reloadObj", &BattleScene::reloadObj)
      .Field("reloadGauge", &BattleScene::reloadGauge)
      .Field("attackDirObj", &BattleScene::attackDirObj)
      // HUD and panels
      .Field("uiPopUpManager", &BattleScene::uiPopUpManager)
      .Field("uiMyInfo", &BattleScene::uiMyInfo)
      .Field("uiEnemyInfo", &BattleScene::uiEnemyInfo)
      .Field("uiCoreInfo", &BattleScene::uiCoreInfo)
      .Field("uiStartCounter", &BattleScene::uiStartCounter)
      .Field("uiEndBanner", &BattleScene::uiEndBanner)
      .Field("uiTimeOverBanner", &BattleScene::uiTimeOverBanner)
      .Field("uiVictoryBanner", &BattleScene::uiVictoryBanner)
      .Field("uiWaveBanner", &BattleScene::uiWaveBanner)
      .Field("destroyUnitInfo", &BattleScene::destroyUnitInfo)
      .Field("banner_hit", &BattleScene::banner_hit)
      .Field("banner_dmg", &BattleScene::banner_dmg)
      .Field("banner_combo", &BattleScene::banner_combo)
      .Field("killUnitCount", &BattleScene::killUnitCount)
      .Field("timeLimitText", &BattleScene::timeLimitText)
      .Field("uiPanelResults", &BattleScene::uiPanelResults)
      .Field("uiPanelReload", &BattleScene::uiPanelReload)
      .Field("panelResults_friendly", &BattleScene::panelResults_friendly)
      .Field("panel_control", &BattleScene::panel_control)
      .Field("panel_skill", &BattleScene::panel_skill)
      .Field("panel_myInfo", &BattleScene::panel_myInfo)
      .Field("btn_close", &BattleScene::btn_close)
      // tutorial
      .Field("tutorial_panel", &BattleScene::tutorial_panel)
      .Field("tutorialEff", &BattleScene::tutorialEff)
      .Field("tutorialMessage", &BattleScene::tutorialMessage)
      .Field("tutorial_plane", &BattleScene::tutorial_plane)
      // markers
      .Field("tutorial_start", &BattleScene::tutorial_start)
      .Field("core_start", &BattleScene::core_start)
      .Field("tutorial_event", &BattleScene::tutorial_event)
      // timer and defense
      .Field("timeLimit_max", &BattleScene::timeLimit_max)
      .Field("defenseGoalTextObj", &BattleScene::defenseGoalTextObj)
      .Field("defenseGoalLabel", &BattleScene::defenseGoalLabel)
      .Field("defenseWaveText", &BattleScene::defenseWaveText)
      .Field("defenseRemainEnemyText", &BattleScene::defenseRemainEnemyText);
}

void BattleScene::Awake() {}
void BattleScene::OnEnable() {}
void BattleScene::OnDisable() {}
void BattleScene::Start() {}
void BattleScene::Update() {}
void BattleScene::OnDestroy() {}

IPopUpSink* BattleScene::popUpManager() { return uiPopUpManager.get(); }

// Set-up of each mode: being written.
void BattleScene::ReloadBattleLevel(bool) {}
