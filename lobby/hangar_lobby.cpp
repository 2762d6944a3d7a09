/*
 * Thin calls that let a panel reach the lobby scene: each tests the scene pointer and then reads a
 * member or forwards to one method. The coin change is the exception, since it goes straight to
 * the shared game data.
 */
#include "lobby/hangar_lobby.h"

#include "data/game_data_manager.h"
#include "field/auto_rotation_object.h"
#include "lobby/lobby_scene.h"
#include "units/unit.h"

namespace hangar {

Unit* MainUnit(LobbyScene* lobby) { return lobby ? lobby->mainUnit.get() : nullptr; }

std::vector<Unit*> SetUnits(LobbyScene* lobby) {
  std::vector<Unit*> out;
  if (!lobby) return out;
  // Sets whose mech was not made are left out, so a position in the result need not equal the set
  // number.
  for (const auto& u : lobby->customUnit)
    if (u) out.push_back(u.get());
  return out;
}

UIPopUpManager* PopUps(LobbyScene* lobby) { return lobby ? lobby->uiPopUpManager.get() : nullptr; }

void ShowPartsPreview(LobbyScene* lobby, const InvenDataPtr& item) {
  if (lobby && item) lobby->ShowPartsRenderObject(*item);
}

void HidePartsPreview(LobbyScene* lobby) {
  if (lobby) lobby->ResetPartsRenderObject();
}

void TurnPartsPreview(LobbyScene* lobby, float dx) {
  if (!lobby) return;
  // The same turn per pixel as the turntable: half a degree.
  for (const auto& r : lobby->partsRenderScript)
    if (r && r->isOn) r->transform().Rotate({0.f, dx * -0.5f, 0.f});
}

void AddCoin(LobbyScene* lobby, int64_t amount) {
  (void)lobby;
  GameDataManager::instance().gameData.AddCoinValue(amount);
}

void RefreshStatusGraph(LobbyScene* lobby) {
  if (lobby) lobby->SetChangeStatusValue();
}

}  // namespace hangar
