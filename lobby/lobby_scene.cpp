#include "lobby/lobby_scene.h"

#include "battle/battle_launcher.h"
#include "engine/log.h"
#include "data/game_data_manager.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "engine/type_registry.h"
#include "lobby/ui_pop_up_enter_battle.h"
#include "ui/ui_pop_up_manager.h"

ENGINE_REGISTER_COMPONENT(LobbyScene) {
  t.Base<SceneBase>();
  t.Field("uiPopUpManager", &LobbyScene::uiPopUpManager);
}

void LobbyScene::Update() {
  UIPopUpManager* popUps = uiPopUpManager.get();
  if (m_entering || !popUps || popUps->IsPopUpObject()) return;
  if (UIPopUpEnterBattle* choice = UIPopUpEnterBattle::Show(*popUps)) {
    choice->uiPopUpManager = popUps;
    choice->lobbyScene = this;
  }
}

void LobbyScene::EnterBattleScene(BattleType bType) {
  if (m_entering) return;
  engine::LogInfo("[LobbyScene::EnterBattleScene] battle type {}", static_cast<int>(bType));
  m_entering = true;
  BattleLauncher* launcher = BattleLauncher::Launch(bType, static_cast<uint32_t>(engine::Random::Range(1, 1 << 30)));
  if (launcher) launcher->changeScene = changeScene;
}

void LobbyScene::OpenBoxCountProcess(int count) {
  GameData& data = GameDataManager::instance().gameData;
  data.AddRemainBoxCount(count);
  if (engine::Text* t = openBoxCount.get()) t->setText(std::to_string(data.GetRemainBoxCount()));
}

void LobbyScene::ReturnMainMenu() { GameDataManager::instance().SaveGameData(); }
