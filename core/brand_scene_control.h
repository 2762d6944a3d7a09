#pragma once
// On the title's animated logo: its animation's key frames report to the title scene.
#include <string_view>

#include "engine/object.h"
#include "engine/ref.h"

class BrandScene;

class BrandSceneControl : public engine::Component {
 public:
  engine::Ref<BrandScene> _brandScene;

  // The logo sound.
  void KestrixSound();
  // Touches go through again and the opening music starts.
  void FreeRaycast();
  // The start buttons appear.
  void ShowStartObj();

  bool OnAnimationEvent(std::string_view name, int arg) override;
};
