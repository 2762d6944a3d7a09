#pragma once
// The farewell scene: shows its picture and closes the game two seconds later.
#include "core/scene_base.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {
class Animator;
class Text;
}

class ExitScene : public SceneBase {
 public:
  static constexpr float kQuitDelay = 2.f;

  engine::Ref<engine::Animator> exitObjAni;
  engine::Ref<engine::Text> farewellText;  // the thank-you line under the picture

  void Awake() override { SetSceneType(SceneType::ExitScene); }
  void Start() override;

 private:
  engine::Routine QuitLater();
};
