/*
 * Turns unit and battle state into HUD widgets by means of routines. The HP plate and the fixed
 * panel are bound to a unit and then poll it in a CheckUpdate loop, sharing one helper for the bar
 * that trails behind the HP. The kill feed, combo counter, banner, flash, backdrop and damage
 * number are pushed instead: a call fills and plays them, and a routine hides the object after a
 * delay. A repeated call stops the pending hide first, so the latest call decides how long the
 * display stays. The countdown also feeds back into the battle: when it ends it marks the scene
 * ready and shows the next banner.
 */
#include "battle/status_displays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/battle_scene.h"
#include "battle/hud_free_area.h"
#include "core/sound_manager.h"
#include "engine/camera.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"
#include "engine/world.h"
#include "units/unit.h"
#include "units/unit_bot.h"

// Links to other objects are registered here; running state such as currentUnit, hpValue and
// checkT is left out and lives only in the component.
ENGINE_REGISTER_COMPONENT(UIHpInfo) {
  t.Field("hpGauge", &UIHpInfo::hpGauge)
      .Field("hpGauge_ex", &UIHpInfo::hpGauge_ex)
      .Field("nationFlag", &UIHpInfo::nationFlag)
      .Field("nickName", &UIHpInfo::nickName)
      .Field("pointText", &UIHpInfo::pointText)
      .Field("hpText", &UIHpInfo::hpText)
      .Field("showObject", &UIHpInfo::showObject)
      .Field("mainCamera", &UIHpInfo::mainCamera);
}

ENGINE_REGISTER_COMPONENT(UIMyInfo) {
  t.Field("battleScene", &UIMyInfo::battleScene)
      .Field("nationFlag", &UIMyInfo::nationFlag)
      .Field("hpGuage", &UIMyInfo::hpGuage)
      .Field("hpGuageEX", &UIMyInfo::hpGuageEX)
      .Field("nickname", &UIMyInfo::nickname)
      .Field("hpValue", &UIMyInfo::hpValue)
      .Field("rankValue", &UIMyInfo::rankValue)
      .Field("pointValue", &UIMyInfo::pointValue)
      .Field("rankInfoObj", &UIMyInfo::rankInfoObj);
}

// boxImage and curWidth are not registered: Init reads them from the object itself.
ENGINE_REGISTER_COMPONENT(UIDestroyUnitInfo) {
  t.Field("aniEffect", &UIDestroyUnitInfo::aniEffect)
      .Field("nickName", &UIDestroyUnitInfo::nickName)
      .Field("nationFlag", &UIDestroyUnitInfo::nationFlag)
      .Field("openObj", &UIDestroyUnitInfo::openObj)
      .Field("disableDelayTime", &UIDestroyUnitInfo::disableDelayTime)
      .Field("minHeight", &UIDestroyUnitInfo::minHeight)
      .Field("addHeight", &UIDestroyUnitInfo::addHeight);
}

ENGINE_REGISTER_COMPONENT(UIComboEffect) {
  t.Field("aniEffect", &UIComboEffect::aniEffect)
      .Field("disableDelayTime", &UIComboEffect::disableDelayTime)
      .Field("comboText", &UIComboEffect::comboText);
}

ENGINE_REGISTER_COMPONENT(UIBanner) {
  t.Field("message", &UIBanner::message).Field("aniEffect", &UIBanner::aniEffect).Field("delayTime", &UIBanner::delayTime);
}

ENGINE_REGISTER_COMPONENT(UIStartCounter) {
  t.Field("countText", &UIStartCounter::countText)
      .Field("aniEffect", &UIStartCounter::aniEffect)
      .Field("count", &UIStartCounter::count)
      .Field("nextBanner", &UIStartCounter::nextBanner)
      .Field("battleScene", &UIStartCounter::battleScene);
}

ENGINE_REGISTER_COMPONENT(UIShowingEffect) {
  t.Field("aniEffect", &UIShowingEffect::aniEffect).Field("disableDelayTime", &UIShowingEffect::disableDelayTime);
}

ENGINE_REGISTER_COMPONENT(UIPanelReload) {}

ENGINE_REGISTER_COMPONENT(DamageNumObj) {
  t.Field("damageNumText", &DamageNumObj::damageNumText).Field("aniEffect", &DamageNumObj::aniEffect);
}

namespace {
constexpr const char* kFlagAtlas = "AtlasSprite/nationFlag";
// Seconds between passes of both CheckUpdate loops. The delayed bar and the counting HP number
// move by a fixed amount per pass, so changing this changes their speed.
constexpr float kCheckInterval = 0.01f;
// Passes a delayed bar waits before it starts to fall, and how far it falls per pass.
constexpr float kDelayedBarWait = 20.f;
constexpr float kDelayedBarStep = 0.01f;
// Plates and floating numbers sit in front of the rest of the screen-space UI.
constexpr float kFloatingDepth = -10.f;
// HP bars of the player's allies (defense): the player's side, apart from the enemies' red.
constexpr engine::Color kAllyBarColour{0.3f, 0.72f, 1.f, 1.f};

// This and the helpers below skip a link that is not set, so a template may leave out a text,
// image or effect.
void SetText(const engine::Ref<engine::Text>& text, std::string value) {
  if (engine::Text* t = text.get()) t->setText(std::move(value));
}

void SetActive(const engine::Ref<engine::SceneObject>& obj, bool active) {
  if (engine::SceneObject* o = obj.get()) o->SetActive(active);
}

template <typename T>
void SetObjectActive(const engine::Ref<T>& c, bool active) {
  if (T* comp = c.get()) comp->gameObject()->SetActive(active);
}

void Play(const engine::Ref<engine::UIPlayEffect>& effect) {
  if (engine::UIPlayEffect* e = effect.get()) e->Play();
}

void PlaySound(const std::string& name) {
  if (SoundManager* sound = SoundManager::instance()) sound->PlayEffect(name);
}

// Bars are filled images; the template cannot say so, the bar's owner does.
void Fill(engine::Image* bar, float f) {
  if (!bar) return;
  bar->type = engine::ImageType::Filled;
  bar->setFillAmount(f);
}

// A unit with no maximum HP counts as empty, which avoids a division by zero. The casts keep the
// division from truncating to 0 or 1.
float HpFraction(const Unit& unit) {
  return unit.maxHP > 0 ? static_cast<float>(unit.curHP) / static_cast<float>(unit.maxHP) : 0.f;
}

// The delayed bar behind an HP bar: it waits while the HP stays below it, then falls step by step.
void FollowDelayedBar(float f, float& barValue, float& passes, engine::Image* bar) {
  // With the bar at 1.0 and HP dropping to 0.5, passes 1 to 20 hold it and pass 21 moves it to
  // 0.99; about 50 falling passes bring it down. A further hit meanwhile does not restart the
  // wait, since passes is cleared only once the bar has caught up.
  if (f < barValue) {
    passes += 1.f;
    if (passes > kDelayedBarWait) barValue -= kDelayedBarStep;
  } else {
    // Reached when HP rises or the bar has fallen to or just below it: the bar snaps to the exact
    // value, which also removes any overshoot of the last step.
    passes = 0.f;
    barValue = f;
  }
  Fill(bar, barValue);
}

std::string HpPair(int64_t cur, int64_t max) { return std::to_string(cur) + "/" + std::to_string(max); }
}  // namespace

// ---------------- UIHpInfo ----------------

void UIHpInfo::Awake() {
  heightRatio = static_cast<float>(engine::Screen::height()) / 1080.f;
  // Only 15% of the scale follows the screen height: 1080 pixels give 1.0, 540 give 0.925 and 2160
  // give 1.15, so plates stay readable on small screens.
  const float s = heightRatio * 0.15f + 0.85f;
  transform().setLocalScale({s, s, s});
}

void UIHpInfo::ShowSideColour() {
  engine::Image* bar = hpGauge.get();
  Unit* unit = currentUnit.get();
  if (!bar || !unit) return;
  // The template's colour is saved once, before the first recolouring. Saving it later could pick
  // up the ally colour, and a plate reused for an enemy would then keep it.
  if (!m_hasBarColour) {
    m_barColour = bar->color;
    m_hasBarColour = true;
  }
  BattleScene* scene = unit->battleScene.get();
  Unit* me = scene ? scene->mainUnit.get() : nullptr;
  // The player's own unit is not an ally here and keeps the template colour, as does any unit
  // while the scene has no main unit.
  const bool ally = me && unit != me && Unit::CheckSameTeam(me, unit);
  const engine::Color c = ally ? kAllyBarColour : m_barColour;
  // This runs on each drawn pass, so the colour is set only when it differs.
  if (!(bar->color == c)) bar->setColor(c);
}

void UIHpInfo::OnEnable() {
  SetObjectActive(pointText, false);
  // Forgetting the last frame lets a plate that is hidden and shown again within one frame still
  // run its first pass.
  m_lastPassFrame = -1;
  StartRoutine(CheckUpdate());
}

void UIHpInfo::OnDisable() {
  // A hidden plate has gone back to the pool: it belongs to no unit until it is bound again.
  currentUnit = nullptr;
}

void UIHpInfo::BindUnit(Unit* unit, engine::Camera* camera) {
  mainCamera = camera;
  currentUnit = unit;
  if (unit) {
    // The link goes both ways, so the unit can reach its plate. With a null unit the old name
    // stays in the text and UpdatePass only switches showObject.
    unit->uiHpInfo = this;
    SetText(nickName, unit->nickname);
  }
}

void UIHpInfo::SetMainUnitInfo(Unit* unit, engine::Camera* camera) {
  BindUnit(unit, camera);
  if (engine::Image* flag = nationFlag.get()) {
    flag->gameObject()->SetActive(true);
    if (unit) flag->SetSprite(kFlagAtlas, unit->nationFlag);
  }
  ResetHpInfo();
  UpdatePoint();
  ShowSideColour();
}

void UIHpInfo::SetBotUnitInfo(UnitBot* bot, engine::Camera* camera) {
  BindUnit(bot, camera);
  SetObjectActive(nationFlag, false);
  ResetHpInfo();
  UpdatePoint();
  ShowSideColour();
}

void UIHpInfo::ResetHpInfo() {
  // Only a starting value: the next drawn pass writes the unit's real fraction.
  Fill(hpGauge.get(), 1.f);
}

// UpdatePass does not refresh the points, so this has to be called again when energyPoint changes.
// Zero or less hides the text, as OnEnable also does.
void UIHpInfo::UpdatePoint() {
  engine::Text* t = pointText.get();
  Unit* unit = currentUnit.get();
  if (!t || !unit) return;
  if (unit->energyPoint <= 0) {
    t->gameObject()->SetActive(false);
    return;
  }
  t->gameObject()->SetActive(true);
  t->setText(std::to_string(unit->energyPoint));
}

void UIHpInfo::UpdatePass() {
  // At most one pass per frame, because the delayed bar counts passes and a second one would make
  // it fall faster.
  if (m_lastPassFrame == engine::Time::frameCount()) return;
  m_lastPassFrame = engine::Time::frameCount();

  engine::Camera* cam = mainCamera.get();
  Unit* unit = currentUnit.get();
  BattleScene* scene = unit ? unit->battleScene.get() : nullptr;
  // Hidden with the rest of the battle HUD behind the result panels.
  bool shown = cam && cam->gameObject()->activeInHierarchy() && (!scene || scene->isBattleHudShown());
  engine::SceneObject* show = showObject.get();

  // Without a camera shown is false. With a camera but no unit it follows the camera alone,
  // because the scene is reached through the unit.
  if (!cam || !unit) {
    if (show) show->SetActive(shown);
    return;
  }
  // Where nothing draws the HUD, the plate is neither placed nor redrawn: it still goes with its
  // unit and shows or hides with the HUD.
  const bool drawn = hud_free_area::Drawn();
  if (drawn) {
    const engine::Vector3 sp = cam->WorldToScreenPoint(unit->transform().position());
    // The plate is lifted 220 pixels at a screen height of 1080, in proportion elsewhere: 110 at
    // 540. The projected depth is dropped for the fixed one.
    transform().setPosition({sp.x, sp.y + heightRatio * 220.f, kFloatingDepth});
  }
  // Hiding the whole object sends the plate through OnDisable, which drops currentUnit, so nothing
  // after this may use the binding.
  if (!unit->isAlive) {
    gameObject()->SetActive(false);
    return;
  }
  if (scene && shown) {
    // Clear of the fixed panels and buttons, or not shown at all; the player's own plate is drawn
    // last, above the plates of the units crowding round it.
    if (drawn)
      shown = hud_free_area::MoveClear(*gameObject(), scene->HudBlockedRects(), static_cast<float>(engine::Screen::height()));
    // The index test leaves the hierarchy alone when the plate is already the last child, instead
    // of reordering it on each pass.
    if (unit == scene->mainUnit.get() && transform().parent() &&
        transform().GetSiblingIndex() != transform().parent()->childCount() - 1)
      transform().SetAsLastSibling();
  }
  // Only showObject is switched here, not the plate itself: disabling the plate would unbind its
  // unit, and it could not come back when the HUD returns or space is free.
  if (show) show->SetActive(shown);
  if (!drawn) return;
  // The side can be set after the binding (defense allies join the player's team then).
  ShowSideColour();
  const float f = HpFraction(*unit);
  Fill(hpGauge.get(), f);
  FollowDelayedBar(f, hpValue, checkT, hpGauge_ex.get());
  SetText(hpText, std::to_string(unit->curHP));
}

engine::Routine UIHpInfo::CheckUpdate() {
  for (;;) {
    UpdatePass();
    co_await engine::WaitForSeconds(kCheckInterval);
  }
}

// ---------------- UIMyInfo ----------------

void UIMyInfo::OnEnable() {
  // A panel bound while it was hidden starts counting when it is shown.
  if (mainUnit) StartChecking();
}

void UIMyInfo::StartChecking() {
  // Stopping first leaves a single loop running; two would double the speed of the bar and the
  // number.
  StopAllRoutines();
  if (gameObject()->activeInHierarchy()) StartRoutine(CheckUpdate());
}

void UIMyInfo::ShowPoint() {
  Unit* unit = mainUnit.get();
  if (!unit) return;
  // The scene hands itself over when it wakes; a panel that missed it finds the scene once.
  if (!battleScene) battleScene = engine::World::Get().FindObjectOfType<BattleScene>();
  BattleScene* scene = battleScene.get();
  if (!scene) return;
  // With 120 energy points and a lastPoint of 80, ranking shows "120 (80)" and other battle types
  // "120".
  if (scene->currentBattleType == BattleType::ranking)
    SetText(pointValue, std::to_string(unit->energyPoint) + " (" + std::to_string(unit->lastPoint) + ")");
  else
    SetText(pointValue, std::to_string(unit->energyPoint));
}

void UIMyInfo::ShowHpNumber() {
  // Shows the counting value, not curHP, so the number trails the real HP while CheckUpdate brings
  // them together.
  if (Unit* unit = mainUnit.get()) SetText(hpValue, HpPair(static_cast<int64_t>(hpExValue), unit->maxHP));
}

void UIMyInfo::SetMainUnit(Unit* unit) {
  StopAllRoutines();
  mainUnit = unit;
  // A null unit leaves the panel unbound and its loop stopped, with the old texts still in place.
  if (!unit) return;
  if (engine::Image* flag = nationFlag.get()) flag->SetSprite(kFlagAtlas, unit->nationFlag);
  SetText(nickname, unit->nickname);
  SetText(hpValue, HpPair(unit->curHP, unit->maxHP));
  SetText(rankValue, "999th");
  ShowPoint();
  // Starting at the current HP keeps the number from counting over from the previous unit's value.
  hpExValue = static_cast<float>(unit->curHP);
  StartChecking();
}

// Flag, nickname and rank are left as they are, unlike in SetMainUnit, but the shared loop still
// writes the points text if one is linked.
void UIMyInfo::SetCoreUnit(Unit* unit) {
  StopAllRoutines();
  mainUnit = unit;
  if (!unit) return;
  SetText(hpValue, HpPair(unit->curHP, unit->maxHP));
  hpExValue = static_cast<float>(unit->curHP);
  StartChecking();
}

void UIMyInfo::SetRankInfoActive(bool active) { SetActive(rankInfoObj, active); }

engine::Routine UIMyInfo::CheckUpdate() {
  // The loop ends by itself once the unit reference is empty; binding a new unit starts another.
  while (Unit* unit = mainUnit.get()) {
    ShowPoint();
    const float f = HpFraction(*unit);
    Fill(hpGuage.get(), f);
    FollowDelayedBar(f, hpFill, checkT, hpGuageEX.get());

    // The number counts toward the real HP in falling steps.
    const float cur = static_cast<float>(unit->curHP);
    const float d = hpExValue - cur;
    const float ad = std::fabs(d);
    // From 3500 down to 1000 the number goes 2500, 1500, then by 100 to 1100, by 10 to 1010, and
    // then snaps to 1000. The step is always smaller than the gap, so it cannot overshoot. Healing
    // counts up the same way.
    if (ad > 10.f) {
      const float step = ad > 1000.f ? 1000.f : ad > 100.f ? 100.f : 10.f;
      hpExValue += d > 0.f ? -step : step;
    } else {
      hpExValue = cur;
    }
    ShowHpNumber();
    co_await engine::WaitForSeconds(kCheckInterval);
  }
}

// ---------------- UIDestroyUnitInfo ----------------

void UIDestroyUnitInfo::Awake() { Init(); }

void UIDestroyUnitInfo::Init() {
  // AddShow may run this before Awake does. Without the guard, the later Awake would wipe the row
  // just added.
  if (m_inited) return;
  m_inited = true;
  nameList.clear();
  flagList.clear();
  boxImage = GetComponent<engine::Image>();
  if (auto* rt = GetComponent<engine::RectTransform>()) curWidth = rt->rect().width;
  for (const auto& row : openObj) SetActive(row, false);
  SetBoxSize();
}

void UIDestroyUnitInfo::SetBoxSize() {
  auto* rt = GetComponent<engine::RectTransform>();
  if (!rt) return;
  rt->SetSizeWithCurrentAnchors(0, curWidth);
  // With the default sizes an empty feed is 42.5 high and three rows make 177.5.
  rt->SetSizeWithCurrentAnchors(1, minHeight + addHeight * static_cast<float>(nameList.size()));
}

void UIDestroyUnitInfo::AddShow(const std::string& name, const std::string& flagFileName) {
  Init();
  constexpr size_t kRows = 5;
  // A sixth kill is dropped rather than pushing out the oldest, and it does not extend the display
  // time. Room comes back when DisableAction clears the lists.
  if (nameList.size() >= kRows) return;
  nameList.push_back(name);
  flagList.push_back(flagFileName);
  const size_t n = nameList.size();
  if (n - 1 < openObj.size()) SetActive(openObj[n - 1], true);
  for (size_t j = 0; j < n; ++j) {
    // After A, B and C, row 0 shows C, row 1 B and row 2 A. All rows are rewritten because each
    // new name shifts the others down.
    const size_t k = n - 1 - j;  // newest first
    if (j < nickName.size()) SetText(nickName[j], nameList[k]);
    if (j < nationFlag.size())
      if (engine::Image* flag = nationFlag[j].get()) flag->SetSprite(kFlagAtlas, flagList[k]);
  }
  SetBoxSize();
  gameObject()->SetActive(true);
  Play(aniEffect);
  if (disableDelayTime > 0.f) {
    StopRoutine(m_hideRoutine);
    m_hideRoutine = StartRoutine(DisableAction());
  }
}

engine::Routine UIDestroyUnitInfo::DisableAction() {
  co_await engine::WaitForSeconds(disableDelayTime);
  for (const auto& row : openObj) SetActive(row, false);
  // The lists are emptied along with the rows, so the next kill starts again at row 0.
  nameList.clear();
  flagList.clear();
  SetBoxSize();
  m_hideRoutine = {};
  gameObject()->SetActive(false);
}

// ---------------- UIComboEffect ----------------

void UIComboEffect::Show() {
  gameObject()->SetActive(true);
  Play(aniEffect);
  if (engine::Text* t = comboText.get()) {
    // The count rises only when a combo text is linked.
    comboCount += 1;
    t->setText(std::to_string(comboCount) + " COMBO");
  }
  maxComboCount = std::max(maxComboCount, comboCount);
  if (disableDelayTime > 0.f) {
    // Each hit restarts the delay, so a combo lasts as long as hits come closer together than
    // disableDelayTime. With a delay of 0 or less, this code does not reset the count.
    StopRoutine(m_hideRoutine);
    m_hideRoutine = StartRoutine(DisableAction());
  }
}

engine::Routine UIComboEffect::DisableAction() {
  co_await engine::WaitForSeconds(disableDelayTime);
  // Only the running count is cleared; maxComboCount keeps the best one.
  comboCount = 0;
  m_hideRoutine = {};
  gameObject()->SetActive(false);
}

// ---------------- UIBanner ----------------

void UIBanner::Awake() {
  // An effect on the banner's own object takes precedence over the linked one.
  if (auto* own = GetComponent<engine::UIPlayEffect>()) aniEffect = own;
}

void UIBanner::Show() {
  PlaySound("se_shotDown");
  gameObject()->SetActive(true);
  Play(aniEffect);
  StopAllRoutines();
  // A delay of 0 or less keeps the banner up.
  if (delayTime > 0.f) StartRoutine(NextEvent());
}

void UIBanner::SetMessage(const std::string& msg) {
  // An empty message keeps the text already on the banner.
  if (!msg.empty()) SetText(message, msg);
}

engine::Routine UIBanner::NextEvent() {
  co_await engine::WaitForSeconds(delayTime);
  gameObject()->SetActive(false);
}

// ---------------- UIStartCounter ----------------

void UIStartCounter::Show() {
  gameObject()->SetActive(true);
  // A second set-up while counting restarts the count instead of running two.
  StopAllRoutines();
  StartRoutine(OneSecendEvent());
}

engine::Routine UIStartCounter::OneSecendEvent() {
  // Show does not reset count, so the routine goes on from the number left in it. Starting at 3 it
  // shows 3, 2 and 1 for a second each.
  while (count > 0) {
    Play(aniEffect);
    SetText(countText, std::to_string(count));
    PlaySound("se_click_01");
    // Real time: the start does not wait for a paused or slowed game.
    co_await engine::WaitForSecondsRealtime(1.f);
    const int was = count;
    count -= 1;
    // was is the number that has just had its second on screen, so the battle starts after the 1
    // has been seen, not when it appears.
    if (was == 1) {
      BattleScene* scene = battleScene.get();
      if (!scene) scene = engine::World::Get().FindObjectOfType<BattleScene>();
      if (scene) scene->isReadyForBattle = true;
      if (UIBanner* next = nextBanner.get()) next->Show();
      PlaySound("se_battleStart");
      gameObject()->SetActive(false);
      co_return;
    }
  }
}

// ---------------- UIShowingEffect ----------------

void UIShowingEffect::Show() {
  gameObject()->SetActive(true);
  Play(aniEffect);
  if (disableDelayTime > 0.f) {
    // Showing again while visible restarts the delay; otherwise the earlier timer would cut the
    // new flash short.
    StopRoutine(m_hideRoutine);
    m_hideRoutine = StartRoutine(DisableAction());
  }
}

engine::Routine UIShowingEffect::DisableAction() {
  co_await engine::WaitForSeconds(disableDelayTime);
  m_hideRoutine = {};
  gameObject()->SetActive(false);
}

// ---------------- UIPanelReload ----------------

void UIPanelReload::Show() {
  gameObject()->SetActive(true);
  StopAllRoutines();
  StartRoutine(EndEvent());
}

engine::Routine UIPanelReload::EndEvent() {
  // Real time: the backdrop must not stay up because the game was paused when the retry began.
  co_await engine::WaitForSecondsRealtime(1.f);
  gameObject()->SetActive(false);
}

// ---------------- DamageNumObj ----------------

void DamageNumObj::ShowDamage(int num, bool isMyDamage) {
  if (engine::Text* t = damageNumText.get()) {
    // Zero reads "Block", and a negative number is shown without its sign, in green: -20 becomes a
    // green "20". Widening to 64 bits first matters because the absolute value of the smallest int
    // does not fit in an int.
    t->setText(num == 0 ? std::string("Block") : std::to_string(std::abs(static_cast<int64_t>(num))));
    t->color = num < 0 ? engine::Color::green() : isMyDamage ? engine::Color::red() : engine::Color::white();
    // The colour is written straight to the field, so the text is marked dirty for it to be
    // redrawn.
    t->SetDirty();
  }
  Play(aniEffect);
  // Drops the hide timer of an earlier use, which would end this number too soon. The object is
  // not activated here, so the caller must have it shown.
  StopAllRoutines();
  StartRoutine(HiddenObject(0.5f));
}

void DamageNumObj::ShowMessage(const std::string& message, engine::Color color) {
  if (engine::Text* t = damageNumText.get()) {
    t->setText(message);
    t->color = color;
    t->SetDirty();
  }
  Play(aniEffect);
  StopAllRoutines();
  // Messages stay for a second, twice as long as damage numbers.
  StartRoutine(HiddenObject(1.f));
}

engine::Routine DamageNumObj::HiddenObject(float delayT) {
  co_await engine::WaitForSeconds(delayT);
  gameObject()->SetActive(false);
}
