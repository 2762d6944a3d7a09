/*
 * Lets panels change the box count, show a message or save the game, with the lobby as an optional
 * go-between.
 */
#include "lobby/lobby_links.h"

#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/log.h"
#include "lobby/lobby_scene.h"
#include "ui/ui_pop_up_manager.h"

namespace lobby_links {

void AddBoxCount(LobbyScene* lobby, int count) {
  // The lobby's method adds to the same game data itself, so just one branch may run or the count
  // would change twice.
  if (lobby) lobby->OpenBoxCountProcess(count);
  else GameDataManager::instance().gameData.AddRemainBoxCount(count);
}

void ShowMessage(LobbyScene* lobby, int textIndex) {
  UIPopUpManager* popUps = lobby ? lobby->uiPopUpManager.get() : nullptr;
  if (popUps) popUps->ShowPopUpEvent(PopUpActionType::Btn1, TemplateManager::instance().GetText(textIndex, "message"));
}

bool SaveNow(const char* what) {
  const bool saved = GameDataManager::instance().SaveGameData();
  if (!saved) engine::LogWarning("[{}] the game data could not be saved", what);
  return saved;
}

}  // namespace lobby_links
