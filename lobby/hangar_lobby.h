#pragma once
// What the hangar's panels ask of the lobby scene. Each call is safe without a lobby (a panel
// opened on its own, a reward card): it then does nothing or returns none.
#include <cstdint>
#include <vector>

#include "data/inven_data.h"

class LobbyScene;
class Unit;
class UIPopUpManager;

namespace hangar {

// The mech on the turntable.
Unit* MainUnit(LobbyScene* lobby);
// The three set units that exist.
std::vector<Unit*> SetUnits(LobbyScene* lobby);
UIPopUpManager* PopUps(LobbyScene* lobby);
// The item's single-part preview on, every other off.
void ShowPartsPreview(LobbyScene* lobby, const InvenDataPtr& item);
void HidePartsPreview(LobbyScene* lobby);
// Turns the shown preview about its upright axis by a drag of dx pixels.
void TurnPartsPreview(LobbyScene* lobby, float dx);
// Pays or credits coins (negative to pay); the coins never go below 0.
void AddCoin(LobbyScene* lobby, int64_t amount);
// The status graph follows the mech's new parameters.
void RefreshStatusGraph(LobbyScene* lobby);

}  // namespace hangar
