/*
 * Runs the battle HUD's skill buttons, from a press or click to the action on the main unit and
 * back to a ready button. One pair of numbers, rechargeTime and rechargeTimeMax, drives the
 * waiting: using a skill or starting a reload sets the first to zero, and Update counts it up,
 * draws the gauge and opens the button again. Held skills arrive frame by frame through
 * PressedButton, the others through SkillUseAction, and each path refuses the other's skills. A
 * gun reload shares the same count and ends in Update by refilling the magazine.
 */
#include "battle/ui_skill_icon.h"

#include <algorithm>
#include <fmt/format.h>

#include "battle/battle_scene.h"
#include "core/sound_manager.h"
#include "data/skill_info.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "units/unit.h"

namespace {
constexpr const char* kSkillAtlas = "AtlasSprite/BattleUI";
constexpr float kAutoTargetInterval = 0.1f;

// Decides which entry point serves a skill: SkillPressedAction acts only on these three,
// SkillUseAction on none of them.
bool IsHoldSkill(ActiveSkillType type) {
  return type == ActiveSkillType::gunshot || type == ActiveSkillType::swing || type == ActiveSkillType::guard;
}

void SetObjectActive(engine::Component* c, bool active) {
  if (c && c->gameObject()->activeSelf() != active) c->gameObject()->SetActive(active);
}

void PlaySound(const char* key) { SoundManager::instance()->PlayEffect(key); }

// Templates cannot name an image's type, so a gauge is made a filled image where it is used.
void MakeFilled(engine::Image* img) {
  if (img && img->type != engine::ImageType::Filled) {
    img->type = engine::ImageType::Filled;
    img->SetDirty();
  }
}
}  // namespace

// ---- UISkillIcon ----

BattleScene* UISkillIcon::Scene() {
  // Searches the world only while the reference is empty and keeps what it finds. The result can
  // still be null, so callers test it.
  if (!battleScene) battleScene = engine::World::Get().FindObjectOfType<BattleScene>();
  return battleScene.get();
}

Unit* UISkillIcon::MainUnit() {
  BattleScene* scene = Scene();
  return scene ? scene->mainUnit.get() : nullptr;
}

void UISkillIcon::SetClickable(bool value) {
  if (engine::Button* b = mainSkillIcon.get()) b->setInteractable(value);
}

void UISkillIcon::OnEnable() {
  if (!m_enabledOnce) {
    m_enabledOnce = true;
    SetObjectActive(coolTimeText.get(), false);
    MakeFilled(coolTimeImg.get());
  }
  // Routines end with the object, so a shown-again gun button starts its check again.
  if (skillType == ActiveSkillType::gunshot) StartRoutine(AutoTargetCheck());
}

engine::Routine UISkillIcon::AutoTargetCheck() {
  for (;;) {
    // The wait comes first so that the continue below still gives up control each round; without
    // it an idle gun would loop forever inside one frame.
    co_await engine::WaitForSeconds(kAutoTargetInterval);
    if (!isAutoTarget) continue;
    if (Unit* mech = MainUnit()) mech->RotateAutoTargetAction();
  }
}

void UISkillIcon::Update() {
  // A locked icon stands still: neither the recharge nor a running reload advances until it is
  // unlocked.
  if (isLock) return;
  // Tested before the time is added, so the frame that completes the recharge still draws the
  // gauge and the button opens on the next one.
  if (rechargeTime >= rechargeTimeMax) {
    SetClickable(true);
    SetObjectActive(coolTimeText.get(), false);
  } else {
    rechargeTime += engine::Time::deltaTime();
    // Half-way through a 3 second recharge this is 1.5 / 3 = 0.5, a half-filled image and the text
    // 50%.
    const float ratio = rechargeTime / rechargeTimeMax;
    if (engine::Image* img = coolTimeImg.get()) img->setFillAmount(ratio);
    if (engine::Text* text = coolTimeText.get()) {
      SetObjectActive(text, true);
      text->setText(fmt::format("{:.0f}%", 100.f * ratio));
    }
  }

  if (!isReloadState) return;
  BattleScene* scene = Scene();
  Unit* mech = scene ? scene->mainUnit.get() : nullptr;
  if (!mech) return;
  // Time was added just above, so the last step can overshoot, such as 3.01 of 3; the clamp holds
  // the gauge at full.
  if (engine::Image* gauge = scene->reloadGauge.get()) gauge->setFillAmount(std::min(1.f, rechargeTime / rechargeTimeMax));
  if (rechargeTime < rechargeTimeMax) return;
  mech->ammoCount = mech->GetMagazineCapacity();
  scene->ShowMainUnitAmmo();
  if (engine::SceneObject* o = scene->reloadObj.get()) o->SetActive(false);
  if (engine::Image* gauge = scene->reloadGauge.get()) gauge->setFillAmount(0.f);
  PlaySound("se_reload");
  // Cleared last, which makes the refill and its sound happen once. The early return for a missing
  // unit leaves the flag set, so the finish is tried again next frame.
  isReloadState = false;
}

void UISkillIcon::SetCurrentActiveSkill(const ActiveSkill* skill) {
  if (!skill || skill->skillIndex == ActiveSkillType::none) {
    hasActiveSkill = false;
    skillType = ActiveSkillType::none;  // so GetSkillIcon never finds an empty slot
    gameObject()->SetActive(false);
    return;
  }
  gameObject()->SetActive(true);
  currentActiveSkill = *skill;
  hasActiveSkill = true;
  skillType = skill->skillIndex;
  // Both get the same value, so a newly set skill is ready at once.
  rechargeTimeMax = rechargeTime = skill->rechargeTime;
  if (engine::Button* b = mainSkillIcon.get())
    if (auto* img = b->gameObject()->GetComponent<engine::Image>())
      img->SetSprite(kSkillAtlas, SkillInfo::GetSkillIconImageName(skillType));
}

// Called with true every frame of a hold and with false once at release, so the animation calls
// repeat while the button is held.
void UISkillIcon::SkillPressedAction(bool isPressed) {
  if (isLock) return;
  BattleScene* scene = Scene();
  if (!scene || !scene->isReadyForBattle) return;
  Unit* mech = scene->mainUnit.get();
  if (!mech || mech->IsContainsBuff(BuffState::emp) || !IsHoldSkill(skillType)) return;

  if (!isPressed) {
    mech->SetAnimation(AniType::forceIdle);
    if (isAutoTarget) {
      mech->UnitAttackAngleStop();
      isAutoTarget = false;
    }
    return;
  }
  switch (skillType) {
    case ActiveSkillType::guard:
      if (mech->IsEquipShield()) mech->SetAnimation(AniType::guard);
      break;
    case ActiveSkillType::gunshot:
      mech->SetAnimation(AniType::gunshot);
      // AutoTargetCheck polls this flag, so the turning begins up to about 0.1 s after the press.
      isAutoTarget = true;
      break;
    case ActiveSkillType::swing:
      mech->SetAnimation(AniType::swing);
      break;
    default:
      break;
  }
}

void UISkillIcon::SkillUseAction() {
  if (isLock) return;
  BattleScene* scene = Scene();
  if (!scene || !scene->isReadyForBattle) return;
  Unit* mech = scene->mainUnit.get();
  if (!mech || !mech->isAlive || mech->IsContainsBuff(BuffState::emp) || IsHoldSkill(skillType)) return;
  // The gamepad reaches this without the button, so the recharge is checked here as well.
  if (rechargeTime < rechargeTimeMax) return;

  const float power = currentActiveSkill.GetSkillPower();
  switch (skillType) {
    case ActiveSkillType::avoid:
      mech->SearchNewAvoidPosList(static_cast<int>(power));
      break;
    case ActiveSkillType::dash:
      mech->DrawBuffState(BuffState::boost, power);
      break;
    case ActiveSkillType::emp:
      PlaySound("se_emp");
      mech->ReleaseEMP();
      break;
    case ActiveSkillType::hacking:
      PlaySound("se_emp");
      mech->ReleaseHackingWave();
      break;
    case ActiveSkillType::missile:
      // The routine is started on the unit rather than on this button, so hiding the button does
      // not end it.
      mech->StartRoutine(mech->ReleaseMissileDelay());
      break;
    case ActiveSkillType::protect:
      PlaySound("se_protect");
      mech->DrawBuffState(BuffState::protect, power);
      break;
    case ActiveSkillType::repair:
      PlaySound("se_repair");
      mech->DrawBuffState(BuffState::repair, 10.f);
      break;
    case ActiveSkillType::setMine:
      PlaySound("se_swing");
      mech->StartRoutine(mech->ReleaseMineDelay());
      break;
    case ActiveSkillType::airBeam:
      PlaySound("se_swing");
      mech->ReleaseAirBeamControl();
      break;
    case ActiveSkillType::powerUp:
      PlaySound("se_protect");
      mech->DrawBuffState(BuffState::powerUp, power);
      break;
    case ActiveSkillType::infiAmmo:
      PlaySound("se_protect");
      mech->DrawBuffState(BuffState::infiAmmo, power);
      break;
    default:
      // Leaves before SetUsingSkill, so no recharge is spent.
      return;  // not a skill a button can use
  }
  SetUsingSkill();
  mech->SetAnimation(AniType::none);
}

// Starts the reload; the magazine is filled later, when Update has counted rechargeTime back up to
// the maximum. Buttons of other skills ignore the call.
void UISkillIcon::ReloadMagagine() {
  if (skillType != ActiveSkillType::gunshot) return;
  rechargeTime = 0.f;
  SetClickable(false);
  if (BattleScene* scene = Scene()) {
    if (engine::SceneObject* o = scene->reloadObj.get()) o->SetActive(true);
    if (engine::Image* gauge = scene->reloadGauge.get()) {
      MakeFilled(gauge);
      gauge->setFillAmount(0.f);
    }
  }
  isReloadState = true;
}

void UISkillIcon::SetUsingSkill() {
  rechargeTime = 0.f;
  SetClickable(false);
}

void UISkillIcon::SetSkillIconLock(bool value) {
  isLock = value;
  SetClickable(!value);
}

// ---- PressedButton ----

void PressedButton::OnPointerDown(const engine::PointerEventData&) { isPressed = true; }

// Clears the flag before reporting the release, so Update sends no further press after it.
void PressedButton::OnPointerUp(const engine::PointerEventData&) {
  isPressed = false;
  if (UISkillIcon* icon = mainSkillIcon.get()) icon->SkillPressedAction(false);
}

void PressedButton::Update() {
  if (!isPressed) return;
  if (UISkillIcon* icon = mainSkillIcon.get()) icon->SkillPressedAction(true);
}

// ---- UISkillShortCut ----

void UISkillShortCut::SetSkillShortCut(ActiveSkillType type) {
  if (engine::Image* img = skillIcon.get()) img->SetSprite(kSkillAtlas, SkillInfo::GetSkillIconImageName(type));
}

ENGINE_REGISTER_COMPONENT(UISkillIcon) {
  t.Field("mainSkillIcon", &UISkillIcon::mainSkillIcon)
      .Field("coolTimeImg", &UISkillIcon::coolTimeImg)
      .Field("coolTimeText", &UISkillIcon::coolTimeText)
      .Field("battleScene", &UISkillIcon::battleScene)
      .Field("isLock", &UISkillIcon::isLock)
      .Field("rechargeTimeMax", &UISkillIcon::rechargeTimeMax)
      .Field("rechargeTime", &UISkillIcon::rechargeTime)
      .Field("skillType", &UISkillIcon::skillType);
  t.Method("SkillUseAction", &UISkillIcon::SkillUseAction);
  t.Method("SkillPressedAction", &UISkillIcon::SkillPressedAction);
  t.Method("SetSkillIconLock", &UISkillIcon::SetSkillIconLock);
}

ENGINE_REGISTER_COMPONENT(PressedButton) { t.Field("mainSkillIcon", &PressedButton::mainSkillIcon); }

ENGINE_REGISTER_COMPONENT(UISkillShortCut) { t.Field("skillIcon", &UISkillShortCut::skillIcon); }
