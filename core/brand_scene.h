#pragma once
#include "core/scene_base.h"

// The title scene's controller. The title screen's own behaviour arrives with the title issue;
// for now it announces itself so the start-up log shows the scene was entered.
class BrandScene : public SceneBase {
 public:
  void Start() override;
  void OnExitScene() override {}
};
