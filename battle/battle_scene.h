#pragma once
// The battle scene's controller. One scene serves every mode: at start it reads the mode the lobby
// chose, fills the pool, collects the map's spawn markers and sets the battle up; it then runs the
// battle (timer, refills, waves, the live ranking), its end and results, the controls and the HUD.
//
// Every reference to a scene object is scene data and may be missing; every use skips a missing one.
// Each display call is also recorded in the `shown...` lists (the newest last, at most kMaxShown
// kept), which tests read.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/input_control.h"
#include "engine/ring_buffer.h"
#include "core/scene_base.h"
#include "data/arena_user_detail_info.h"
#include "data/arena_user_simple_info.h"
#include "data/battle_type.h"
#include "data/skill_types.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "online/arena_scene_handlers.h"
#include "units/unit_bot.h"

namespace engine {
class Camera;
class Image;
class SceneObject;
class Text;
class Transform;
class UIPlayEffect;
}  // namespace engine
class Unit;
class UIHpInfo;
class GenPosition;
class UIPopUpManager;
class UIJoystic;
class UISkillIcon;
class FollowCam;
class MinimapCam;
class RadarControl;
class UIArrowController;
class UIMyInfo;
class UIStartCounter;
class UIBanner;
class UIDestroyUnitInfo;
class UIShowingEffect;
class UIComboEffect;
class UIPanelResults;
class UIPanelReload;
class UIRankInfo;
class BattleDesktopControls;
class OccluderFade;

// The HUD's flashes and banners, as the units ask for them.
enum class BattleBanner : int32_t { hit = 0, dmg = 1, combo = 2, victory = 3, destroyed = 4 };

class BattleScene : public SceneBase, public IArenaBattleHandler {
 public:
  // AI on/off distance to the focus unit, squared (about 22.36 units).
  static constexpr float checkActiveDist_ai = 500.f;

  // ================= mode and units =================
  BattleType currentBattleType = BattleType::ranking;
  engine::Ref<Unit> mainUnit;   // the player's mech
  engine::Ref<Unit> focusUnit;  // what the camera, radar and AI distance centre on
  engine::Ref<UnitBot> coreUnit;  // the defense core
  engine::Ref<engine::SceneObject> brokenCore;
  engine::Ref<UnitBot> tutorialBot;
  std::vector<engine::Ref<Unit>> enemyUnitList;  // the arena players' mechs
  std::vector<engine::Ref<Unit>> unitBotList;
  std::vector<engine::Ref<engine::SceneObject>> orbsList, itemBoxList, effcetItemList;
  std::vector<ArenaUserSimpleInfo> rankingList;
  ArenaUserSimpleInfo myRankInfo;
  bool hasMyRankInfo = false;
  std::vector<engine::Ref<UIRankInfo>> topRankList;  // the first five are used
  std::deque<std::string> retireNicknameList;       // destroyed arena mechs waiting to come back

  // ================= controls and cameras =================
  std::unique_ptr<InputControl> inputControl;
  engine::Vector2 mechMoveVal, mechAttVal;
  bool isPadControl = false, isPadAttControl = false;
  engine::Ref<engine::Camera> mainCamera, defenseCamera;
  engine::Ref<FollowCam> followCam;
  engine::Ref<MinimapCam> minimapCam;
  engine::Ref<RadarControl> radarControl;
  engine::Ref<UIArrowController> arrowControl;
  engine::Ref<UIJoystic> attackJoystic, moveJoystic;
  engine::Ref<UISkillIcon> attackSkill;             // the main-gun button
  std::vector<engine::Ref<UISkillIcon>> skillIconList = std::vector<engine::Ref<UISkillIcon>>(4);
  engine::Ref<engine::Text> ammoCountText;
  engine::Ref<engine::SceneObject> reloadObj;
  engine::Ref<engine::Image> reloadGauge;
  engine::Ref<engine::SceneObject> attackDirObj;  // the aiming indicator
  // The desktop layer: mouse aim and fire, the key map, the help over the battle.
  std::unique_ptr<BattleDesktopControls> desktopControls;
  engine::Ref<OccluderFade> occluderFade;  // on the main camera: walls in the view turn to glass
  engine::Ref<engine::SceneObject> helpPanel;
  engine::Ref<engine::Text> helpTitle, helpHint;
  std::vector<engine::Ref<engine::Text>> helpActionTexts, helpKeyTexts;
  // Seconds the main-gun button takes to reload an empty magazine.
  float attackReloadTime = 3.f;

  // ================= HUD and panels =================
  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<UIMyInfo> uiMyInfo, uiEnemyInfo, uiCoreInfo;
  engine::Ref<UIStartCounter> uiStartCounter;
  engine::Ref<UIBanner> uiEndBanner, uiTimeOverBanner, uiVictoryBanner, uiWaveBanner;
  engine::Ref<UIDestroyUnitInfo> destroyUnitInfo;
  engine::Ref<UIShowingEffect> banner_hit, banner_dmg;
  engine::Ref<UIComboEffect> banner_combo;
  engine::Ref<engine::Text> killUnitCount, timeLimitText;
  engine::Ref<UIPanelResults> uiPanelResults;
  engine::Ref<UIPanelReload> uiPanelReload;
  engine::Ref<engine::SceneObject> panelResults_friendly;
  engine::Ref<engine::SceneObject> panel_control, panel_skill, panel_myInfo, btn_close;

  // ================= flags =================
  bool isReadyForBattle = false;  // the player may aim, fire and use skills
  bool isStopBattle = false;      // the player gave up
  bool isEndDefense = false;

  // ================= tutorial =================
  bool isTutorial = false;
  bool isMessageUpdateEnd = false;
  int tutorialIndex = 0;
  engine::Ref<engine::SceneObject> tutorial_panel;
  engine::Ref<engine::UIPlayEffect> tutorialEff;
  engine::Ref<engine::Text> tutorialMessage;
  std::vector<engine::Ref<engine::SceneObject>> tutorial_plane =
      std::vector<engine::Ref<engine::SceneObject>>(3);

  // ================= spawn points =================
  engine::Ref<GenPosition> startPos;
  std::vector<engine::Ref<GenPosition>> enemyGenPosList, itemGenPosList, startGenPosList;
  std::vector<std::vector<engine::Ref<GenPosition>>> defenseGenPosList =
      std::vector<std::vector<engine::Ref<GenPosition>>>(4);
  int currentGenPosIndex = 0;
  engine::Ref<engine::SceneObject> tutorial_start;
  engine::Ref<engine::SceneObject> core_start;
  std::vector<engine::Ref<engine::SceneObject>> tutorial_event =
      std::vector<engine::Ref<engine::SceneObject>>(3);

  // ================= results =================
  int64_t temp_score = 0, temp_lastPoint = 0, temp_rank = 0, temp_increaseRank = 0, temp_killCount = 0,
          temp_maxCombo = 0, temp_getCoin = 0, temp_getExp = 0;

  // ================= timer and defense =================
  int timeLimit = 600;  // seconds
  int timeLimit_max = 600;
  int battleWave = 1;
  int remainEnemyCount = 20;     // enemies of the wave not yet spawned
  int remainEnemyCountMax = 20;  // enemies of the wave
  engine::Ref<engine::SceneObject> defenseGoalTextObj;
  engine::Ref<engine::Text> defenseGoalLabel, defenseWaveText, defenseRemainEnemyText;

  // ================= engine hooks =================
  BattleScene();
  ~BattleScene() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // ================= set-up (battle_scene.cpp) =================
  void ReloadBattleLevel(bool isReloadBGShow) override;
  void ReloadFriendlyBattle(bool isReloadBGShow);
  void ReloadDefenseBattle(bool isReloadBGShow);
  void LoadMyUnit();
  Unit* LoadEnemyUnit(const ArenaUserDetailInfoPtr& detailInfo, GenPosition* gen);
  void AddDefenseCoreUnit(engine::SceneObject* obj);
  void AddNewUnitBot(engine::SceneObject* gen, UnitBotType botType);
  void AddNewUnitBot(engine::Vector3 pos, UnitBotType botType);
  void ClearAllObjects();
  void GoToLobbyScene();
  engine::Routine BattleStartCounter();
  engine::Routine DefenseInfoShow();

  // ================= battle loop (battle_scene_loop.cpp) =================
  void CheckDistByActivate_AI();
  void CheckDistByActivate_AI_simple();
  void NextWaveProcess();
  int GetCurrentRemainEnemyMax() const;
  UnitBotType GetCurrentWaveBot() const;
  void AddNewEnergyBall(engine::Vector3 pos, int point);
  void RandomGenInstanceItemBox(engine::Transform* form);
  void ReloadRankingList() override;
  void UpdateRankingList();
  void hiddenRankingList();
  int GetArenaUnitPoint(const std::string& userName) const;
  void ShowTimeOverBanner();
  // Only while the battle is fought: it ends with the player's victory.
  void ShowVictoryBanner();
  void ShowDestroyedBanner();
  void DefenseGameEndProcess();
  void StopBattle();
  void ShowStopBattleBanner();
  void ChangeMainCameraTarget();
  void AllStopAniEnemyUnit();
  engine::Routine OneSecendEvent();
  engine::Routine DefenseGenSecendEvent();
  // "{0:D2}:{1:D2}" of timeLimit, on timeLimitText.
  void ShowTimeLimit();
  // Ends of a battle since the scene started (one per set-up at most).
  int battleEndCount() const { return m_battleEndCount; }

  // ================= results (battle_scene_results.cpp) =================
  engine::Routine BattleResultsEvent();
  void ShowBattleResults(int rank) override;
  // Who won the friendly duel: the mech still standing (none when both fell or neither did).
  Unit* FriendlyWinner() const;
  // The ranking report got no ranking back: after the failure pop-up the panel opens with the
  // battle's rewards and the ranking unknown; the stored ranking stays as it was.
  void OnBattleEndReportFailed(bool isPopUpShown) override;
  // The panel on screen shows no ranking: the arena did not confirm one.
  bool IsResultRankUnknown() const { return m_isResultRankUnknown; }

  // ================= tutorial (battle_scene_tutorial.cpp) =================
  void TutorialReady();
  engine::Routine TutorialEvent();
  void ShowTutorialMessage(const std::string& msg);
  engine::Routine TutorialNextMessageEventDelay(float delayT);
  engine::Routine TutorialEndReturnToLobby();
  void TutorialStopAndGoLobby();
  void AddNewTutorialDummyBot(engine::SceneObject* obj);

  // ================= controls (battle_scene_controls.cpp) =================
  void TestKeyInput();
  void UnitMoveToManual(engine::Vector3 angle, float accel);
  void UnitMoveStop();
  void UnitAttackAngleControl(engine::Vector3 angle);
  void UnitAttackAngleStop();
  // The aiming arrow under the mech turned as a stick at `angle` would turn it, without aiming.
  void ShowAimIndicator(engine::Vector3 angle);
  void SkillActionToInput(int index, bool isPress);
  UISkillIcon* GetSkillIcon(ActiveSkillType skillType);
  void ForceReloadMagazine();
  // The hacking debuff empties the magazine whatever it held.
  void HackedReloadMagazine();
  void ShowMainUnitAmmo();
  void SetUnitAni() {}
  // The button of that skill starts its recharge (GetSkillIcon(type)->SetUsingSkill()).
  void SetSkillIconUsing(ActiveSkillType type);
  // The player's magazine ran empty: the main-gun button reloads (attackSkill->ReloadMagagine()).
  void ReloadMagagine();
  bool isAttackReloading() const;

  // ================= status displays (battle_scene_displays.cpp) =================
  // A floating number over the unit: damage taken, 0 for a blocked hit, negative for a repair.
  void ShowDamageNum(Unit* unit, int damageVal);
  void ShowMessageObj(Unit* unit, const std::string& msg, engine::Color32 color);
  // banner_hit, banner_dmg and banner_combo.
  void ShowBanner(BattleBanner banner);
  // The kill feed (destroyUnitInfo->AddShow).
  void AddDestroyUnitInfo(const std::string& nickname, const std::string& nationFlag);
  void UpdateKillCount();
  // The points on a unit's HP plate (UIHpInfo::UpdatePoint) after its energy points changed.
  void UpdateHpInfoPoint(Unit* unit);
  void AddHpInfoObject(Unit* curUnit);
  // Screen rectangles of the fixed HUD pieces shown now (worked out once a frame): plates,
  // numbers and arrows keep clear of them.
  const std::vector<engine::Rect>& HudBlockedRects();
  // The battle HUD (sticks, buttons, ammunition, arrows, plates); hidden behind the result panels.
  void SetBattleHudShown(bool shown);
  bool isBattleHudShown() const { return m_battleHudShown; }

  // ================= arena answers =================
  const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return engine::Component::lifeToken(); }
  IPopUpSink* popUpManager() override;
  std::vector<ArenaUserSimpleInfo>& battleRankingList() override { return rankingList; }

  // ================= what the displays were asked to show =================
  static constexpr size_t kMaxShown = 512;
  struct ShownDamageNum {
    engine::Ref<Unit> unit;
    int damageVal = 0;
  };
  struct ShownMessage {
    engine::Ref<Unit> unit;
    std::string msg;
    engine::Color32 color;
  };
  struct ShownKill {
    std::string nickname, nationFlag;
  };
  struct EnergyBallDrop {
    engine::Vector3 pos;
    int point = 0;
  };
  engine::RingBuffer<ShownDamageNum> shownDamageNums;
  engine::RingBuffer<ShownMessage> shownMessages;
  engine::RingBuffer<BattleBanner> shownBanners;
  engine::RingBuffer<ShownKill> shownKills;
  engine::RingBuffer<engine::Ref<Unit>> shownHpInfoPoints;
  std::deque<ActiveSkillType> shownSkillIconsUsing;
  std::deque<EnergyBallDrop> energyBallDrops;
  std::deque<engine::Vector3> itemBoxDrops;
  std::string ammoText;       // "{ammo} / {capacity}"
  std::string killCountText;  // the player's kills
  int attackReloadCount = 0;  // reloads the main-gun button started

  // Rings with room for all of it from the start (see ReservePools): recording allocates nothing.
  template <typename T>
  static void Record(engine::RingBuffer<T>& list, T entry) {
    list.push_back(entry);
    if (list.size() > kMaxShown) list.pop_front();
  }
  template <typename T>
  static void Record(std::deque<T>& list, T entry) {
    list.push_back(std::move(entry));
    if (list.size() > kMaxShown) list.pop_front();
  }

 private:
  // Each part of the controller keeps its private state in its own block below.
  // --- set-up and loop ---
  void ReservePools();
  void CollectMarkers();
  // The common reset: timer, queue and backdrop, then the units and the countdown.
  void ResetBattleState(bool isReloadBGShow);
  void ResetBattleField();
  // The closing steps of every set-up: reload display, ammunition, radar.
  void FinishSetUp();
  // False when this set-up's battle has already ended: one battle has one end.
  bool ClaimBattleEnd();
  void ShowEndBanner();
  void OneSecendPass();
  void RankingRefill();
  void UpdateLiveRanking();
  ArenaUserSimpleInfo* MyRankRow();
  int AliveBotCount() const;
  bool m_battleEnded = false;
  std::string m_endBannerText;  // the end banner's own text, for the battles after a give-up
  int m_battleEndCount = 0;
  // --- controls ---
  bool IsGunButtonHeld() const;
  engine::Routine AttackReload();
  engine::RoutineHandle m_reloadRoutine;
  bool m_isReloading = false;
  // --- results ---
  // temp_score ... temp_getExp from the player's mech, the combo counter and the mode.
  void FillBattleResults();
  engine::Routine ShowResultsAfterReportFailure();
  bool m_isResultRankUnknown = false;
  // --- tutorial ---
  // A pass of TutorialEvent on the current step.
  void TutorialStep();
  // --- displays ---
  std::vector<engine::Rect> m_hudBlocked;
  int64_t m_hudBlockedFrame = -1;
  bool m_battleHudShown = true;
  std::vector<UIHpInfo*> m_plateScratch;  // the plates hidden at once, with room from set-up
};
