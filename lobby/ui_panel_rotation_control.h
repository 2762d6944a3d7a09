#pragma once
// The turntable's controls beside the mech: two buttons that turn it a step left or right.
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;
namespace engine {
class UIPlayEffect;
}

class UIPanelRotationControl : public engine::Component {
 public:
  static constexpr float kStepDegrees = 45.f;

  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes
  engine::Ref<engine::UIPlayEffect> aniEff;

  void DoAnimations();
  void RotateLeft();
  void RotateRight();

 private:
  void Turn(float degrees);
};
