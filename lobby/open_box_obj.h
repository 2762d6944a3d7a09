#pragma once
// The supply box model of the open-box menu. Its animator has the "open" trigger and the
// "resetAni" state; the open animation calls "Hidden" when the lid is off, which hides the box so
// the reward cards show.
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {
class Animator;
}

class OpenBoxObj : public engine::Component {
 public:
  engine::Ref<engine::Animator> boxAni;

  void StartBoxOpenAni();
  // Back to the closed box, ready for the next opening.
  void HiddenObject();
  engine::Routine OpenSound();
  engine::Routine Hidden();

  bool OnAnimationEvent(std::string_view name, int arg) override;
};
