#include "battle/battle_scene.h"

#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(BattleScene) { t.Base<SceneBase>(); }
