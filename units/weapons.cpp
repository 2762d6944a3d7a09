/*
 * Launches pooled projectiles for a gun and swaps the weapon model's materials for a highlight.
 * Fire checks the owning unit's readiness and ammunition, starts the muzzle flash, then launches
 * what shotType selects and reports the shot to the unit. The flash and the shotgun pellets run as
 * routines that pause between steps. Awake must come before PartsSelectAction, because it caches
 * the materials being swapped.
 */
#include "units/weapons.h"

#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "engine/material.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/type_registry.h"
#include "field/bullet_obj.h"
#include "field/missile_obj.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(Weapons) {
  t.Field("isMainWeapon", &Weapons::isMainWeapon).Field("weaponType", &Weapons::weaponType);
  t.Field("releasePos", &Weapons::releasePos).Field("_Muzzle", &Weapons::_Muzzle).Field("shotType", &Weapons::shotType);
}

void Weapons::Awake() {
  if (_Muzzle && weaponType != WeaponType::sabel) _Muzzle->SetActive(false);
  // The muzzle is hidden first so that this search, which takes active objects only, leaves its
  // renderers out of the highlight.
  FindRendersFromAllChild(transform());
  selectedMat = engine::Material::Load("Materials/SelectedPartMat");
}

// Walks the tree depth first and skips the starting object's own renderer. Run it once, before any
// highlight: a second pass would add duplicates and could record the highlight as an original
// material.
void Weapons::FindRendersFromAllChild(engine::Transform& parent) {
  for (int i = 0; i < parent.childCount(); ++i) {
    engine::Transform* child = parent.GetChild(i);
    if (child->gameObject()->activeInHierarchy()) {
      if (auto* r = child->gameObject()->GetComponent<engine::Renderer>()) {
        if (auto mat = r->material()) {
          // Both lists grow together, so one index matches a renderer to its material.
          renders.emplace_back(r);
          originalMat.push_back(mat);
        }
      }
    }
    FindRendersFromAllChild(*child);
  }
}

namespace {

// Places a pooled shot at the muzzle, aimed at the point `spread` degrees off the muzzle's facing,
// 10 units ahead of the weapon.
void AimShot(engine::SceneObject* shot, const engine::Transform& weapon, const engine::Transform& muzzle, float spread) {
  shot->transform().setPosition(muzzle.position());
  float yaw = muzzle.eulerAngles().y;
  // Yaw is subtracted from 90, so a yaw of 30 with a spread of 10 gives 70 degrees.
  engine::Vector3 target = Unit::GetDegreesDistVector3(weapon.position(), 90.f - yaw + spread, 10.f);
  engine::Vector3 dir = target - muzzle.position();
  // A zero direction defines no rotation, so the shot keeps the one it had.
  if (dir.sqrMagnitude() > 0.f) shot->transform().setRotation(engine::Quaternion::LookRotation(dir));
}

}  // namespace

void Weapons::Fire() {
  Unit* master = masterUnit.get();
  // A weapon without a master skips both the readiness and the ammunition checks.
  if (master && !master->isShotReady) return;
  if (master && master->ammoCount <= 0) {
    if (!master->isAIControl) SoundManager::instance()->PlaySpaceEffectSount("se_blank_shot", &transform());
    return;
  }
  StartRoutine(MuzzleShowing());
  ObjectPoolManager* pool = ObjectPoolManager::instance();
  switch (shotType) {
    case ShotType::valcan:
    case ShotType::plasma: {
      const char* path = shotType == ShotType::valcan ? "Prefabs/BulletObj" : "Prefabs/PlasmaObj";
      if (engine::SceneObject* shot = pool->GetObject(path, false); shot && releasePos) {
        AimShot(shot, transform(), releasePos->transform(), 0.f);
        shot->SetActive(true);
        if (auto* bullet = shot->GetComponent<BulletObj>()) {
          bullet->isMainBullet = isMainWeapon;
          bullet->masterUnit = master;
          bullet->ShotStart(true);
        }
        SoundManager::instance()->PlaySpaceEffectSount("se_shot", &transform());
      }
      break;
    }
    case ShotType::shotgun:
      StartRoutine(ShotGunRelease(3));
      SoundManager::instance()->PlayShotgunSound(&transform());
      break;
    case ShotType::rocket:
    case ShotType::airBeam:
      if (engine::SceneObject* shot = pool->GetObject("Prefabs/MissileObj", false); shot && releasePos) {
        AimShot(shot, transform(), releasePos->transform(), 0.f);
        shot->SetActive(true);
        if (MissileObj* rocket = shot->GetComponent<MissileObj>()) rocket->ReleaseMissileStraight(master);
      }
      break;
  }
  // Called once per trigger pull, so a shotgun blast of three pellets counts as one shot.
  if (master) master->AmmoShot();
}

engine::Routine Weapons::ShotGunRelease(int count) {
  for (int i = 0; i < count; ++i) {
    engine::SceneObject* shot = ObjectPoolManager::instance()->GetObject("Prefabs/BulletObj", false);
    // The muzzle is read anew for each pellet, so later ones follow a turning weapon.
    if (shot && releasePos) {
      int r = engine::Random::Range(-10, 10);
      AimShot(shot, transform(), releasePos->transform(), static_cast<float>(r));
      shot->SetActive(true);
      if (auto* bullet = shot->GetComponent<BulletObj>()) {
        bullet->masterUnit = masterUnit;
        bullet->ShotStart(false);
      }
    }
    co_await engine::WaitForSeconds(0.01f);
  }
}

engine::Routine Weapons::MuzzleShowing() {
  if (_Muzzle) _Muzzle->SetActive(true);
  co_await engine::WaitForSeconds(0.02f);
  // Tested again because the reference may have changed during the wait.
  if (_Muzzle) _Muzzle->SetActive(false);
}

void Weapons::PartsSelectAction(bool isSelect) {
  // A renderer that is gone is skipped without shifting the indexes of the others.
  for (size_t j = 0; j < renders.size(); ++j)
    if (engine::Renderer* r = renders[j].get()) r->setMaterial(isSelect ? selectedMat : originalMat[j]);
}
