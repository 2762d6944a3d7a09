#pragma once
// The mode of a battle, chosen in the lobby and read by the battle scene when it starts.
#include <cstdint>

enum class BattleType : int32_t {
  ranking = 0,
  friendly = 1,
  defense = 2,
  skyvel = 3,    // no set-up
  tutorial = 4,  // no set-up; the tutorial follows the player's tutorial flag instead
};
