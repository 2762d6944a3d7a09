// Sample players with generated mechs, so that a fresh install has opponents to fight.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "server/service.h"

namespace server {

// An ArenaSaveData record in the game's JSON form: pilot level, one mech (head, body, arms,
// leg, main gun and sword; no backpack or second gun), the pilot's skill entries.
nlohmann::ordered_json MakeSampleArenaSaveData(std::mt19937_64& rng, int pilot_level);

// Adds `count` sample players (not banned, with a packed snapshot and a point). Returns how many
// were made; they have no usable account id, so nobody can play as them.
int SeedSamplePlayers(Storage& storage, int count, const Clock& now_us, std::mt19937_64& rng);

}  // namespace server
