/*
 * Declares a scene controller that adds nothing to SceneBase.
 */
#pragma once
#include "core/scene_base.h"

class ExitScene : public SceneBase {};
