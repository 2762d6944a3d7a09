#pragma once
// The component on every weapon model (gun, sword, shield): its kind, muzzle and shot type, the
// highlight, and for guns the projectiles.
#include <functional>
#include <memory>
#include <vector>

#include "data/item_types.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {
class Renderer;
class Material;
}  // namespace engine
class Unit;

class Weapons : public engine::Component {
 public:
  void Awake() override;

  void FindRendersFromAllChild(engine::Transform& parent);
  void Fire();
  engine::Routine ShotGunRelease(int count);
  engine::Routine MuzzleShowing();
  void PartsSelectAction(bool isSelect);

  bool isMainWeapon = true;
  WeaponType weaponType = WeaponType::none;
  engine::Ref<engine::SceneObject> releasePos;
  engine::Ref<Unit> masterUnit;
  engine::Ref<engine::SceneObject> _Muzzle;
  ShotType shotType = ShotType::valcan;
  std::vector<engine::Ref<engine::Renderer>> renders;
  std::vector<std::shared_ptr<engine::Material>> originalMat;
  std::shared_ptr<engine::Material> selectedMat;

};
