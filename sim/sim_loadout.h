#pragma once
// The player made from the item table, so that a battle needs no save file (the opponents come from
// GenerateArenaOpponents).
#include <cstdint>
#include <vector>

#include "data/arena_user_detail_info.h"
#include "data/game_data.h"

namespace sim {

// A player whose first mech slot holds one drawn item of every kind (a sub gun or a shield by
// chance), with a few skills learned and two of them taken into battle. Uses the engine's random
// generator, seeded from `seed`.
GameData GeneratePlayer(int64_t seed);

}  // namespace sim
