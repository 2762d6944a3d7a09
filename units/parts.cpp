/*
 * Acts for one model of a mech: drives its animator, paints and highlights its renderers, and lets
 * it fall and dissolve when it breaks off. Awake gathers the renderers and materials the later
 * calls work on. BreakParts starts the SetDissolveMat routine, which after a delay changes the
 * shader and sets the flag that lets Update lower the dissolve value. Animation events go the
 * other way, from the model's clips to the owning unit.
 */
#include "units/parts.h"

#include <algorithm>
#include <cmath>

#include "core/sound_manager.h"
#include "engine/animation.h"
#include "engine/material.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(Parts) {
  t.Field("partsType", &Parts::partsType).Field("sideType", &Parts::sideType).Field("ani", &Parts::ani);
}

const char* ArmAnimationSet(SideType side, bool isBase) {
  if (side == SideType::left) return isBase ? "MechAni/LArmAniConOver" : "MechAni/LArmAniConOver2";
  return isBase ? "MechAni/RArmAniConOver" : "MechAni/RArmAniConOver2";
}

void Parts::Awake() {
  if (!ani) ani = GetComponent<engine::Animator>();
  engine::Transform& t = transform();
  // Only direct children are searched. The first renderer's material becomes originalMat, which
  // PartsSelectAction later gives back to all the renderers.
  for (int i = 0; i < t.childCount(); ++i) {
    auto* r = t.GetChild(i)->gameObject()->GetComponent<engine::Renderer>();
    if (!r) continue;
    renders.emplace_back(r);
    if (!originalMat) originalMat = r->material();
  }
  selectedMat = engine::Material::Load("Materials/SelectedPartMat");
}

void Parts::Update() {
  if (!isDestroyProcess || dissolveValue <= 0.f) return;
  for (auto& ref : renders) {
    engine::Renderer* r = ref.get();
    if (!r) continue;
    auto mat = r->material();
    if (!mat) continue;
    mat->SetFloat("_Progress", dissolveValue);
    // Lowered once for each renderer with a material, not once per frame: from 1, a part with one
    // renderer takes 50 updates, a part with two takes 25.
    dissolveValue -= 0.02f;
    // Fifty steps of 0.02 make exactly 0 on paper; float leaves a sliver that would cost a frame.
    if (dissolveValue <= 1e-5f) dissolveValue = 0.f;
  }
}

void Parts::SetMoveSpeed(float moveSpeed) {
  if (ani) ani->SetFloat("speed", moveSpeed);
}

void Parts::SetEquipWeaponType(int value) {
  if (ani) ani->SetInteger("weaponType", value);
}

// Sets the flags an action needs and clears those that would compete with it. Only forceIdle
// clears act_guard; gunshot and swing leave it as it was.
void Parts::SetPartAni(AniType type) {
  engine::Animator* a = ani.get();
  if (!a) return;
  switch (type) {
    case AniType::forceIdle:
      a->SetTrigger("act_forceIdle");
      a->SetBool("act_gunshot", false);
      a->SetBool("act_guard", false);
      a->SetBool("act_swing", false);
      break;
    case AniType::gunshot:
      a->SetBool("act_swing", false);
      a->SetBool("act_gunshot", true);
      break;
    case AniType::swing:
      a->SetBool("act_swing", true);
      a->SetBool("act_gunshot", false);
      break;
    case AniType::guard:
      a->SetBool("act_swing", false);
      a->SetBool("act_gunshot", false);
      a->SetBool("act_guard", true);
      break;
    case AniType::none:
      break;
  }
}

void Parts::ResetAniTrigger() {
  if (ani) ani->ResetAllTriggers();
}

void Parts::BreakParts() {
  if (auto* box = GetComponent<engine::BoxCollider>()) box->setEnabled(true);
  if (auto* body = GetComponent<engine::Rigidbody>()) body->useGravity = true;
  if (ani) ani->setEnabled(false);
  // Only parts of an AI-controlled mech dissolve; those of other mechs stay where they fall.
  if (masterUnit && masterUnit->isAIControl) StartRoutine(SetDissolveMat());
}

engine::Routine Parts::SetDissolveMat() {
  co_await engine::WaitForSeconds(2.f);
  // Set after the wait, so Update leaves the dissolve value alone while the part is falling.
  isDestroyProcess = true;
  const engine::Shader* dissolve = engine::Shader::Find("Kestrix/DissolveEdge");
  for (auto& ref : renders) {
    engine::Renderer* r = ref.get();
    if (!r) continue;
    auto mat = r->material();
    if (!mat) continue;
    // The dissolve shader draws the texture the part has. Made the material's own value when it
    // was the default (none); one it holds already stays as it is, without a copy.
    const auto& own = mat->textures();
    const bool hasOwn = std::any_of(own.begin(), own.end(), [](const auto& t) { return t.name == "_MainTex"; });
    mat->setShader(dissolve);
    if (!hasOwn) mat->SetTexture("_MainTex", std::string());
  }
}

void Parts::SetPartsColor(engine::Color32 color) {
  for (auto& ref : renders)
    if (engine::Renderer* r = ref.get())
      if (auto mat = r->material()) mat->SetColor("_PartsColor", color);
}

void Parts::PartsSelectAction(bool isSelect) {
  for (auto& ref : renders)
    if (engine::Renderer* r = ref.get()) r->setMaterial(isSelect ? selectedMat : originalMat);
}

void Parts::ChangeArmsAniType(bool isBase) {
  // Other part types share this component but have no arm set to choose.
  if (partsType != PartsType::arms || !ani) return;
  ani->SetController(ArmAnimationSet(sideType, isBase));
}

void Parts::GunShotImpact(int right) {
  if (masterUnit) masterUnit->GunShotImpact(right);
}

void Parts::SwingImpact() {
  SoundManager::instance()->PlaySpaceEffectSount("se_swing", &transform());
  if (masterUnit) masterUnit->SwingImpact();
}

void Parts::MoveSparkSound() {
  // Heard only for a mech that the AI does not control.
  if (masterUnit && !masterUnit->isAIControl) SoundManager::instance()->PlaySpaceEffectSount("se_moveSpark", &transform());
}

// Clips name their events as text; a name not listed here returns false, so the caller can tell it
// was not handled.
bool Parts::OnAnimationEvent(std::string_view name, int arg) {
  if (name == "GunShotImpact") GunShotImpact(arg);
  else if (name == "SwingImpact") SwingImpact();
  else if (name == "MoveSparkSound") MoveSparkSound();
  else return false;
  return true;
}
