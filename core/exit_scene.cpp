/*
 * Registers ExitScene on top of SceneBase, with nothing of its own.
 */
#include "core/exit_scene.h"

#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(ExitScene) { t.Base<SceneBase>(); }
