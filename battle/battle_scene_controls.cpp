/*
 * Turns stick, key and pad input into movement, aiming, skill and reload calls on the player's
 * mech. TestKeyInput works from mechMoveVal and mechAttVal, while the manual move and attack-angle
 * methods take an angle directly and raise isPadControl or isPadAttControl, which keep
 * TestKeyInput from stopping what they started. Both reload requests empty the magazine and go
 * through ReloadMagagine, which hands over to the main-gun button or, without one, to the
 * AttackReload routine.
 */
#include <cmath>
#include <fmt/format.h>

#include "battle/battle_scene.h"
#include "battle/ui_skill_icon.h"
#include "core/sound_manager.h"
#include "engine/ui.h"
#include "units/unit.h"

using engine::Quaternion;
using engine::Vector3;

namespace {
// Stick and key input are turned by this yaw so "up" runs along the camera's view.
constexpr float kCameraYawOffset = -45.f;
// Stick lengths below this count as released.
constexpr float kInputDeadZone = 0.1f;
constexpr float kRunAccelMax = 6.f;

// World direction of a stick value: y along world forward, x along world right.
Vector3 WorldDirection(engine::Vector2 v) { return Vector3::forward() * v.y + Vector3::right() * v.x; }
}  // namespace

// The held main-gun button fires without the pad; stopping the gun under it every frame would
// restart the gun's ready delay each frame, and it would never fire.
bool BattleScene::IsGunButtonHeld() const {
  const UISkillIcon* button = attackSkill.get();
  return button && button->isAutoTarget;
}

void BattleScene::TestKeyInput() {
  Unit* mech = mainUnit.get();
  if (!mech) return;

  if (mechMoveVal.magnitude() > kInputDeadZone) {
    // The length affects the acceleration but not the direction: (0.3, 0.4) has length 0.5, so the
    // mech gets the direction (0.6, 0, 0.8) and an acceleration of 3.
    mech->UnitMoveToInput(WorldDirection(mechMoveVal).normalized(), kRunAccelMax * mechMoveVal.magnitude());
  } else if (!isPadControl) {
    mech->UnitMoveStop();
  }

  if (mechAttVal.magnitude() > kInputDeadZone) {
    const Vector3 dir = WorldDirection(mechAttVal).normalized();
    mech->UnitAttackToInput(dir);
    if (engine::SceneObject* indicator = attackDirObj.get()) {
      indicator->SetActive(true);
      // Stick up looks along world forward, so the indicator ends at a yaw of -45 degrees, as
      // ShowAimIndicator would turn it.
      indicator->transform().setRotation(Quaternion::LookRotation(dir) *
                                         Quaternion::AngleAxis(kCameraYawOffset, Vector3::up()));
    }
  } else if (!isPadAttControl && mech->currentAniType == AniType::gunshot && !IsGunButtonHeld()) {
    // The scene's own stop is called rather than the mech's, because it also hides the indicator.
    UnitAttackAngleStop();
  }
}

void BattleScene::UnitMoveToManual(Vector3 angle, float accel) {
  if (Unit* mech = mainUnit.get()) mech->UnitMoveToManual(angle, accel);
  // Stays set until UnitMoveStop, so a manual move has to be ended with that call; TestKeyInput
  // will not stop the mech meanwhile.
  isPadControl = true;
}

void BattleScene::UnitMoveStop() {
  if (Unit* mech = mainUnit.get()) mech->UnitMoveStop();
  isPadControl = false;
}

void BattleScene::UnitAttackAngleControl(Vector3 angle) {
  if (Unit* mech = mainUnit.get()) mech->UnitAttackAngleControl(angle);
  isPadAttControl = true;
  ShowAimIndicator(angle);
}

void BattleScene::ShowAimIndicator(Vector3 angle) {
  if (engine::SceneObject* indicator = attackDirObj.get()) {
    indicator->SetActive(true);
    // With x as the first argument the angle runs from stick up towards stick right: (1, 0) gives
    // 90 degrees, and 45 after the offset.
    const float yaw = std::atan2(angle.x, angle.y) * engine::Mathf::Rad2Deg + kCameraYawOffset;
    indicator->transform().setEulerAngles({0.f, yaw, 0.f});
  }
}

void BattleScene::UnitAttackAngleStop() {
  if (Unit* mech = mainUnit.get()) mech->UnitAttackAngleStop();
  if (engine::SceneObject* indicator = attackDirObj.get()) indicator->SetActive(false);
  isPadAttControl = false;
}

void BattleScene::SkillActionToInput(int index, bool isPress) {
  if (index < 0 || index >= static_cast<int>(skillIconList.size())) return;
  UISkillIcon* icon = skillIconList[static_cast<size_t>(index)].get();
  if (!icon) return;
  // These two are told of both press and release; the other skills act on the press and ignore the
  // release.
  if (icon->skillType == ActiveSkillType::swing || icon->skillType == ActiveSkillType::guard) {
    icon->SkillPressedAction(isPress);
  } else if (isPress) {
    icon->SkillUseAction();
  }
}

UISkillIcon* BattleScene::GetSkillIcon(ActiveSkillType skillType) {
  if (skillType == ActiveSkillType::none) return nullptr;  // empty slots carry none
  for (const auto& ref : skillIconList)
    if (UISkillIcon* icon = ref.get(); icon && icon->skillType == skillType) return icon;
  return nullptr;
}

void BattleScene::ForceReloadMagazine() {
  Unit* mech = mainUnit.get();
  // With a capacity of 30, counts from 1 to 29 pass. An empty magazine is turned away, so asking
  // again while the count is still 0 does not restart the reload.
  if (!mech || mech->ammoCount <= 0 || mech->ammoCount >= mech->GetMagazineCapacity()) return;
  mech->ammoCount = 0;
  ShowMainUnitAmmo();
  ReloadMagagine();
  SoundManager::instance()->PlayEffect("se_reload");
}

void BattleScene::HackedReloadMagazine() {
  Unit* mech = mainUnit.get();
  if (!mech) return;
  mech->ammoCount = 0;
  ReloadMagagine();
  SoundManager::instance()->PlayEffect("se_reload");
}

void BattleScene::ShowMainUnitAmmo() {
  Unit* mech = mainUnit.get();
  if (!mech) return;
  ammoText = fmt::format("{} / {}", mech->ammoCount, mech->GetMagazineCapacity());
  if (engine::Text* text = ammoCountText.get()) text->setText(ammoText);
}

void BattleScene::SetSkillIconUsing(ActiveSkillType type) {
  // Recorded even when no slot holds the skill.
  Record(shownSkillIconsUsing, type);
  if (UISkillIcon* icon = GetSkillIcon(type)) icon->SetUsingSkill();
}

void BattleScene::ReloadMagagine() {
  ++attackReloadCount;
  if (UISkillIcon* button = attackSkill.get()) {
    button->rechargeTimeMax = attackReloadTime;
    button->ReloadMagagine();
    return;
  }
  // A scene without the HUD still refills the magazine in the reload time.
  if (m_reloadRoutine) StopRoutine(m_reloadRoutine);
  // A repeated call starts the wait afresh: 2 seconds into a 3-second reload, it moves the refill
  // to second 5.
  m_isReloading = true;
  m_reloadRoutine = StartRoutine(AttackReload());
}

bool BattleScene::isAttackReloading() const {
  const UISkillIcon* button = attackSkill.get();
  return m_isReloading || (button && button->isReloadState);
}

engine::Routine BattleScene::AttackReload() {
  co_await engine::WaitForSeconds(attackReloadTime);
  // Cleared before the mech is checked, so a mech gone during the wait cannot leave
  // isAttackReloading stuck at true.
  m_isReloading = false;
  m_reloadRoutine = {};
  if (!mainUnit) co_return;
  mainUnit->ammoCount = mainUnit->GetMagazineCapacity();
  ShowMainUnitAmmo();
  SoundManager::instance()->PlayEffect("se_reload");
}
