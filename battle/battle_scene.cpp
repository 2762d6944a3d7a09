#include "battle/battle_scene.h"

#include <fmt/format.h>

#include <algorithm>

#include "battle/battle_desktop_controls.h"
#include "battle/battle_scene_links.h"
#include "battle/occluder_fade.h"
#include "battle/follow_cam.h"
#include "battle/gen_position.h"
#include "battle/radar_control.h"
#include "battle/status_displays.h"
#include "battle/ui_joystic.h"
#include "battle/ui_panel_results.h"
#include "battle/ui_skill_icon.h"
#include "core/global.h"
#include "core/object_pool_manager.h"
#include "core/scene_manager.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/navigation.h"
#include "engine/physics_system.h"
#include "engine/object.h"
#include "engine/object_template.h"
#include "engine/random.h"
#include "engine/screen.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "field/item_box.h"
#include "ui/ui_pop_up_manager.h"
#include "ui/ui_rank_info.h"
#include "online/arena_messages.h"
#include "online/pop_up_sink.h"
#include "online/web_request_manager.h"
#include "units/arena_mech_check.h"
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
      .Field("helpPanel", &BattleScene::helpPanel)
      .Field("helpTitle", &BattleScene::helpTitle)
      .Field("helpHint", &BattleScene::helpHint)
      .Field("helpActionTexts", &BattleScene::helpActionTexts)
      .Field("helpKeyTexts", &BattleScene::helpKeyTexts)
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

namespace {

using engine::SceneObject;
using engine::Vector3;

// One line of the reservation table; ReservePools passes the three values straight to the pool.
struct PoolReservation {
  const char* path;
  int copies;
  bool isUI;
};

// What a battle takes from the pool while it runs, made before it starts.
constexpr PoolReservation kBattlePools[] = {
    {"Effect/ParalysisEffect", 20, false},  {"Effect/InfiAmmoEffect", 20, false},
    {"Effect/PowUpEffect", 20, false},      {"Effect/getEnergyOrb", 20, false},
    {"Effect/Impulse_flare", 20, false},    {"Effect/ProtectShield", 20, false},
    {"Effect/HealEffect", 20, false},       {"Effect/HealEffectInstant", 20, false},
    {"Effect/Explosion_bot", 50, false},    {"Effect/Explosion_missile", 20, false},
    {"Effect/Explosion_emp", 20, false},    {"Effect/pulsewave_hacking", 20, false},
    {"Effect/plasma_beam", 20, false},      {"Effect/GenEffect", 20, false},
    {"Prefabs/BulletObj", 50, false},       {"Prefabs/PlasmaObj", 50, false},
    {"Prefabs/MissileObj", 50, false},      {"Prefabs/EnergyOrb", 50, false},
    {"Prefabs/MineObj", 20, false},         {"Prefabs/AirBeamObj", 20, false},
    {"Prefabs/instance_infinity", 10, false}, {"Prefabs/instance_power", 10, false},
    {"Prefabs/instance_repair", 10, false}, {"Prefabs/instance_shield", 10, false},
    {"Unit/FieldItemBox", 40, false},       {"Unit/BotUnit_Fighter", 50, false},
    {"UI/DamageNum", 100, true},            {"UI/DamageMsg", 10, true},
};
// Trees kept for the pools to grow into during the battle, so that a pool running dry (a new peak
// of plates, shots or numbers in use, or a pool made on first use) makes its copies without new
// storage. Sized from the simulator's peaks over many seeds, with room to spare.
constexpr PoolReservation kBattleSpares[] = {
    {"UI/HpInfo_enemy", 100, true}, {"UI/DamageNum", 20, true}, {"UI/DamageMsg", 10, true},
    {"Effect/HackingEffect", 12, false},
};
constexpr PoolReservation kDefenseSpares[] = {
    {"Prefabs/BulletObj", 200, false},
};
// Routines alive at once beyond those of the set-up (bots, plates, shots), with room to spare.
constexpr size_t kRoutineRoom = 256;
// Colliders in one grid cell at once in defense, where bots and shots crowd round the core, with
// room to spare (the simulator's peaks stay below it). Ranking keeps the engine's room: its cells
// rarely outgrow it, and the larger cells cost it about 1.5 % of its speed.
constexpr size_t kPhysicsCellRoom = 32;
// Touching pairs at once (defense's shots on the core's crowd reach the most), with room to spare;
// as many pairs of a shot and what it passes through.
constexpr size_t kPhysicsContactRoom = 1024;
// Colliders a physics step or query works on at once (every collider of a crowded field).
constexpr size_t kPhysicsWorkRoom = 1024;
// Bots alive at once, with room to spare (defense keeps at most 20 coming).
constexpr size_t kBotListRoom = 128;
// The same templates BotPath returns for the defense kinds, so a new defense bot needs an entry in
// both.
constexpr const char* kDefensePools[] = {"Unit/BotUnit_Bomb", "Unit/BotUnit_Valcan", "Unit/BotUnit_Plasma",
                                         "Unit/BotUnit_Rocket", "Unit/BotUnit_Beam"};

// The template of a bot kind; none for the core (made by AddDefenseCoreUnit) or an unknown kind.
std::string_view BotPath(UnitBotType type) {
  switch (type) {
    case UnitBotType::ranking_enemy: return "Unit/BotUnit_Fighter";
    case UnitBotType::defense_valcan: return "Unit/BotUnit_Valcan";
    case UnitBotType::defense_plasma: return "Unit/BotUnit_Plasma";
    case UnitBotType::defense_rocket: return "Unit/BotUnit_Rocket";
    case UnitBotType::defense_beam: return "Unit/BotUnit_Beam";
    case UnitBotType::defense_bomb: return "Unit/BotUnit_Bomb";
    default: return {};
  }
}

// An animator installs its controller (binding every clip) on first use, which for a pooled bot is
// its first hand-out, mid-battle. Done here for the pool's bots instead: nothing touches a free
// bot's animator before that, so it starts the same, and the hand-out needs no new storage.
void ReadyPooledAnimators(const ObjectPoolManager& pool, std::string_view path) {
  const auto* objects = pool.PooledObjects(path);
  if (!objects) return;
  for (const auto& obj : *objects)
    if (const SceneObject* o = obj.get())
      o->ForEachComponentInChildren<engine::Animator>(
          [](engine::Animator* a) {
            if (!a->controller.empty()) a->runtimeAnimatorController();
          },
          true);
}

// Accepts null, so a scene that leaves a HUD field unset just goes without that piece.
void SetShown(SceneObject* obj, bool on) {
  if (obj) obj->SetActive(on);
}
// Switches the whole object the component sits on, not the component alone.
void SetShown(engine::Component* c, bool on) {
  if (c) c->gameObject()->SetActive(on);
}
void SetText(engine::Text* text, std::string value) {
  if (text) text->setText(std::move(value));
}

// Puts a freshly made unit where it belongs; an agent on the unit is moved along.
void PlaceUnit(SceneObject* obj, Vector3 pos, engine::Quaternion rot) {
  obj->transform().setPosition(pos);
  obj->transform().setRotation(rot);
  // A disabled agent is left alone; the transform alone places such a unit.
  if (auto* agent = obj->GetComponent<engine::NavMeshAgent>(); agent && agent->enabled()) agent->Warp(pos);
}

// The plate is an object of its own taken from the pool, so it has to be switched off separately
// when its unit goes.
void HidePlate(Unit* unit) {
  if (UIHpInfo* plate = unit ? unit->uiHpInfo.get() : nullptr) plate->gameObject()->SetActive(false);
}

// A plate from the pool for a unit; none while the pool has no plate template.
UIHpInfo* TakePlate(const char* path) {
  SceneObject* obj = ObjectPoolManager::instance()->GetObject(path, true, true);
  return obj ? obj->GetComponent<UIHpInfo>() : nullptr;
}

}  // namespace

// ---- engine hooks ----

BattleScene::BattleScene() = default;
BattleScene::~BattleScene() = default;

void BattleScene::Awake() {
  if (UIPopUpManager* p = uiPopUpManager.get()) p->currentSceneType = SceneType::BattleScene;
  inputControl = std::make_unique<InputControl>();
  desktopControls = std::make_unique<BattleDesktopControls>(this);
  InputControl::MechActions mech = inputControl->Mech();
  if (engine::InputAction* a = mech.Move()) {
    a->performed.Add([this](const InputCallbackContext& c) { mechMoveVal = c.ReadValue<engine::Vector2>(); });
    a->canceled.Add([this](const InputCallbackContext&) { mechMoveVal = engine::Vector2::zero(); });
  }
  if (engine::InputAction* a = mech.Attack()) {
    a->performed.Add([this](const InputCallbackContext& c) { mechAttVal = c.ReadValue<engine::Vector2>(); });
    a->canceled.Add([this](const InputCallbackContext&) { mechAttVal = engine::Vector2::zero(); });
  }
  if (engine::InputAction* a = mech.Reload())
    a->performed.Add([this](const InputCallbackContext&) { ForceReloadMagazine(); });
  engine::InputAction* skills[4] = {mech.Skill01(), mech.Skill02(), mech.Skill03(), mech.Skill04()};
  for (int i = 0; i < 4; ++i) {
    if (!skills[i]) continue;
    skills[i]->performed.Add(
        [this, i](const InputCallbackContext&) { SkillActionToInput(i, true); });
    skills[i]->canceled.Add(
        [this, i](const InputCallbackContext&) { SkillActionToInput(i, false); });
  }

  // The HUD pieces are templates of their own and cannot name the scene: they get it here.
  if (attackJoystic) attackJoystic->battleScene = this;
  if (moveJoystic) moveJoystic->battleScene = this;
  if (attackSkill) attackSkill->battleScene = this;
  for (auto& icon : skillIconList)
    if (icon) icon->battleScene = this;
  if (radarControl) radarControl->battleScene = this;
  if (uiPanelResults) uiPanelResults->battleScene = this;
  if (uiStartCounter) uiStartCounter->battleScene = this;
  for (UIMyInfo* info : {uiMyInfo.get(), uiEnemyInfo.get(), uiCoreInfo.get()})
    if (info) info->battleScene = this;
  // The stop button asks whether to give up, as the back key does.
  if (engine::Button* stop = btn_close ? btn_close->GetComponent<engine::Button>() : nullptr) {
    engine::Ref<BattleScene> self(this);
    stop->onClick.AddListener([self] {
      if (BattleScene* s = self.get()) s->StopBattle();
    });
  }
}

void BattleScene::OnEnable() {
  if (inputControl) inputControl->Mech().Enable();
}

void BattleScene::OnDisable() {
  if (inputControl) inputControl->Mech().Disable();
}

void BattleScene::OnDestroy() {
  if (WebRequestManager::exists()) {
    WebRequestManager* web = WebRequestManager::instance();
    // Another battle scene may have registered itself in the meantime; only this scene's own
    // registration is taken back.
    if (web->battleScene.get() == this) web->SetArenaBattleScene(nullptr);
  }
  if (inputControl) inputControl->Dispose();
  // OnEnable and OnDisable test this pointer, so a call after this point does nothing.
  inputControl.reset();
}

void BattleScene::Start() {
  GameDataManager& manager = GameDataManager::instance();
  GameData& data = manager.gameData;
  currentBattleType = manager.gameTempData.nextBattleType;
  ReservePools();
  // A result that cannot be sent says so in a one-button pop-up at the end of the battle.
  if (UIPopUpManager* popUps = uiPopUpManager.get()) popUps->KeepReady(UIPopUpManager::PopUpResource(PopUpActionType::Btn1));

  SetShown(defenseGoalTextObj.get(), false);
  SetText(defenseGoalLabel.get(), TemplateManager::instance().GetText(95, "적의 공격으로 부터 코어를 방어하세요."));

  CollectMarkers();
  if (currentBattleType == BattleType::defense) {
    for (int g = 0; g < 4; ++g) {
      auto& group = defenseGenPosList[static_cast<size_t>(g)];
      group.clear();
      for (auto& gen : enemyGenPosList)
        if (gen && gen->posIndex == g) group.push_back(gen);
    }
  }

  SetShown(destroyUnitInfo.get(), false);
  SetShown(banner_hit.get(), false);
  SetShown(banner_dmg.get(), false);
  SetShown(banner_combo.get(), false);
  SetShown(attackDirObj.get(), false);
  SetShown(panelResults_friendly.get(), false);
  SetShown(uiCoreInfo.get(), false);
  SetShown(panel_control.get(), true);
  SetShown(panel_skill.get(), true);
  SetShown(helpPanel.get(), false);
  if (engine::Camera* cam = mainCamera.get()) {
    occluderFade = cam->gameObject()->GetComponent<OccluderFade>();
    if (!occluderFade) occluderFade = cam->gameObject()->AddComponent<OccluderFade>();
  }
  if (desktopControls) {
    desktopControls->LoadSettings();
    desktopControls->FillHelp();
  }

  isTutorial = data.isTutorialState;
  if (isTutorial) {
    // Cleared and saved first: the tutorial is offered once, even when it is left half-way.
    data.SetTutorialEndState();
    manager.SaveGameData();
    SetShown(timeLimitText.get(), false);
    SetShown(panel_myInfo.get(), false);
    SetShown(panel_skill.get(), false);
    SetShown(tutorial_panel.get(), true);
    tutorialIndex = 0;
    TutorialReady();
    StartRoutine(TutorialEvent());
    return;
  }

  SetShown(panel_myInfo.get(), true);
  SetShown(panel_skill.get(), true);
  SetShown(tutorial_panel.get(), false);
  SetShown(timeLimitText.get(), true);
  ShowTimeLimit();
  WebRequestManager::instance()->SetArenaBattleScene(this);
  switch (currentBattleType) {
    case BattleType::ranking: ReloadBattleLevel(false); break;
    case BattleType::friendly: ReloadFriendlyBattle(false); break;
    case BattleType::defense: ReloadDefenseBattle(false); break;
    default: break;
  }
  battle_links::ChangeCameraHeight(followCam.get(), currentBattleType == BattleType::defense ? 22.f : 16.f);
  StartRoutine(OneSecendEvent());
  if (currentBattleType == BattleType::defense) StartRoutine(DefenseGenSecendEvent());
  // The mechs' routines run now: room for as many again as units and shots come and go.
  engine::World::Get().ReserveRoutines(kRoutineRoom);
}

IPopUpSink* BattleScene::popUpManager() { return uiPopUpManager.get(); }

// ---- set-up ----

void BattleScene::ReservePools() {
  shownDamageNums.reserve(kMaxShown + 1);
  shownMessages.reserve(kMaxShown + 1);
  shownBanners.reserve(kMaxShown + 1);
  shownKills.reserve(kMaxShown + 1);
  shownHpInfoPoints.reserve(kMaxShown + 1);
  unitBotList.reserve(unitBotList.size() + kBotListRoom);
  // Orbs and items lying in the field at once, with room to spare.
  orbsList.reserve(orbsList.size() + 2 * kBotListRoom);
  itemBoxList.reserve(itemBoxList.size() + kBotListRoom);
  effcetItemList.reserve(effcetItemList.size() + kBotListRoom);
  m_plateScratch.reserve(2 * kBotListRoom);
  // Effects the banners and counters play (some first heard late in a battle), loaded now: the
  // battle's frames read no file.
  for (const char* effect : {"se_click_01", "se_battleStart", "se_shotDown", "se_destroyed"})
    SoundManager::instance()->Load(effect);
  ObjectPoolManager* pool = ObjectPoolManager::instance();
  for (const PoolReservation& r : kBattlePools) pool->ReservePool(r.path, r.copies, r.isUI);
  const bool defense = currentBattleType == BattleType::defense;
  if (defense)
    for (const char* path : kDefensePools) pool->ReservePool(path, 50);
  ReadyPooledAnimators(*pool, BotPath(UnitBotType::ranking_enemy));
  if (defense)
    for (const char* path : kDefensePools) ReadyPooledAnimators(*pool, path);
  if (auto* physics = engine::World::Get().GetSystem<engine::PhysicsSystem>()) {
    if (defense) physics->ReserveCellRoom(kPhysicsCellRoom);
    physics->ReserveContacts(kPhysicsContactRoom);
    physics->ReserveWorkRoom(kPhysicsWorkRoom);
    physics->ReserveIgnoredPairs(kPhysicsContactRoom);
  }
  for (const PoolReservation& r : kBattleSpares) pool->ReserveSpares(r.path, r.copies, r.isUI);
  if (defense)
    for (const PoolReservation& r : kDefenseSpares) pool->ReserveSpares(r.path, r.copies, r.isUI);
}

void BattleScene::CollectMarkers() {
  // Emptied first, so that collecting again does not list a marker twice.
  enemyGenPosList.clear();
  itemGenPosList.clear();
  startGenPosList.clear();
  // Pairs each tag with the list it fills; a new kind of marker needs only another pair here.
  // Objects without a GenPosition, or with one meant for another mode, are passed over.
  const std::pair<const char*, std::vector<engine::Ref<GenPosition>>*> kinds[] = {
      {"RegenPos", &enemyGenPosList}, {"ItemGenPos", &itemGenPosList}, {"StartPos", &startGenPosList}};
  for (const auto& [tag, list] : kinds) {
    for (SceneObject* obj : engine::World::Get().FindGameObjectsWithTag(tag)) {
      GenPosition* gen = obj->GetComponent<GenPosition>();
      if (gen && gen->battleType == currentBattleType) list->emplace_back(gen);
    }
  }
}

void BattleScene::ResetBattleState(bool isReloadBGShow) {
  isStopBattle = false;
  // Defense starts its time at 0, the other modes at the full limit. This has to be settled before
  // ShowTimeLimit below puts the value on screen.
  if (currentBattleType == BattleType::defense) {
    timeLimit = 0;
    isEndDefense = false;
  } else {
    timeLimit = timeLimit_max;
  }
  SetShown(timeLimitText.get(), true);
  ShowTimeLimit();
  retireNicknameList.clear();
  if (isReloadBGShow) battle_links::Show(uiPanelReload.get());
  hiddenRankingList();
}

void BattleScene::ResetBattleField() {
  isReadyForBattle = false;
  m_battleEnded = false;
  if (uiStartCounter) uiStartCounter->count = 3;
  // It hung under the last player mech, which is about to go.
  if (attackDirObj) attackDirObj->transform().SetParent(&transform(), false);
  if (banner_combo) banner_combo->comboCount = banner_combo->maxComboCount = 0;
  SetBattleHudShown(true);
  ClearAllObjects();
}

void BattleScene::FinishSetUp() {
  // Called at the end of each reload method, after LoadMyUnit, because the ammo display is about
  // the mech that was just made.
  SetShown(reloadObj.get(), false);
  if (reloadGauge) reloadGauge->setFillAmount(0.f);
  ShowMainUnitAmmo();
  if (RadarControl* radar = radarControl.get()) {
    radar->battleScene = this;
    radar->radius = 22.36068f;
    // Scales with the height of the screen: 1080 gives 18.75 and 720 gives 12.5.
    radar->resolutionValue = static_cast<float>(engine::Screen::height()) / 57.6f;
  }
}

void BattleScene::ReloadBattleLevel(bool isReloadBGShow) {
  ResetBattleState(isReloadBGShow);
  WebRequestManager::instance()->SendArenaServerMessage(ArenaTag::kRankList, ArenaMessages::RankListBattle(),
                                                        ArenaTag::kRankListBattle);
  ResetBattleField();

  // The player starts at one of the first 50 markers; a map with fewer uses what it has.
  const int markers = static_cast<int>(std::min<size_t>(enemyGenPosList.size(), 50));
  startPos = markers > 0 ? enemyGenPosList[static_cast<size_t>(engine::Random::Range(0, markers))].get() : nullptr;
  if (!startPos) engine::LogWarning("[BattleScene::ReloadBattleLevel] the map has no ranking markers");
  LoadMyUnit();

  const GameTempData& temp = GameDataManager::instance().gameTempData;
  const int n = temp.GetArenaUserListCount();
  int i = 0;
  for (auto& genRef : enemyGenPosList) {
    if (i >= n) break;
    GenPosition* gen = genRef.get();
    if (!gen || gen == startPos.get()) continue;
    if (Unit* enemy = LoadEnemyUnit(temp.GetArenaUserDetailInfo(i), gen)) {
      enemy->teamID = TeamID::soloTeam;
      enemyUnitList.emplace_back(enemy);
    }
    const Vector3 at = gen->transform().position();
    for (int k = 0; k < 10; ++k) AddNewEnergyBall(Unit::GetRandomVector(at, 35.f), 1);
    ++i;
  }
  engine::LogInfo("[BattleScene::ReloadBattleLevel] {} of {} opponents in the field, every one armed",
                  enemyUnitList.size(), i);

  for (auto& genRef : itemGenPosList) {
    GenPosition* gen = genRef.get();
    if (!gen) continue;
    SceneObject* obj = ObjectPoolManager::instance()->GetObject("Unit/FieldItemBox", false);
    ItemBox* box = obj ? obj->GetComponent<ItemBox>() : nullptr;
    if (!box) continue;
    box->battleScene = this;
    obj->transform().setPosition(Unit::GetRandomVector(gen->transform().position(), 20.f) + Vector3(0.f, 1.f, 0.f));
    obj->SetActive(true);
    itemBoxList.emplace_back(obj);
  }

  FinishSetUp();
  StartRoutine(BattleStartCounter());
}

void BattleScene::ReloadFriendlyBattle(bool isReloadBGShow) {
  battle_links::SetRankInfoActive(uiMyInfo.get(), false);
  SetShown(panelResults_friendly.get(), false);
  ResetBattleState(isReloadBGShow);
  ResetBattleField();

  // The duel borrows the tutorial's places: the player at tutorial_start, the opponent at the
  // first tutorial_event.
  startPos = tutorial_start ? tutorial_start->GetComponent<GenPosition>() : nullptr;
  LoadMyUnit();
  // The start object need not be a marker: the mech goes to it all the same.
  if (!startPos && tutorial_start && mainUnit)
    PlaceUnit(mainUnit->gameObject(), tutorial_start->transform().position(), tutorial_start->transform().rotation());

  GenPosition* enemyGen = tutorial_event[0] ? tutorial_event[0]->GetComponent<GenPosition>() : nullptr;
  // targetUnitInfo may be null, as when no opponent could be picked. LoadEnemyUnit then returns
  // null and the opponent steps below are skipped.
  Unit* enemy = LoadEnemyUnit(GameDataManager::instance().gameTempData.targetUnitInfo, enemyGen);
  if (enemy && !enemyGen && tutorial_event[0])
    PlaceUnit(enemy->gameObject(), tutorial_event[0]->transform().position(),
              tutorial_event[0]->transform().rotation());
  // A missing opponent panel skips only the panel: the duel still has its opponent.
  if (enemy) {
    enemy->teamID = TeamID::redTeam;
    if (uiEnemyInfo) {
      SetShown(uiEnemyInfo.get(), true);
      battle_links::SetMainUnit(uiEnemyInfo.get(), enemy);
    }
    enemy->SetActivateAIControl(true);
    // The list is what ClearAllObjects walks, so a unit left off it would stay in the scene after
    // a reload.
    enemyUnitList.emplace_back(enemy);
  }

  FinishSetUp();
  StartRoutine(BattleStartCounter());
}

void BattleScene::ReloadDefenseBattle(bool isReloadBGShow) {
  ResetBattleState(isReloadBGShow);
  rankingList.clear();
  battleWave = 1;
  remainEnemyCount = remainEnemyCountMax = GetCurrentRemainEnemyMax();
  SetText(defenseWaveText.get(), fmt::format("Wave {}", battleWave));
  ResetBattleField();

  startPos =
      startGenPosList.empty()
          ? nullptr
          : startGenPosList[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(startGenPosList.size())))]
                .get();
  LoadMyUnit();
  // The allies below are "the player's team": the player's mech is on it too, so they neither
  // fire at each other nor show as enemies on the radar and the plates.
  if (Unit* me = mainUnit.get()) me->teamID = TeamID::blueTeam;
  currentGenPosIndex = engine::Random::Range(0, 4);

  const GameTempData& temp = GameDataManager::instance().gameTempData;
  const int n = temp.GetArenaUserListCount();
  int i = 0;
  for (auto& genRef : startGenPosList) {
    if (i >= n) break;
    GenPosition* gen = genRef.get();
    if (!gen || gen == startPos.get()) continue;
    ArenaUserDetailInfoPtr d = temp.GetArenaUserDetailInfo(i);
    if (Unit* ally = LoadEnemyUnit(d, gen)) {
      ally->teamID = TeamID::blueTeam;
      ally->ai_state = AI_state::seachingTarget;
      enemyUnitList.emplace_back(ally);
    }
    if (d) {
      ArenaUserSimpleInfo row = d->simpleInfo;
      row.point = 0;
      row.rank = 1;
      rankingList.push_back(std::move(row));
    }
    ++i;
  }
  ReloadRankingList();

  if (core_start) AddDefenseCoreUnit(core_start.get());
  SetShown(brokenCore.get(), false);
  FinishSetUp();
  if (uiStartCounter && uiWaveBanner) {
    battle_links::SetMessage(uiWaveBanner.get(), "WAVE 1 START");
    uiStartCounter->nextBanner = uiWaveBanner;
  }
  StartRoutine(DefenseInfoShow());
}

void BattleScene::LoadMyUnit() {
  // A missing template or start marker does not stop the method: the steps that need one are
  // skipped, and the HUD and cameras below are then given null.
  SceneObject* obj = engine::Instantiate("Unit/UnitObject");
  if (obj && startPos) {
    const engine::Transform& form = startPos->transform();
    PlaceUnit(obj, form.position(), form.rotation());
    if (attackDirObj) {
      attackDirObj->transform().SetParent(&obj->transform(), false);
      attackDirObj->transform().setLocalPosition(Vector3::zero());
      attackDirObj->transform().setLocalRotation(engine::Quaternion::identity());
    }
  }
  mainUnit = obj ? obj->GetComponent<Unit>() : nullptr;
  Unit* me = mainUnit.get();
  if (me) {
    GameData& data = GameDataManager::instance().gameData;
    me->nickname = data.nickname.value_or("");
    if (data.countryCode) me->nationFlag = *data.countryCode;
    // Equipment is put into the save data before SetMechAssembly builds the mech from it. Without
    // a selected unit both steps are skipped.
    UnitSaveDataPtr save = data.GetSelectUnitSaveData();
    if (save) save->EquipInvenData(data.selectUnitIndex);
    me->level = data.level;
    if (save) me->SetMechAssembly(save);
    me->SetBattleScene(this);
    me->SetActiveSkillList(data.activeSkillList);
    me->SetPassiveSkillList(data.passiveSkillList);
    // Comes after level, assembly and skills, in the same order as in LoadEnemyUnit; keep the two
    // in step.
    me->ResetParamData();
    // Set after ResetParamData, so that nothing the reset writes can replace it.
    me->lastPoint = data.lastPoint;
  }

  // Skill 0 is the main gun, which has its own button; the four buttons take skills 1 to 4.
  const size_t equipped = me ? me->equipActiveSkillList.size() : 0;
  for (size_t k = 0; k < skillIconList.size() && k < 4; ++k) {
    UISkillIcon* icon = skillIconList[k].get();
    if (!icon) continue;
    // With three skills equipped, buttons 0 and 1 show skills 1 and 2, and button 2 is hidden
    // because 3 < 3 fails. With no mech the count is 0 and all the buttons go dark.
    const bool used = k + 1 < equipped;
    icon->gameObject()->SetActive(used);
    if (used) battle_links::SetCurrentActiveSkill(icon, &me->equipActiveSkillList[k + 1]);
  }

  if (UIMyInfo* info = uiMyInfo.get()) {
    info->battleScene = this;
    battle_links::SetMainUnit(info, me);
    SetText(info->rankValue.get(), currentBattleType == BattleType::ranking
                                       ? TemplateManager::instance().GetText(1052, "순위권 밖")
                                       : PopUpText(1051, "8"));
  }

  focusUnit = me;
  battle_links::SetTarget(followCam.get(), me ? me->gameObject() : nullptr);
  battle_links::SetTarget(minimapCam.get(), me ? me->gameObject() : nullptr);
  if (me && mainCamera) battle_links::SetMainUnitInfo(TakePlate("UI/HpInfo_me"), me, mainCamera.get());
}

Unit* BattleScene::LoadEnemyUnit(const ArenaUserDetailInfoPtr& detailInfo, GenPosition* gen) {
  if (!detailInfo || !detailInfo->arenaSaveData) return nullptr;
  const ArenaSaveData& snapshot = *detailInfo->arenaSaveData;
  const std::string& who = detailInfo->simpleInfo.userName;
  // Another player's snapshot: repaired once, in the list itself, so a return to the field is quiet.
  if (!snapshot.mainUnitData) {
    engine::LogWarning("[BattleScene::LoadEnemyUnit] opponent \"{}\" left out: the snapshot has no mech", who);
    return nullptr;
  }
  snapshot.mainUnitData->CheckNullEquipInvenData();
  const ArenaMechRepair repair = RepairArenaMech(*snapshot.mainUnitData, snapshot.level);
  if (!repair.usable) {
    engine::LogWarning("[BattleScene::LoadEnemyUnit] opponent \"{}\" left out: {}", who, repair.changes);
    return nullptr;
  }
  if (!repair.changes.empty())
    engine::LogWarning("[BattleScene::LoadEnemyUnit] opponent \"{}\" repaired: {}", who, repair.changes);
  SceneObject* obj = engine::Instantiate("Unit/UnitObject");
  if (!obj) return nullptr;
  if (gen) PlaceUnit(obj, gen->transform().position(), gen->transform().rotation());
  Unit* unit = obj->GetComponent<Unit>();
  if (!unit) {
    engine::Destroy(obj);
    return nullptr;
  }
  unit->isAIControl = true;
  unit->level = snapshot.level;
  unit->SetMechAssembly(snapshot.mainUnitData);
  // A model that exists but does not build (no Parts or Weapons component) is the last way to get
  // an invisible or unarmed unit.
  if (!IsArenaMechComplete(*unit)) {
    engine::LogWarning("[BattleScene::LoadEnemyUnit] opponent \"{}\" left out: its mech does not assemble", who);
    engine::Destroy(obj);
    return nullptr;
  }
  const ArenaUserSimpleInfo& simple = detailInfo->simpleInfo;
  unit->nickname = simple.userName;
  unit->nationFlag = simple.country;
  unit->maxPoint = simple.point;
  unit->SetBattleScene(this);
  unit->SetActiveSkillList(snapshot.activeSkillList);
  unit->SetPassiveSkillList(snapshot.passiveSkillList);
  unit->ResetParamData();
  battle_links::SetMainUnitInfo(TakePlate("UI/HpInfo_enemy"), unit, mainCamera.get());
  return unit;
}

void BattleScene::AddDefenseCoreUnit(SceneObject* obj) {
  if (!obj) return;
  // The core comes from the pool and is kept in coreUnit rather than in unitBotList, which is why
  // ClearAllObjects deals with it on its own.
  SceneObject* coreObj = ObjectPoolManager::instance()->GetObject("Unit/CoreUnit", true);
  if (!coreObj) return;
  PlaceUnit(coreObj, obj->transform().position(), obj->transform().rotation());
  coreUnit = coreObj->GetComponent<UnitBot>();
  UnitBot* core = coreUnit.get();
  if (!core) return;
  core->isAIControl = true;
  core->SetBattleScene(this);
  if (uiCoreInfo) {
    SetShown(uiCoreInfo.get(), true);
    battle_links::SetCoreUnit(uiCoreInfo.get(), core);
  }
}

void BattleScene::AddNewUnitBot(SceneObject* gen, UnitBotType botType) {
  if (gen) AddNewUnitBot(gen->transform().position(), botType);
}

void BattleScene::AddNewUnitBot(Vector3 pos, UnitBotType botType) {
  // BotPath gives an empty path for kinds it does not know; when the pool has no object to give,
  // the call ends without a bot.
  SceneObject* obj = ObjectPoolManager::instance()->GetObject(BotPath(botType), true);
  if (!obj) return;
  UnitBot* bot = obj->GetComponent<UnitBot>();
  if (!bot) {
    // Gives the object back by switching it off, since it belongs to the pool and must not be
    // destroyed.
    obj->SetActive(false);
    return;
  }
  PlaceUnit(obj, pos, obj->transform().rotation());
  bot->teamID = TeamID::redTeam;
  bot->isAIControl = true;
  bot->SetBattleScene(this);
  // The wave number serves as the bot's level, so bots made in wave 3 are level 3.
  if (currentBattleType == BattleType::defense) bot->SetBotLevel(battleWave);
  battle_links::SetBotUnitInfo(TakePlate("UI/HpInfo_enemy"), bot, mainCamera.get());
  unitBotList.emplace_back(bot);

  // A ranking bot gets one of the first five shot types, 0 to 4. Other kinds are sent towards the
  // core's marker, provided they have an agent and the scene has that marker.
  if (botType == UnitBotType::ranking_enemy) {
    bot->botWeaponType = static_cast<ShotType>(engine::Random::Range(0, 5));
  } else if (engine::NavMeshAgent* agent = bot->agent.get(); agent && core_start) {
    agent->Resume();
    agent->SetDestination(core_start->transform().position());
  }
}

void BattleScene::ClearAllObjects() {
  SetText(killUnitCount.get(), "0");
  killCountText = "0";
  SoundManager::instance()->PlayMusic(fmt::format("Battle_0{}", engine::Random::Range(1, 5)), true);

  if (Unit* me = mainUnit.get()) {
    HidePlate(me);
    engine::Destroy(me->gameObject());
  }
  mainUnit = nullptr;
  // The units and pickups take themselves off these lists when they go: walk copies.
  std::vector<engine::Ref<Unit>> enemies;
  enemies.swap(enemyUnitList);
  for (auto& ref : enemies) {
    if (Unit* u = ref.get()) {
      HidePlate(u);
      engine::Destroy(u->gameObject());
    }
  }
  if (UnitBot* core = coreUnit.get()) {
    HidePlate(core);
    core->gameObject()->SetActive(false);
  }
  coreUnit = nullptr;
  std::vector<engine::Ref<Unit>> bots;
  bots.swap(unitBotList);
  for (auto& ref : bots) {
    if (Unit* u = ref.get()) {
      HidePlate(u);
      u->gameObject()->SetActive(false);
    }
  }
  // The list keeps its room for the next battle's bots.
  bots.clear();
  if (unitBotList.empty()) unitBotList.swap(bots);
  for (auto* list : {&orbsList, &itemBoxList, &effcetItemList}) {
    std::vector<engine::Ref<SceneObject>> objects;
    objects.swap(*list);
    for (auto& ref : objects)
      if (SceneObject* o = ref.get()) o->SetActive(false);
  }
}

void BattleScene::GoToLobbyScene() {
  SoundManager::instance()->PlayEffect("se_loading");
  if (SceneManager* sm = Global::sceneManager()) sm->ChangeScene(SceneType::LobbyScene);
}

engine::Routine BattleScene::BattleStartCounter() {
  // Leaves one second between the finished set-up and the counter, which ResetBattleField has put
  // back to 3.
  co_await engine::WaitForSeconds(1.f);
  battle_links::Show(uiStartCounter.get());
}

engine::Routine BattleScene::DefenseInfoShow() {
  // Shows the goal through the defense camera before the fight. The waits add up to 6.2 seconds,
  // and BattleStartCounter adds one more, so the counter appears about 7.2 seconds after loading.
  co_await engine::WaitForSeconds(0.2f);
  if (mainCamera) mainCamera->gameObject()->SetActive(false);
  if (defenseCamera) defenseCamera->gameObject()->SetActive(true);
  co_await engine::WaitForSeconds(1.f);
  SetShown(defenseGoalTextObj.get(), true);
  SoundManager::instance()->PlayEffect("se_click_01");
  co_await engine::WaitForSeconds(5.f);
  // Mirrors the switch made above: the main camera has to be on again and the goal text hidden
  // before the counter starts.
  if (mainCamera) mainCamera->gameObject()->SetActive(true);
  if (defenseCamera) defenseCamera->gameObject()->SetActive(false);
  SetShown(defenseGoalTextObj.get(), false);
  StartRoutine(BattleStartCounter());
}
