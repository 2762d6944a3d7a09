#pragma once
#include "core/scene_base.h"

// The battle scene's controller; set-up and the battle loop arrive with the battle issues.
class BattleScene : public SceneBase {};
