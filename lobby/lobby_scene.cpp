#include "lobby/lobby_scene.h"

#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(LobbyScene) { t.Base<SceneBase>(); }
