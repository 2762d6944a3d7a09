#pragma once
// One battle in this process: a fresh world, the seeded generator, the battle data filled in, the
// battle scene loaded, the player's mech handed to the AI after the set-up (and steered by the
// player pilot unless it is switched off), then unpaced fixed steps until the battle ends or the cap.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/arena_user_detail_info.h"
#include "data/game_data.h"
#include "sim_options.h"

namespace sim {

struct BattleReport {
  int64_t seed = 0;
  std::string mode;
  std::string result;  // "time over", "destroyed", "victory", "defense end", "cap", "error"
  std::string error;
  int64_t score = 0;
  int kills = 0;
  // Times the player's mech was destroyed (a ranking battle ends at the first) and the fight's
  // seconds until the first; 0 without one.
  int deaths = 0;
  double firstDeathSeconds = 0.;
  int maxCombo = 0;
  int waves = 0;
  int opponents = 0;  // arena mechs placed
  double destroyedAt = 0.;  // simulated seconds when the player's mech fell, with --full-length
  double simSeconds = 0.;
  double wallSeconds = 0.;
  int64_t frames = 0;
  double sceneLoadMs = 0.;  // the load and the first frame (the set-up)
  // World::Step, wall clock; and the CPU time of this thread in it (what a loaded machine does not
  // stretch).
  double frameP50Us = 0., frameP99Us = 0., frameMaxUs = 0.;
  double cpuP50Us = 0., cpuP99Us = 0., cpuMaxUs = 0.;
  double cpuSeconds = 0.;  // of the whole battle process
  int64_t peakRssKb = 0;
  // Steady state: the frames after the first ten simulated seconds of the fight.
  int64_t steadyFrames = 0;
  double allocsPerFrame = 0.;
  double allocBytesPerFrame = 0.;
  double framesWithAllocs = 0.;  // share of steady frames that allocated at all
  std::vector<double> rssMbByMinute;  // resident memory at each simulated minute
};

// The player: from a save file's record when given, else generated from the seed. The opponents:
// `serverOpponents` when given (the same players for every seed), else made up from the seed.
BattleReport RunBattle(const SimOptions& options, int64_t seed, const std::optional<GameData>& savedPlayer,
                       const std::vector<ArenaUserDetailInfoPtr>* serverOpponents = nullptr);

}  // namespace sim
