#pragma once
// Arena players made up from the item table, for battles that cannot ask the arena server: the
// game's --battle start when the server is out of reach, and the battle simulator.
#include <cstdint>
#include <string>
#include <vector>

#include "data/arena_user_detail_info.h"

// `count` players with distinct names, countries from the country table, points and levels like a
// ladder's, and a mech snapshot built from items of the item table (every armour slot, a main gun
// and a sword, and by chance a backpack and a shield or second gun), with learned skills. The same
// seed gives the same players. The engine's random state is left as it was. Needs the item table
// (TemplateManager) loaded; without one the mechs have empty slots.
std::vector<ArenaUserDetailInfoPtr> GenerateArenaOpponents(int count, uint32_t seed);

// The two-letter codes of the country table (lower case, in table order); a short fixed list when
// the table cannot be read.
std::vector<std::string> ArenaCountryCodes();
