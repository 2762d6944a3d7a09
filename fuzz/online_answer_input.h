// The input of fuzz_online_answer, shared with the seed maker: one byte choosing the action, one
// byte choosing the answer's status (bits 0-2) and the scene (bits 3-4), then the answer's body.
#pragma once

#include <cstdint>

namespace fuzz_online {

enum class Action : uint8_t {
  serverInfo,
  gameDataModify,
  gameDataGet,
  myInfoGet,
  myInfoModify,
  accountCreate,
  rankListFirst,
  rankListAll,
  countryRankList,
  playerInfoGet,
  winnerInfoGet,
  battleEnemyGet,
  battleEnemyReloadGet,
  rankListBattle,
  battleEndModify,
  signIn,
  createUser,
  passwordReset,
  tokenRefresh,
  count
};

// Status byte, bits 0-2: the answer's HTTP status, or 6 for no answer at all.
inline constexpr long kHttpCodes[8] = {200, 200, 200, 201, 500, 404, 0, 302};
inline constexpr uint8_t kStatusOk = 0, kStatusServerError = 4, kStatusNotFound = 5, kStatusLost = 6;
// Bits 3-4: 0 the lobby, 1 the lobby without its ranking panel, 2 the battle, 3 the lobby without
// a pop-up stack.
inline constexpr uint8_t kSceneLobby = 0, kSceneLobbyNoPanel = 1 << 3, kSceneBattle = 2 << 3, kSceneNoPopUp = 3 << 3;

}  // namespace fuzz_online
