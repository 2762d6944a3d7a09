#pragma once
// Turns a displayed part model on the lobby's turntable.
#include "engine/object.h"

class AutoRotationObject : public engine::Component {
 public:
  void Update() override;
  // Keeps pitch and roll; the model faces the viewer at a slight angle.
  void ResetRotation();

  bool isOn = false;
  float speed = 20.f;  // degrees per second
};
