#pragma once
// Keeps an attached effect upright however its parent turns.
#include "engine/object.h"

class IgnoreParentRotation : public engine::Component {
 public:
  void Update() override;
};
