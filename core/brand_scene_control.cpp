/*
 * Maps named key-frame events of the logo animation to changes in the title scene: a sound,
 * touches let through along with the opening music, and the start object shown. OnAnimationEvent
 * picks the method by name.
 */
#include "core/brand_scene_control.h"

#include "core/brand_scene.h"
#include "core/sound_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"

ENGINE_REGISTER_COMPONENT(BrandSceneControl) {
  t.Field("_brandScene", &BrandSceneControl::_brandScene);
  t.Method("KestrixSound", &BrandSceneControl::KestrixSound);
  t.Method("FreeRaycast", &BrandSceneControl::FreeRaycast);
  t.Method("ShowStartObj", &BrandSceneControl::ShowStartObj);
}

void BrandSceneControl::KestrixSound() {
  if (SoundManager* s = SoundManager::instance()) s->PlayEffect("se_kestrix");
}

void BrandSceneControl::FreeRaycast() {
  if (BrandScene* b = _brandScene.get())
    if (engine::Image* block = b->blockImage.get()) {
      block->raycastTarget = false;
      block->SetDirty();
    }
  // Outside the scene check, so the music starts even when the scene or its block image is absent.
  if (SoundManager* s = SoundManager::instance()) s->PlayMusic("Opening", true);
}

void BrandSceneControl::ShowStartObj() {
  if (BrandScene* b = _brandScene.get())
    if (b->startObj) b->startObj->SetActive(true);
}

bool BrandSceneControl::OnAnimationEvent(std::string_view name, int) {
  if (name == "KestrixSound") KestrixSound();
  else if (name == "FreeRaycast") FreeRaycast();
  else if (name == "ShowStartObj") ShowStartObj();
  else return false;
  // A known name counts as handled even if its method found nothing to act on.
  return true;
}
