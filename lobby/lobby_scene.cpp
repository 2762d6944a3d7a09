#include "lobby/lobby_scene.h"

#include "engine/log.h"
#include "engine/type_registry.h"

void LobbyScene::EnterBattleScene(BattleType bType) {
  engine::LogInfo("[LobbyScene::EnterBattleScene] battle type {}", static_cast<int>(bType));
}

ENGINE_REGISTER_COMPONENT(LobbyScene) { t.Base<SceneBase>(); }
