#pragma once
// Rules the hangar's panels share: what may be sold, how a change is paid and kept, and the
// small text helpers of their labels.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/game_data.h"
#include "data/inven_data.h"

namespace hangar {

// Why a sale is refused.
enum class SaleRefusal { none, notOwned, equipped, lastOfRequiredSlot };

// Head, body, arms, leg, main gun and sword must always be filled; only the backpack and the sub
// weapon may be left empty.
bool IsRequiredSlot(PartsType type);
// Whether `items` may be sold together: each must still be in the inventory and fitted to no mech,
// and the sale must leave at least one item of every required slot type the player has now.
SaleRefusal CheckSale(const GameData& data, const std::vector<InvenDataPtr>& items);
// The text index of the message for a refusal (0 for none).
int RefusalTextIndex(SaleRefusal refusal);

// Writes the game data now, so that a crash right after a change loses nothing; logs a refusal.
bool SaveNow(const char* what);

// A table text with "{0}", "{1}", ... replaced by the values, literally (a text is never read as a
// format, whatever it holds).
std::string FormatText(std::string text, std::initializer_list<std::string> values);

}  // namespace hangar
