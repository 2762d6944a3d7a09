#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "data/battle_type.h"

struct SimOptions {
  BattleType mode = BattleType::ranking;
  int64_t seed = 1;
  int battles = 1;
  int jobs = 1;
  int opponents = -1;  // by mode when negative: 49 ranking, 1 friendly, 8 defense
  std::string saveFile;  // empty: a player generated from the seed
  double maxSeconds = 700.;  // ten minutes of battle plus the set-up and the countdown
  float step = 1.f / 60.f;
  std::string scene = "BattleScene";
  // The simulator places the mechs itself: for maps whose scene controller sets nothing up.
  bool placeUnits = false;
  // After the player's mech falls the field fights on (the camera's unit in its place) until the
  // time limit or the cap: whole-length battles for measuring.
  bool fullLength = false;
  std::string resourceDir;
  // Opponents from this game server (its server-info address) instead of made up; empty: made up.
  std::string serverUrl;
  std::optional<std::string> caFile;  // CA certificates the server must chain to; none or "": the system's
  // The player's mech: steered like a player (seek the nearest opponent or orb, fight, retreat when
  // low) or left to the opponents' AI alone.
  bool playerPilot = true;
  bool newPlayer = false;  // a new player's starting mech at level 1 instead of a generated one
  // Which made-up players are fought: a sample of the whole ladder, those of the player's level,
  // or the top of the ranking.
  enum class OpponentPick { ladder, matched, top };
  OpponentPick opponentPick = OpponentPick::ladder;
  bool verbose = false;  // the game's log on stderr
  int allocTrace = 0;    // the most frequent call stacks of steady-state allocations on stderr

  int OpponentCount() const;
  bool opponentsGiven() const { return opponents >= 0; }
};

// None with the message in `error` for a bad command line; none with an empty error for --help.
std::optional<SimOptions> ParseSimOptions(int argc, char** argv, std::string& error);
const char* SimUsage();
const char* ModeName(BattleType mode);
