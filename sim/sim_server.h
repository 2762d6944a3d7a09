#pragma once
// Opponents from a game server, asked for as the game's lobby asks: the server's address from the
// server-info action, then "battle_enemy_get" for the mode with the player's arena account, or
// with a throw-away account made for this run when the player has none. Nothing is written to
// disk and the battles' own requests are untouched: the transfers run on a client of their own
// that is gone, connections and all, before the battles are forked.
#include <optional>
#include <string>
#include <vector>

#include "data/arena_user_detail_info.h"
#include "data/game_data.h"
#include "sim_options.h"

namespace sim {

struct ServerOpponents {
  std::vector<ArenaUserDetailInfoPtr> players;
  std::string nickname;           // of the account that asked
  bool accountCreated = false;    // a throw-away account made for this run
};

// None with the reason in `error` when the server cannot be reached, refuses or sends no one.
// `player` is the save's record when one was given (its arena account is used when it has one).
std::optional<ServerOpponents> FetchServerOpponents(const SimOptions& options, const GameData* player,
                                                    std::string& error);

}  // namespace sim
