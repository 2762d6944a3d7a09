#pragma once
// The opponent of a friendly duel picked from a list of arena players.
#include <vector>

#include "data/arena_user_detail_info.h"

// The pilot closest to `level`, the first of equals; none when no player has a mech.
ArenaUserDetailInfoPtr PickDuelOpponent(const std::vector<ArenaUserDetailInfoPtr>& players, int level);
