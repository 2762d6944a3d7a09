#pragma once
// What the supply-box and shop panels ask of the lobby; each works without a lobby too (the game
// data alone), so the panels can run on their own.
#include <cstdint>

class LobbyScene;

namespace lobby_links {

// The unopened-box count changes and the lobby's counter follows.
void AddBoxCount(LobbyScene* lobby, int count);
// A one-button pop-up with the text, on the lobby's pop-up stack.
void ShowMessage(LobbyScene* lobby, int textIndex);
// Writes the game data now; logs a refusal.
bool SaveNow(const char* what);

}  // namespace lobby_links
