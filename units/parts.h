#pragma once
// The component on every part model (head, body, arm, leg, backpack): what the model is, its
// animator on the mech's behalf, paint and highlight, break-off and dissolve.
#include <memory>
#include <vector>

#include "data/item_types.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "units/unit_types.h"

namespace engine {
class Animator;
class Renderer;
class Material;
}  // namespace engine
class Unit;

class Parts : public engine::Component {
 public:
  void Awake() override;
  void Update() override;

  void SetMoveSpeed(float moveSpeed);
  void SetEquipWeaponType(int value);
  void SetPartAni(AniType type);
  void ResetAniTrigger();
  void BreakParts();
  void SetPartsColor(engine::Color32 color);
  void PartsSelectAction(bool isSelect);
  void ChangeArmsAniType(bool isBase);
  engine::Routine SetDissolveMat();

  // Animation events of the model's clips.
  void GunShotImpact(int right);
  void SwingImpact();
  void MoveSparkSound();
  bool OnAnimationEvent(std::string_view name, int arg) override;

  PartsType partsType = PartsType::none;
  SideType sideType = SideType::none;
  engine::Ref<Unit> masterUnit;
  engine::Ref<engine::Animator> ani;
  std::vector<engine::Ref<engine::Renderer>> renders;
  float dissolveValue = 1.f;
  bool isDestroyProcess = false;
  std::shared_ptr<engine::Material> originalMat;
  std::shared_ptr<engine::Material> selectedMat;
};

// The arm animation sets: base and second, per side.
const char* ArmAnimationSet(SideType side, bool isBase);
