/*
 * Runs the lobby: it builds the display mechs, switches between the menu panels, turns the mechs
 * by dragging, animates the status graph and starts battles. Awake gives the panels their pointer
 * to the scene; Start then fills the scene from the saved game data and contacts the arena server.
 * The menu methods hide the main menu, show a panel and choose the turntable or the blank layout,
 * and ReturnMainMenu undoes this with the help of the stored menu sequence. With an arena id, a
 * battle first asks for opponents; BattleStart then changes the scene, or OnBattleEnemyGetFailed
 * lifts the block on a new try.
 */
#include "lobby/lobby_scene.h"

#include <algorithm>
#include <cmath>

#include "core/global.h"
#include "core/scene_manager.h"
#include "core/sound_manager.h"
#include "data/duel_opponent.h"
#include "data/game_data_manager.h"
#include "data/string_compression_utility.h"
#include "data/template_manager.h"
#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/input_devices.h"
#include "engine/log.h"
#include "engine/object_layer.h"
#include "engine/object_template.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "engine/ui.h"
#include "field/auto_rotation_object.h"
#include "lobby/ui_panel_assembly.h"
#include "lobby/ui_panel_color.h"
#include "lobby/ui_panel_management.h"
#include "lobby/ui_panel_open_box.h"
#include "lobby/ui_panel_option.h"
#include "lobby/ui_panel_purchase.h"
#include "lobby/ui_panel_rank_list.h"
#include "lobby/ui_panel_ranking.h"
#include "lobby/ui_panel_rotation_control.h"
#include "lobby/ui_panel_skill.h"
#include "lobby/ui_panel_user_info.h"
#include "lobby/ui_param_info.h"
#include "lobby/ui_pop_up_enter_battle.h"
#include "online/arena_messages.h"
#include "online/web_request_manager.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"
#include "units/unit.h"

using engine::Vector3;

namespace {
constexpr int kTextNoBox = 51;
constexpr int kTextNoAccount = 93;
constexpr int kTextResetAsk = 1050;
// Shown when the opponents' request came back with a failure code.
constexpr int kTextNoOpponents = 7300;
constexpr int kTextMechSet = 7306;
// The parameter names of the status graph's axes: speed, magazine, plasma, explosive, bullet, durability.
constexpr int kStatusAxisTexts[] = {12, 13, 16, 15, 14, 10};
// Matched by position to localStringList, so the order here must follow the order in which the
// labels are bound.
constexpr int kMenuLabelTexts[] = {61, 60, 62, 63, 64, 65, 66, 67, 53, 89};

SoundManager* Sound() { return SoundManager::instance(); }
void PlayEffect(const char* key) {
  if (SoundManager* s = Sound()) s->PlayEffect(key);
}
GameData& Data() { return GameDataManager::instance().gameData; }
// An id that is present but empty counts as no account when a battle is entered.
bool HasArenaId(const GameData& d) { return d.GetArenaID() && !d.GetArenaID()->empty(); }

template <typename T>
void Activate(engine::Ref<T>& panel, bool on) {
  if (T* p = panel.get()) p->gameObject()->SetActive(on);
}
void SetActive(engine::Ref<engine::SceneObject>& o, bool on) {
  if (o) o->SetActive(on);
}
void Play(engine::Ref<engine::UIPlayEffect>& e) {
  if (e) e->Play();
}
}  // namespace

// Publishes the fields and methods under string names. Whatever refers to a member by name depends
// on the string, so renaming the C++ member must not change it by accident.
ENGINE_REGISTER_COMPONENT(LobbyScene) {
  t.Base<SceneBase>();
  t.Field("centerPos", &LobbyScene::centerPos);
  t.Field("startPos", &LobbyScene::startPos);
  t.Field("mainMenuObj", &LobbyScene::mainMenuObj);
  t.Field("backMenuObj", &LobbyScene::backMenuObj);
  t.Field("backBtnEff", &LobbyScene::backBtnEff);
  t.Field("rotationBGEff", &LobbyScene::rotationBGEff);
  t.Field("blankBGEff", &LobbyScene::blankBGEff);
  t.Field("rotationCanvas", &LobbyScene::rotationCanvas);
  t.Field("blankCanvas", &LobbyScene::blankCanvas);
  t.Field("rotationEff", &LobbyScene::rotationEff);
  t.Field("customSetToggle", &LobbyScene::customSetToggle);
  t.Field("openBoxCount", &LobbyScene::openBoxCount);
  t.Field("newOpenBoxAlram", &LobbyScene::newOpenBoxAlram);
  t.Field("statusRader", &LobbyScene::statusRader);
  t.Field("partsRenderTransform", &LobbyScene::partsRenderTransform);
  t.Field("partsRenderCamera", &LobbyScene::partsRenderCamera);
  t.Field("uiPopUpManager", &LobbyScene::uiPopUpManager);
  t.Field("uiPanelUserInfo", &LobbyScene::uiPanelUserInfo);
  t.Field("uiPanelAssembly", &LobbyScene::uiPanelAssembly);
  t.Field("uiPanelColor", &LobbyScene::uiPanelColor);
  t.Field("uiPanelManagement", &LobbyScene::uiPanelManagement);
  t.Field("uiPanelSkill", &LobbyScene::uiPanelSkill);
  t.Field("uiPanelRanking", &LobbyScene::uiPanelRanking);
  t.Field("uiPanelOpenBox", &LobbyScene::uiPanelOpenBox);
  t.Field("uiPanelOption", &LobbyScene::uiPanelOption);
  t.Field("uiPanelPurchase", &LobbyScene::uiPanelPurchase);
  t.Field("uiPanelRotationControl", &LobbyScene::uiPanelRotationControl);
  t.Field("localStringList", &LobbyScene::localStringList);
  t.Field("mechSetLabel", &LobbyScene::mechSetLabel);
  t.Field("statusLabels", &LobbyScene::statusLabels);
  t.Method("GoToAssembly", &LobbyScene::GoToAssembly);
  t.Method("GoToSkillMenu", &LobbyScene::GoToSkillMenu);
  t.Method("GoToColorMenu", &LobbyScene::GoToColorMenu);
  t.Method("GoToManagementMenu", &LobbyScene::GoToManagementMenu);
  t.Method("GoToRankingMenu", &LobbyScene::GoToRankingMenu);
  t.Method("GoToOpenBoxMenu", &LobbyScene::GoToOpenBoxMenu);
  t.Method("ReturnMainMenu", &LobbyScene::ReturnMainMenu);
  t.Method("CheckCustomSetToggle", &LobbyScene::CheckCustomSetToggle);
  t.Method("Drag", &LobbyScene::Drag);
  t.Method("DragEnd", &LobbyScene::DragEnd);
  t.Method("ShowOptionPop", &LobbyScene::ShowOptionPop);
  t.Method("PurchaseProcess", &LobbyScene::PurchaseProcess);
  t.Method("ShowEnterBattlePop", &LobbyScene::ShowEnterBattlePop);
  t.Method("EnterFriendlyBatte", &LobbyScene::EnterFriendlyBatte);
  t.Method("RequestUserNickname", &LobbyScene::RequestUserNickname);
}

void LobbyScene::Awake() {
  SetSceneType(SceneType::LobbyScene);
  if (UIPopUpManager* p = uiPopUpManager.get()) p->currentSceneType = SceneType::LobbyScene;
  // The panels reach the lobby through these; they are set before any panel wakes.
  auto link = [this](auto& panel) {
    // The lambda is generic because the panels have different types and share just a member of
    // this name. A panel that is not bound is skipped.
    if (auto* p = panel.get()) p->lobbyScene = this;
  };
  link(uiPanelUserInfo);
  link(uiPanelAssembly);
  link(uiPanelColor);
  link(uiPanelManagement);
  link(uiPanelSkill);
  link(uiPanelRanking);
  link(uiPanelOpenBox);
  link(uiPanelOption);
  link(uiPanelPurchase);
  link(uiPanelRotationControl);
  // These two views belong to other panels and have no reference of their own in the scene, so
  // they are reached through their owners.
  if (UIPanelAssembly* a = uiPanelAssembly.get())
    if (UIParamInfo* info = a->uiParamInfo.get()) info->lobbyScene = this;
  if (UIPanelRanking* r = uiPanelRanking.get())
    if (UIPanelRankList* list = r->uiPanelRankList.get()) list->lobbyScene = this;
}

// Gives back a bare mech at the start position; the caller adds its parts. The result is null when
// the template cannot be made or carries no Unit, and in the second case the object is destroyed
// so that it does not stay in the scene unused.
Unit* LobbyScene::MakeDisplayUnit() {
  engine::SceneObject* obj = engine::Instantiate("Unit/UnitObject");
  if (!obj) return nullptr;
  if (startPos) {
    obj->transform().setPosition(startPos->transform().position());
    obj->transform().setRotation(startPos->transform().rotation());
  }
  Unit* unit = obj->GetComponent<Unit>();
  if (!unit) {
    engine::Destroy(obj);
    return nullptr;
  }
  return unit;
}

// The order matters: the sets must exist before a toggle picks one, the preview pool before it is
// reset, and the arena link must stand before the first messages go out.
void LobbyScene::Start() {
  GameData& data = Data();
  if (centerPos) StickFirstPos = centerPos->transform().position();
  if (SoundManager* s = Sound()) s->PlayMusic("Lobby", true);
  // Adding 0 leaves the count as it is and just writes it to the label.
  OpenBoxCountProcess(0);
  if (newOpenBoxAlram) newOpenBoxAlram->SetActive(data.GetRemainBoxCount() > 0);

  for (int index = 0; index < kSetCount; ++index) {
    Unit* unit = MakeDisplayUnit();
    customUnit[index] = unit;
    if (!unit) continue;
    unit->customMechSlot = index;
    UnitSaveDataPtr save = data.GetSelectUnitSaveData(index);
    // A set without a save still gets its level and skills, but no assembly.
    if (save) save->EquipInvenData(index);
    unit->level = data.GetCurrentLevel();
    if (save) unit->SetMechAssembly(save);
    unit->SetActiveSkillList(data.GetActiveSkillList());
    unit->SetPassiveSkillList(data.GetPassiveSkillList());
    // This comes after level, parts and skills, so the parameters are reset with all of them in
    // place.
    unit->ResetParamData();
    unit->gameObject()->SetActive(false);
  }
  // Set 0 goes on show first, so a mech is there even when no toggle is bound for the saved set.
  // The selection near the end of Start may replace it.
  mainUnit = customUnit[0];
  if (Unit* m = mainUnit.get()) {
    m->gameObject()->SetActive(true);
    // Drag adds its angle to this one, so it has to start from the rotation the mech really has.
    lastTransform = m->transform().eulerAngles();
  }
  // These two mechs belong to the ranking menu. They get an assembly without any save and stay
  // hidden here; ReturnMainMenu hides them again when that menu closes.
  for (engine::Ref<Unit>* slot : {&arenaUnit, &winnerUnit}) {
    Unit* unit = MakeDisplayUnit();
    *slot = unit;
    if (!unit) continue;
    unit->AddMechAssembly();
    unit->gameObject()->SetActive(false);
  }

  // The anchors' scripts must be gathered before the reset below, which switches off the ones it
  // finds in this list.
  for (auto& anchor : partsRenderTransform)
    if (anchor)
      if (auto* rot = anchor->GetComponent<AutoRotationObject>()) partsRenderScript.push_back(rot);
  PreLoadPartsRenderObject();
  ResetPartsRenderObject();

  if (UIPanelAssembly* a = uiPanelAssembly.get()) a->ReloadEquipSlot();

  // The graph's background shape beside the mech's own is drawn once.
  if (statusRader)
    if (engine::Transform* box = statusRader->transform().parent())
      for (auto* chart : box->gameObject()->GetComponentsInChildren<engine::RadarChart>(true)) chart->Redraw();
  maxStatusValue = {5, 500, 500, 500, 500, 10000};
  // The drawn values and their targets both start at 0, so the graph grows from its centre once
  // the routine has set the targets.
  curStatusValue.fill(0.f);
  curStatusValue_ex.fill(0.f);
  m_statusRoutine = StartRoutine(DrawStatusGraph());

  if (WebRequestManager* web = WebRequestManager::instance()) {
    web->SetArenaLobbyScene(this);
    // Without an arena id the player is asked for a nickname, and the flag keeps Escape from
    // closing that pop-up until SendMyMechInfoSave clears it. With an id, the player's record is
    // requested before the present mech is sent.
    if (!data.GetArenaID() && uiPopUpManager) {
      uiPopUpManager->ShowAccountNicknameEvent();
      isNoMakeNickname = true;
    } else if (data.GetArenaID()) {
      web->SendArenaServerMessage(ArenaTag::kMyInfoGet, ArenaMessages::MyInfoGet(*data.GetArenaID()));
      SendMyMechInfoSave();
      UpdateMyArenaInfo();
    }
  }

  // A stored index outside the sets is pulled to the nearest one, so a negative value becomes 0.
  // The toggle list may be shorter than the sets, hence the separate size test.
  selectCustomSetIndex = std::clamp(data.GetSelectUnitIndex(), 0, kSetCount - 1);
  if (selectCustomSetIndex < static_cast<int>(customSetToggle.size()) && customSetToggle[selectCustomSetIndex]) {
    engine::Toggle* toggle = customSetToggle[selectCustomSetIndex].get();
    // A toggle already on sends no change; the set still has to go on the turntable.
    if (toggle->isOn) CheckCustomSetToggle(selectCustomSetIndex);
    else toggle->SetIsOn(true);
  }
  ChangeLocalString();

  GameTempData& temp = GameDataManager::instance().gameTempData;
  // A lobby that opens with the friendly type still set goes straight to the ranking menu. The
  // type is put back first, so the next visit starts in the main menu again.
  if (temp.nextBattleType == BattleType::friendly) {
    temp.nextBattleType = BattleType::ranking;
    GoToRankingMenu();
  }
}

void LobbyScene::OnDestroy() {
  if (WebRequestManager::exists()) {
    WebRequestManager* web = WebRequestManager::instance();
    // The link is cleared only while it still points here. If another lobby has registered itself
    // in the meantime, its link must survive the end of this one.
    if (web->lobbyScene.get() == this) web->SetArenaLobbyScene(nullptr);
  }
}

// ---- status graph ----

engine::Routine LobbyScene::DrawStatusGraph() {
  // The targets are set a tenth of a second after the start, and Update then moves the graph.
  // CheckCustomSetToggle stops a pending wait before it starts another, so quick changes of set do
  // not pile up routines.
  co_await engine::WaitForSeconds(0.1f);
  SetChangeStatusValue();
}

// Sets the targets only; the drawn values catch up in StepStatusAnimation. Without a main mech the
// old targets stay and no animation starts.
void LobbyScene::SetChangeStatusValue() {
  Unit* unit = mainUnit.get();
  if (!unit) return;
  // The order must match maxStatusValue and the axis texts, since the axis number is all that ties
  // them together.
  const double values[kStatusAxes] = {
      static_cast<double>(unit->GetMoveSpeedPoint()),  static_cast<double>(unit->GetMagazineCapacityPoint()),
      static_cast<double>(unit->GetPlasmaPoint()),     static_cast<double>(unit->GetExplosionPoint()),
      static_cast<double>(unit->GetGunshotPoint()),    static_cast<double>(unit->GetDurabilityPoint())};
  for (int i = 0; i < kStatusAxes; ++i) {
    // The lower limit keeps a weak axis visible and the upper one keeps a strong axis inside the
    // graph. Durability 2500 of 10000 gives 0.25; 500 gives 0.05 and is raised to 0.1; 12000 gives
    // 1.2 and is cut to 1.
    const float v = static_cast<float>(values[i]) / static_cast<float>(maxStatusValue[i]);
    curStatusValue[i] = std::clamp(v, 0.1f, 1.f);
  }
  isChangeStatus = true;
}

// Update calls this once a frame while isChangeStatus is set, and each axis moves by 0.025 at a
// time. The step is per frame and not per second, so going from 0 to 1 takes about 40 frames
// whatever the frame rate. The flag falls in the first frame in which no axis needs a full step.
void LobbyScene::StepStatusAnimation() {
  bool finished = true;
  for (int i = 0; i < kStatusAxes; ++i) {
    const float gap = curStatusValue[i] - curStatusValue_ex[i];
    // A gap no larger than one step is closed exactly. Without this the value would swing around
    // its target and the animation would not end.
    if (std::fabs(gap) > 0.025f) {
      curStatusValue_ex[i] += gap > 0 ? 0.025f : -0.025f;
      finished = false;
    } else {
      curStatusValue_ex[i] = curStatusValue[i];
    }
    if (statusRader) statusRader->SetValue(i, curStatusValue_ex[i]);
  }
  if (statusRader) statusRader->Redraw();
  if (finished) {
    if (statusRader) statusRader->Redraw();
    isChangeStatus = false;
  }
}

// ---- frame ----

bool LobbyScene::IsDecisionPopUpOnTop() const {
  UIPopUpManager* p = uiPopUpManager.get();
  if (!p || p->popUpObjList.empty()) return false;
  // The last entry is taken as the topmost pop-up; those below it do not matter.
  const engine::SceneObject* layer = p->popUpObjList.back().get();
  if (!layer) return false;
  // A two-button question (ban, reset, sell, title) waits for its answer.
  const UIPopUpBase* base = layer->GetComponentInChildren<UIPopUpBase>(true);
  // A notice with a single button gives false here, so Escape may close it.
  return base && base->closeBtn && base->okBtn;
}

void LobbyScene::Update() {
  // The animation must stay ahead of the key test, because the return below ends every frame in
  // which Escape was not pressed.
  if (isChangeStatus) StepStatusAnimation();
  if (!engine::Input::GetKeyDown(engine::KeyCode::Escape)) return;
  // Only the topmost layer reacts: pop-ups lie above the options panel.
  UIPopUpManager* p = uiPopUpManager.get();
  const bool popUpOpen = p && p->IsPopUpObject();
  // The return is taken even when the pop-up must stay open, so the key press does not reach the
  // options panel beneath it.
  if (popUpOpen) {
    if (!isNoMakeNickname && !IsDecisionPopUpOnTop()) p->ClosePopUpEvent();
    return;
  }
  if (UIPanelOption* option = uiPanelOption.get(); option && option->gameObject()->activeSelf()) option->CloseAction();
}

// ---- menus ----

void LobbyScene::EnterMenu(LobbyMenuSeq seq, bool isBackMenuShow) {
  // ReturnMainMenu reads this to know which panel needs tidying up.
  lobbyMenuSeq = seq;
  PlayEffect("se_click_02");
  HiddenMainMenu(isBackMenuShow);
}

void LobbyScene::GoToAssembly() {
  EnterMenu(LobbyMenuSeq::assembly, true);
  // The mechs got their skill lists in Start. They are given the current ones before the parameter
  // view reads the mech, so a change made since then counts.
  ReloadUnitsSkillList();
  Activate(uiPanelAssembly, true);
  if (Unit* unit = mainUnit.get())
    if (UIPanelAssembly* a = uiPanelAssembly.get())
      if (UIParamInfo* info = a->uiParamInfo.get()) info->UpdateParamInfo(unit);
  SwitchMainUnitLayout(true);
}

void LobbyScene::GoToSkillMenu() {
  EnterMenu(LobbyMenuSeq::skill, true);
  if (UIPanelSkill* s = uiPanelSkill.get()) {
    // The lists are filled while the panel is still hidden, and the first toggle is chosen once it
    // is active.
    s->ReloadAllSkillInfoList();
    s->gameObject()->SetActive(true);
    s->ResetFirstToggle();
  }
  SwitchMainUnitLayout(false);
}

void LobbyScene::GoToColorMenu() {
  EnterMenu(LobbyMenuSeq::color, true);
  if (UIPanelColor* c = uiPanelColor.get()) {
    c->gameObject()->SetActive(true);
    c->ResetPanel();
  }
  SwitchMainUnitLayout(true);
}

void LobbyScene::GoToManagementMenu() {
  EnterMenu(LobbyMenuSeq::management, true);
  if (UIPanelManagement* m = uiPanelManagement.get()) {
    m->gameObject()->SetActive(true);
    m->PlayAllAniEffect();
    m->ReloadInvenSlotList();
  }
  SwitchMainUnitLayout(false);
}

void LobbyScene::GoToRankingMenu() {
  EnterMenu(LobbyMenuSeq::ranking, true);
  SwitchMainUnitLayout(true);
  if (UIPanelRanking* r = uiPanelRanking.get()) {
    r->gameObject()->SetActive(true);
    r->ChangeRankingSequence(false);
    r->UpdateCountryRankList();
    // The list is reset before the request below goes out, so the reset cannot wipe the answer.
    if (UIPanelRankList* list = r->uiPanelRankList.get()) list->ResetList();
  }
  // The layout call above has switched the rotation panel on, so this has to come after it; the
  // other way round the panel would stay visible.
  Activate(uiPanelRotationControl, false);
  if (WebRequestManager* web = WebRequestManager::instance())
    web->SendArenaServerMessage(ArenaTag::kRankList, ArenaMessages::RankListFirst(), ArenaTag::kRankListFirst);
}

void LobbyScene::GoToOpenBoxMenu() {
  // The test comes before EnterMenu, so a refusal leaves the main menu as it was.
  if (Data().GetRemainBoxCount() <= 0) {
    PlayEffect("se_click_00");
    if (uiPopUpManager)
      uiPopUpManager->ShowPopUpEvent(PopUpActionType::Btn1, TemplateManager::instance().GetText(kTextNoBox, "no box"));
    return;
  }
  // With false the back menu is not shown, so the player gets no back button while a box is
  // opened.
  EnterMenu(LobbyMenuSeq::openBox, false);
  // The box is taken off the count before the opening animation starts: with 3 boxes left, the
  // label already says 2 while it plays.
  OpenBoxCountProcess(-1);
  if (UIPanelOpenBox* o = uiPanelOpenBox.get()) {
    o->gameObject()->SetActive(true);
    o->ShowOpenBoxAni();
  }
  Activate(uiPanelRotationControl, false);
  SwitchMainUnitLayout(false);
}

void LobbyScene::HiddenMainMenu(bool isBackMenuShow) {
  SetActive(mainMenuObj, false);
  if (isBackMenuShow) {
    SetActive(backMenuObj, true);
    Play(backBtnEff);
  }
}

// Hides all the menu panels without asking which one is open, so it works from any menu. The
// options, purchase and rotation panels are not touched.
void LobbyScene::ShowMainMenu() {
  SetActive(mainMenuObj, true);
  SetActive(backMenuObj, false);
  Activate(uiPanelAssembly, false);
  Activate(uiPanelColor, false);
  Activate(uiPanelManagement, false);
  Activate(uiPanelSkill, false);
  Activate(uiPanelRanking, false);
  Activate(uiPanelOpenBox, false);
}

// Chooses between two backdrops: the turntable with the main mech and its rotation panel, or the
// blank canvas. The mech's object is switched along with the canvas, and callers that want the
// turntable without the rotation panel must hide that panel afterwards.
void LobbyScene::SwitchMainUnitLayout(bool show) {
  SetActive(rotationCanvas, show);
  if (Unit* unit = mainUnit.get()) unit->gameObject()->SetActive(show);
  if (UIPanelRotationControl* rc = uiPanelRotationControl.get()) {
    rc->gameObject()->SetActive(show);
    if (show) rc->DoAnimations();
  }
  SetActive(blankCanvas, !show);
  if (show) {
    Play(rotationEff);
    Play(rotationBGEff);
  } else {
    Play(blankBGEff);
  }
}

void LobbyScene::ReturnMainMenu() {
  PlayEffect("se_click_00");
  ShowMainMenu();
  SwitchMainUnitLayout(true);
  if (newOpenBoxAlram) newOpenBoxAlram->SetActive(Data().GetRemainBoxCount() > 0);
  // The stored sequence still names the menu being left. It may be set to mainMenu only after this
  // switch, or the tidying up would be skipped.
  switch (lobbyMenuSeq) {
    case LobbyMenuSeq::assembly:
      if (UIPanelAssembly* a = uiPanelAssembly.get()) a->ResetEquipSlot();
      break;
    case LobbyMenuSeq::management:
      if (UIPanelManagement* m = uiPanelManagement.get()) m->ResetUILayout();
      break;
    case LobbyMenuSeq::openBox:
      if (UIPanelOpenBox* o = uiPanelOpenBox.get()) o->ResetUILayout();
      break;
    case LobbyMenuSeq::ranking:
      // Whichever mech the ranking menu left on show, the player's own comes back and the other
      // two go.
      if (Unit* m = mainUnit.get()) m->gameObject()->SetActive(true);
      if (Unit* a = arenaUnit.get()) a->gameObject()->SetActive(false);
      if (Unit* w = winnerUnit.get()) w->gameObject()->SetActive(false);
      break;
    default:
      break;
  }
  SetChangeStatusValue();
  lobbyMenuSeq = LobbyMenuSeq::mainMenu;
  // Leaving a menu writes the game data, whichever menu it was and whether or not something
  // changed.
  GameDataManager::instance().SaveGameData();
}

void LobbyScene::CheckCustomSetToggle(int index) {
  if (index < 0 || index >= static_cast<int>(customSetToggle.size())) return;
  engine::Toggle* toggle = customSetToggle[index].get();
  // A toggle that has just gone off is ignored, so when the choice moves from one set to another
  // only the new one acts.
  if (!toggle || !toggle->isOn) return;
  // This must be read before the new index is stored, or it would always be false and a new choice
  // would not be saved. When Start selects the stored set again it is false, and no save follows.
  const bool changed = Data().GetSelectUnitIndex() != index;
  selectCustomSetIndex = index;
  Data().SetSelectUnitIndex(index);
  PlayEffect("se_click_01");
  if (index < kSetCount && customUnit[index]) {
    // All sets are hidden first, so the previous mech does not stay beside the new one.
    for (auto& u : customUnit)
      if (u) u->gameObject()->SetActive(false);
    mainUnit = customUnit[index];
    mainUnit->gameObject()->SetActive(true);
    StopRoutine(m_statusRoutine);
    m_statusRoutine = StartRoutine(DrawStatusGraph());
  }
  if (UIPanelAssembly* a = uiPanelAssembly.get()) {
    a->ReloadEquipSlot();
    a->ResetEquipSlot();
  }
  if (Unit* m = mainUnit.get()) m->AllPartsSelectAction(false);
  if (changed) SaveChange();
}

void LobbyScene::SaveChange() { GameDataManager::instance().SaveGameData(); }

// ---- turntable ----

void LobbyScene::SetUnitsEuler(Vector3 euler) {
  // The mechs share one rotation, so a change of set or a look at another mech keeps the angle.
  // The main mech is usually one of the sets too; setting it twice does no harm.
  if (Unit* m = mainUnit.get()) m->transform().setEulerAngles(euler);
  for (auto& u : customUnit)
    if (u) u->transform().setEulerAngles(euler);
  if (Unit* a = arenaUnit.get()) a->transform().setEulerAngles(euler);
  if (Unit* w = winnerUnit.get()) w->transform().setEulerAngles(euler);
}

// The first call of a drag fixes the start point, and later calls measure from there. The angle
// thus follows the whole distance and gathers no rounding from step to step.
void LobbyScene::Drag(const engine::PointerEventData& data) {
  const float x = data.position.x;
  if (!isFirstTouch) {
    StickFirstPos = Vector3(data.position.x, data.position.y, 0.f);
    isFirstTouch = true;
  }
  if (!mainUnit) return;
  // Half a degree per pixel, against the direction of x: starting at 30 degrees, a move of +100
  // pixels gives 30 + 100 / -360 * 180 = -20 degrees.
  SetUnitsEuler(Vector3(0.f, lastTransform.y + (x - StickFirstPos.x) / -360.f * 180.f, 0.f));
}

void LobbyScene::DragEnd() {
  // The angle reached becomes the base of the next drag. Without this the mech would jump back at
  // the next touch.
  if (Unit* m = mainUnit.get()) lastTransform = m->transform().eulerAngles();
  isFirstTouch = false;
}

// ---- part preview ----

const std::vector<std::vector<std::string>>& LobbyScene::PreviewModelNames() {
  // Built on first use and kept. The outer index is the PartsPreview value, because
  // PreLoadPartsRenderObject casts one to the other, so the groups must stay in the order of that
  // enum.
  static const std::vector<std::vector<std::string>> names = [] {
    auto numbered = [](const std::string& stem, int from, int to) {
      std::vector<std::string> v;
      // Both ends are included: from 0 to 5 gives six names.
      for (int i = from; i <= to; ++i) v.push_back(stem + std::to_string(i));
      return v;
    };
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
      std::vector<std::string> v;
      for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
      return v;
    };
    auto rig = [](const std::string& part) {
      std::vector<std::string> v;
      // The part comes last, as in FirstMan_RIG_Head.
      for (const char* m : {"FirstMan", "Salamander", "Titan", "Octopus", "Tanker"}) v.push_back(std::string(m) + "_RIG_" + part);
      return v;
    };
    return std::vector<std::vector<std::string>>{
        rig("Head"),
        rig("Body"),
        rig("Larm"),
        rig("Leg"),
        {"Backpack_Ballons", "Backpack_Box", "Backpack_Box_2", "Backpack_Container", "Backpack_Dish",
         "Backpack_Jetpack_1x", "Backpack_Jetpack_2x", "Backpack_Radar", "Backpack_Radio"},
        numbered("beamSabel_", 1, 7),
        join({numbered("riple_", 1, 5), {"minigun_1", "minigun_2"}, numbered("sniper_", 1, 5),
              {"laserGun_1", "laserGun_2", "plasmaGun"}, numbered("shockRifles_", 1, 5), numbered("shotgun_", 0, 5),
              numbered("cannon_", 1, 5)}),
        {"energyFxShield_lv1", "energyShield_lv1", "energyShield_lv2", "energyShield_lv3", "metalShield_lv1",
         "metalShield_lv2", "metalShield_lv3", "roundShield_lv1", "roundShield_lv2", "energyFxShield_lv2"},
    };
  }();
  return names;
}

// The kinds without a folder of their own, sword and weapon among them, share the weapon folder.
// The result ends in a slash because the file name is appended directly.
std::string LobbyScene::PreviewFolder(PartsPreview parts) {
  switch (parts) {
    case PartsPreview::head: return "head/";
    case PartsPreview::body: return "body/";
    case PartsPreview::arms: return "arms/";
    case PartsPreview::leg: return "leg/";
    case PartsPreview::backpack: return "backpack/";
    default: return "weapon/";
  }
}

void LobbyScene::PreLoadPartsRenderObject() {
  // The models are made while the scene starts, so showing one later is just a matter of switching
  // it on.
  const auto& names = PreviewModelNames();
  for (size_t p = 0; p < names.size(); ++p)
    for (const auto& name : names[p]) AddPartsRenderObject(static_cast<PartsPreview>(p), name);
}

void LobbyScene::AddPartsRenderObject(PartsPreview parts, const std::string& fileName) {
  const size_t slot = static_cast<size_t>(parts);
  // With fewer anchors bound than there are groups, the extra groups get no anchor and their
  // models are left out. A later request for such a name shows an empty preview.
  engine::SceneObject* anchor = slot < partsRenderTransform.size() ? partsRenderTransform[slot].get() : nullptr;
  if (!anchor) return;
  engine::SceneObject* obj = engine::Instantiate("Mech_object/" + PreviewFolder(parts) + fileName);
  if (!obj) return;
  // Only the anchor should move the part, so its own animation is switched off.
  if (auto* animator = obj->GetComponent<engine::Animator>()) animator->setEnabled(false);
  obj->transform().SetParent(&anchor->transform(), false);
  // The part sits exactly on the anchor and therefore turns in place with it.
  obj->transform().setPosition(anchor->transform().position());
  if (parts == PartsPreview::sword)
    obj->transform().setRotation(obj->transform().rotation() * engine::Quaternion::Euler(10.f, 0.f, 330.f));
  else if (parts == PartsPreview::weapon)
    obj->transform().setRotation(obj->transform().rotation() * engine::Quaternion::Euler(320.f, 210.f, 180.f));
  // Previews live on the preview camera's layer, out of the turntable camera's sight.
  engine::SetLayerRecursively(*obj, anchor->layer());
  obj->SetActive(false);
  // The key is the file name without its folder, so names must differ across all groups; of two
  // equal names the first stays in the pool.
  if (!partsRenderObjectPool.count(fileName)) partsRenderObjectPool[fileName] = obj;
}

void LobbyScene::ShowPartsRenderObject(const InvenData& data) {
  // Everything goes off before the lookup, so an item without a model leaves the preview empty and
  // does not keep showing the previous item.
  ResetPartsRenderObject();
  // Just the first render file name is looked up; an item with several names is shown by that one.
  auto it = partsRenderObjectPool.find(data.renderFileName[0]);
  if (it == partsRenderObjectPool.end() || !it->second) return;
  it->second->SetActive(true);
  if (engine::Camera* cam = partsRenderCamera.get()) cam->setEnabled(true);
  // The script sits on the anchor above the model, hence the search through the parents. Its isOn
  // flag also tells TurnPartsPreview which anchor a drag should turn.
  if (auto* rot = it->second->GetComponentInParent<AutoRotationObject>()) {
    rot->isOn = true;
    rot->ResetRotation();
  }
}

void LobbyScene::ResetPartsRenderObject() {
  for (auto& [name, obj] : partsRenderObjectPool)
    if (obj) obj->SetActive(false);
  for (auto& rot : partsRenderScript)
    if (rot) rot->isOn = false;
  // With no model on show the preview camera has nothing to draw, so it rests until the next item.
  if (engine::Camera* cam = partsRenderCamera.get()) cam->setEnabled(false);
}

void LobbyScene::ReloadUnitsSkillList() {
  GameData& data = Data();
  for (auto& u : customUnit) {
    if (!u) continue;
    u->SetActiveSkillList(data.GetActiveSkillList());
    u->SetPassiveSkillList(data.GetPassiveSkillList());
  }
}

void LobbyScene::OpenBoxCountProcess(int count) {
  // The count may be negative to take boxes away, or 0 to refresh the label.
  Data().AddRemainBoxCount(count);
  // The number is read back from the game data and not worked out here, so the label shows what
  // was really stored.
  if (openBoxCount) openBoxCount->setText(std::to_string(Data().GetRemainBoxCount()));
}

void LobbyScene::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  // The loop stops at the shorter of the two lists and passes over empty entries, so a scene with
  // fewer labels still works.
  for (size_t i = 0; i < localStringList.size() && i < std::size(kMenuLabelTexts); ++i)
    if (localStringList[i]) localStringList[i]->setText(texts.GetText(kMenuLabelTexts[i], "lobby menu"));
  if (mechSetLabel) mechSetLabel->setText(texts.GetText(kTextMechSet, "mech set"));
  for (size_t i = 0; i < statusLabels.size() && i < std::size(kStatusAxisTexts); ++i)
    if (statusLabels[i]) statusLabels[i]->setText(texts.GetText(kStatusAxisTexts[i], "parameter name"));
}

// ---- buttons ----

void LobbyScene::ShowOptionPop() {
  if (UIPanelOption* o = uiPanelOption.get()) o->ShowOptionPop();
}

void LobbyScene::PurchaseProcess() {
  if (UIPanelPurchase* p = uiPanelPurchase.get()) p->ShowPurchasePop();
}

void LobbyScene::ShowEnterBattlePop() {
  if (m_isEnteringBattle) return;
  UIPopUpManager* popUps = uiPopUpManager.get();
  if (!popUps) return;
  // This pop-up does not exist yet when Awake links the panels, so it gets its pointer to the
  // lobby here.
  if (UIPopUpEnterBattle* choice = UIPopUpEnterBattle::Show(*popUps)) choice->lobbyScene = this;
}

void LobbyScene::RequestUserNickname() {
  if (uiPopUpManager) uiPopUpManager->ShowAccountNicknameEvent();
}

// ---- battles ----

void LobbyScene::PrepareBattleEntry() {
  GameData& data = Data();
  // The marks are cleared before the save, so the cleared state is what gets written. The mech is
  // sent after that and before any request for opponents, which EnterBattleScene makes once this
  // has returned.
  data.ClearInvenNewGetState();
  GameDataManager::instance().SaveGameData();
  PlayEffect("se_loading");
  SendMyMechInfoSave();
}

void LobbyScene::EnterBattleScene(BattleType bType) {
  // A second press while the opponents are awaited would send a second request and start the
  // battle twice.
  if (m_isEnteringBattle) return;
  engine::LogInfo("[LobbyScene::EnterBattleScene] battle type {}", static_cast<int>(bType));
  PrepareBattleEntry();
  GameData& data = Data();
  // With an arena id the scene does not change here. The battle type is stored for BattleStart,
  // the request is sent, and the lobby stays as it is until the answer is handled.
  if (HasArenaId(data)) {
    // The flag is set before the request goes out, because OnBattleEnemyGetFailed ignores a
    // failure that finds it unset.
    m_isEnteringBattle = true;
    GameDataManager::instance().gameTempData.nextBattleType = bType;
    if (WebRequestManager* web = WebRequestManager::instance())
      web->SendArenaServerMessage(ArenaTag::kBattleEnemyGet, ArenaMessages::BattleEnemyGet(*data.GetArenaID(), bType));
    return;
  }
  // From here on the player has no arena id. The flag stays false, so the battle button keeps
  // working if the player closes the message, and the ok button leads out to the brand scene.
  if (!uiPopUpManager) return;
  if (UIPopUpBase* pop = uiPopUpManager->ShowPopUpEvent(PopUpActionType::Btn1,
                                                        TemplateManager::instance().GetText(kTextNoAccount, "no account"));
      pop && pop->okBtn) {
    pop->okBtn->onClick.AddListener([this] {
      if (SoundManager* s = Sound()) s->StopMusic();
      ChangeSceneTo(SceneType::BrandScene);
    });
  }
}

void LobbyScene::OnBattleEnemyGetFailed(bool isPopUpShown) {
  // A failure that arrives while no battle is awaited is dropped without a message.
  if (!m_isEnteringBattle) return;
  m_isEnteringBattle = false;
  engine::LogInfo("[LobbyScene::OnBattleEnemyGetFailed] no opponents; the player stays in the lobby");
  // The request layer has told the player already when the transfer itself failed.
  if (!isPopUpShown && uiPopUpManager)
    uiPopUpManager->ShowPopUpEvent(PopUpActionType::Btn1,
                                   TemplateManager::instance().GetText(kTextNoOpponents, "no opponents"));
}

void LobbyScene::BattleStart() {
  GameTempData& temp = GameDataManager::instance().gameTempData;
  // A friendly battle chosen here meets the arena pilot closest to the player's level.
  if (temp.nextBattleType == BattleType::friendly)
    temp.targetUnitInfo = PickDuelOpponent(temp.enemyList, Data().GetCurrentLevel());
  // The flag stays set through the scene change, so presses while the battle loads have no effect.
  m_isEnteringBattle = true;
  ChangeSceneTo(SceneType::BattleScene);
}

// Goes to the battle at once: it requests no opponents and leaves targetUnitInfo untouched. A
// friendly battle that comes through EnterBattleScene has its target picked in BattleStart.
void LobbyScene::EnterFriendlyBatte() {
  if (m_isEnteringBattle) return;
  PrepareBattleEntry();
  GameDataManager::instance().gameTempData.nextBattleType = BattleType::friendly;
  m_isEnteringBattle = true;
  ChangeSceneTo(SceneType::BattleScene);
}

void LobbyScene::ChangeSceneTo(SceneType type) {
  // Without a scene manager the world loads the scene by its name, so the lobby can also run on
  // its own.
  if (SceneManager* sm = Global::sceneManager()) sm->ChangeScene(type);
  else engine::World::Get().LoadSceneAsync(SceneManager::GetSceneName(type));
}

void LobbyScene::SendMyMechInfoSave() {
  GameData& data = Data();
  if (data.GetArenaID())
    if (WebRequestManager* web = WebRequestManager::instance())
      web->SendArenaServerMessage(ArenaTag::kMyInfoModify, ArenaMessages::MyInfoModify(data));
  // Cleared whether or not a message was sent; from here on Escape may close pop-ups again.
  isNoMakeNickname = false;
}

void LobbyScene::RequestResetGameData() {
  // This only asks. The data is reset by the listener on the ok button, so closing the question
  // changes nothing.
  if (!uiPopUpManager) return;
  if (UIPopUpBase* pop = uiPopUpManager->ShowPopUpEvent(PopUpActionType::Btn2,
                                                        TemplateManager::instance().GetText(kTextResetAsk, "reset"));
      pop && pop->okBtn)
    pop->okBtn->onClick.AddListener([this] { ResetAndGoToTitle(true); });
}

void LobbyScene::ResetAndGoToTitle(bool isReset) {
  // This also closes the question whose ok button led here.
  if (uiPopUpManager) uiPopUpManager->CloseAllPopUpEvent();
  if (isReset) {
    // The reset works on the data in memory and has to precede the save below; the other way
    // round, the old data would be written.
    Data().ResetGameData();
  }
  // The lobby has no other save on the way out to the title.
  GameDataManager::instance().SaveGameData();
  if (SoundManager* s = Sound()) s->StopMusic();
  ChangeSceneTo(SceneType::BrandScene);
}

// ---- IArenaLobbyHandler ----

IPopUpSink* LobbyScene::popUpManager() { return uiPopUpManager.get(); }

IArenaRankingHandler* LobbyScene::rankingPanel() {
  UIPanelRanking* r = uiPanelRanking.get();
  // Without its rank list the panel is reported as absent, so a caller that gets a handler knows
  // the list was bound at that moment.
  return r && r->uiPanelRankList ? r : nullptr;
}

void LobbyScene::UpdateMyArenaInfo() {
  if (UIPanelUserInfo* u = uiPanelUserInfo.get()) u->UpdateMyArenaInfo();
}
