/*
 * Runs the supply box's opening: the object is shown, the animator triggered and two sounds timed
 * beside it, until the animation's own "Hidden" event switches the object off after a short delay.
 */
#include "lobby/open_box_obj.h"

#include "core/sound_manager.h"
#include "engine/animation.h"
#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(OpenBoxObj) { t.Field("boxAni", &OpenBoxObj::boxAni); }

void OpenBoxObj::StartBoxOpenAni() {
  gameObject()->SetActive(true);
  if (engine::Animator* ani = boxAni.get()) ani->SetTrigger("open");
  StartRoutine(OpenSound());
}

void OpenBoxObj::HiddenObject() {
  engine::Animator* ani = boxAni.get();
  if (!ani) return;
  ani->Play("resetAni");
  // Clears a trigger that was not consumed yet, which would otherwise open the box again straight
  // after the reset.
  ani->ResetTrigger("open");
}

engine::Routine OpenBoxObj::OpenSound() {
  co_await engine::WaitForSeconds(0.4f);
  SoundManager::instance()->PlayEffect("se_hit_metal_2");
  co_await engine::WaitForSeconds(0.4f);
  SoundManager::instance()->PlayEffect("se_equip");
}

engine::Routine OpenBoxObj::Hidden() {
  co_await engine::WaitForSeconds(0.1f);
  gameObject()->SetActive(false);
}

bool OpenBoxObj::OnAnimationEvent(std::string_view name, int) {
  if (name != "Hidden") return false;
  StartRoutine(Hidden());
  return true;
}
