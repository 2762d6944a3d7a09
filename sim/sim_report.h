#pragma once
// The JSON forms of the reports: one object per battle, one summary over all of them.
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "sim_battle.h"

namespace sim {

struct StartupTimes {
  double tablesMs = 0.;
  double saveMs = 0.;  // reading the save file, when one was given
  double serverMs = 0.;  // fetching the opponents, with --server
};

nlohmann::json ToJson(const BattleReport& r);
std::optional<BattleReport> FromJson(const nlohmann::json& j);
// Means and percentiles across the battles, total wall time and speed against real time.
nlohmann::json Summary(const std::vector<BattleReport>& reports, const StartupTimes& startup, double elapsedSeconds,
                       int jobs);

}  // namespace sim
