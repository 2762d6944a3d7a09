#pragma once
// Players and opponents made from the item table, so that a battle needs no save file or server.
#include <cstdint>
#include <vector>

#include "data/arena_user_detail_info.h"
#include "data/game_data.h"

namespace sim {

// A player whose first mech slot holds one drawn item of every kind (a sub gun or a shield by
// chance), with a few skills learned and two of them taken into battle. Uses the engine's random
// generator, seeded from `seed`.
GameData GeneratePlayer(int64_t seed);

// `count` arena players with mech snapshots drawn the same way, names "sim-<n>", arena points
// spread from 300 to 3000.
std::vector<ArenaUserDetailInfoPtr> GenerateOpponents(int count, int64_t seed);

}  // namespace sim
