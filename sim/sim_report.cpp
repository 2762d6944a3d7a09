/*
 * Turns battle reports into JSON and back, and condenses a list of them into one summary. ToJson
 * rounds the measured times and rates as it writes them, and FromJson rebuilds a BattleReport from
 * such an object, so a report that made the round trip carries the rounded values. Summary works
 * on reports, not on their JSON, and puts its samples through the same averaging, percentile and
 * rounding helpers. Both directions spell out the key names for themselves, so a renamed key has
 * to change in both. No state is kept between calls, and an empty sample gives zeros.
 */
#include "sim_report.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sim {
namespace {

// To `unit` (a power of ten), as the nearest double of the decimal, so the JSON reads short.
double Round(double v, double unit) {
  // Rounding removes any error that 1. / unit leaves, so 0.001 gives exactly 1000 and 1.23456
  // becomes 1235 / 1000 = 1.235. Dividing by a whole number yields the double nearest to that
  // decimal, which multiplying by 0.001 need not. A unit of 10 would make the scale 0, hence the
  // other form from 1 upwards.
  const double scale = std::round(1. / unit);
  return unit >= 1. ? std::round(v / unit) * unit : std::round(v * scale) / scale;
}

double Mean(const std::vector<double>& v) {
  if (v.empty()) return 0.;
  double s = 0.;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

// Takes the vector by value, so sorting leaves the caller's order alone. The result is a member of
// the sample, never an interpolation: adding 0.5 before the cast rounds to the nearest index. With
// ten values, q = 0.9 gives 0.9 * 9 + 0.5 = 8.6, so index 8, the ninth smallest; q = 1.0 gives
// 9.5, so index 9, the largest.
double Pct(std::vector<double> v, double q) {
  if (v.empty()) return 0.;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

nlohmann::json Spread(const std::vector<double>& v, double unit) {
  return {{"mean", Round(Mean(v), unit)}, {"p50", Round(Pct(v, 0.5), unit)}, {"p90", Round(Pct(v, 0.9), unit)},
          {"max", Round(Pct(v, 1.0), unit)}};
}

}  // namespace

// The two speeds are worked out here from the unrounded seconds and are 0 when no time was
// measured, which avoids a division by zero. FromJson does not read them back; Summary derives its
// own from the seconds.
nlohmann::json ToJson(const BattleReport& r) {
  nlohmann::json j = {
      {"seed", r.seed},
      {"mode", r.mode},
      {"result", r.result},
      {"score", r.score},
      {"kills", r.kills},
      {"deaths", r.deaths},
      {"first_death_seconds", Round(r.firstDeathSeconds, 0.001)},
      {"max_combo", r.maxCombo},
      {"waves", r.waves},
      {"opponents", r.opponents},
      {"sim_seconds", Round(r.simSeconds, 0.001)},
      {"destroyed_at_seconds", Round(r.destroyedAt, 0.001)},
      {"frames", r.frames},
      {"wall_seconds", Round(r.wallSeconds, 0.0001)},
      {"speed_vs_real_time", r.wallSeconds > 0 ? Round(r.simSeconds / r.wallSeconds, 0.1) : 0.},
      {"scene_load_ms", Round(r.sceneLoadMs, 0.01)},
      {"frame_us", {{"p50", Round(r.frameP50Us, 0.1)}, {"p99", Round(r.frameP99Us, 0.1)}, {"max", Round(r.frameMaxUs, 0.1)}}},
      {"frame_cpu_us", {{"p50", Round(r.cpuP50Us, 0.1)}, {"p99", Round(r.cpuP99Us, 0.1)}, {"max", Round(r.cpuMaxUs, 0.1)}}},
      {"cpu_seconds", Round(r.cpuSeconds, 0.001)},
      {"speed_vs_real_time_cpu", r.cpuSeconds > 0 ? Round(r.simSeconds / r.cpuSeconds, 0.1) : 0.},
      {"peak_rss_mb", Round(static_cast<double>(r.peakRssKb) / 1024., 0.1)},
      {"steady_frames", r.steadyFrames},
      {"allocs_per_frame", Round(r.allocsPerFrame, 0.01)},
      {"alloc_bytes_per_frame", Round(r.allocBytesPerFrame, 1.)},
      {"frames_with_allocs", Round(r.framesWithAllocs, 0.0001)},
  };
  // Made an array explicitly: a default json value is null, and a battle with no minute samples
  // should still write [].
  nlohmann::json rss = nlohmann::json::array();
  for (double mb : r.rssMbByMinute) rss.push_back(Round(mb, 0.1));
  j["rss_mb_by_minute"] = rss;
  if (!r.error.empty()) j["error"] = r.error;
  return j;
}

// An object without a "seed" is no battle report, which also turns away the object Summary
// returns, whose only top-level key is "summary". Other keys may be absent and then take the
// default given beside them.
std::optional<BattleReport> FromJson(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("seed")) return std::nullopt;
  BattleReport r;
  r.seed = j.value("seed", int64_t{0});
  r.mode = j.value("mode", std::string());
  r.result = j.value("result", std::string());
  r.error = j.value("error", std::string());
  r.score = j.value("score", int64_t{0});
  r.kills = j.value("kills", 0);
  r.deaths = j.value("deaths", 0);
  r.firstDeathSeconds = j.value("first_death_seconds", 0.);
  r.maxCombo = j.value("max_combo", 0);
  r.waves = j.value("waves", 0);
  r.opponents = j.value("opponents", 0);
  r.simSeconds = j.value("sim_seconds", 0.);
  r.destroyedAt = j.value("destroyed_at_seconds", 0.);
  r.frames = j.value("frames", int64_t{0});
  r.wallSeconds = j.value("wall_seconds", 0.);
  r.sceneLoadMs = j.value("scene_load_ms", 0.);
  // The check comes first because operator[] on a const json requires the key to exist.
  if (j.contains("frame_us")) {
    const auto& f = j["frame_us"];
    r.frameP50Us = f.value("p50", 0.);
    r.frameP99Us = f.value("p99", 0.);
    r.frameMaxUs = f.value("max", 0.);
  }
  if (j.contains("frame_cpu_us")) {
    const auto& f = j["frame_cpu_us"];
    r.cpuP50Us = f.value("p50", 0.);
    r.cpuP99Us = f.value("p99", 0.);
    r.cpuMaxUs = f.value("max", 0.);
  }
  r.cpuSeconds = j.value("cpu_seconds", 0.);
  // Back to kilobytes from megabytes rounded to a tenth, so not exact: 123456 KB is written as
  // 120.6 and returns as 123494.
  r.peakRssKb = static_cast<int64_t>(j.value("peak_rss_mb", 0.) * 1024.);
  r.steadyFrames = j.value("steady_frames", int64_t{0});
  r.allocsPerFrame = j.value("allocs_per_frame", 0.);
  r.allocBytesPerFrame = j.value("alloc_bytes_per_frame", 0.);
  r.framesWithAllocs = j.value("frames_with_allocs", 0.);
  if (j.contains("rss_mb_by_minute") && j["rss_mb_by_minute"].is_array())
    for (const auto& v : j["rss_mb_by_minute"]) r.rssMbByMinute.push_back(v.get<double>());
  return r;
}

// Collects one sample per battle for each measure, then writes the spread of each. The one-core
// and all-jobs speeds differ by design: two jobs that each simulate 100 s in 5 s of wall time show
// 20 for one core and 200 / 5 = 40 for all jobs.
nlohmann::json Summary(const std::vector<BattleReport>& reports, const StartupTimes& startup, double elapsedSeconds,
                       int jobs) {
  std::vector<double> deathTimes;
  int deaths = 0, battlesWithKills = 0;
  std::vector<double> score, kills, combo, waves, simS, wallS, speed, cpuSpeed, p50, p99, maxF, c50, c99, cmax, rss, allocs, load;
  std::map<std::string, int> results;
  double simTotal = 0., wallTotal = 0.;
  int64_t frames = 0;
  for (const BattleReport& r : reports) {
    // Counted before failed battles are skipped. With ten reports of which two are errors,
    // "battles" says 10 and "results" shows the 2, while the samples and totals below cover the
    // other eight.
    ++results[r.result];
    if (r.result == "error") continue;
    score.push_back(static_cast<double>(r.score));
    kills.push_back(r.kills);
    battlesWithKills += r.kills > 0;
    deaths += r.deaths;
    if (r.deaths > 0) deathTimes.push_back(r.firstDeathSeconds);
    combo.push_back(r.maxCombo);
    waves.push_back(r.waves);
    simS.push_back(r.simSeconds);
    wallS.push_back(r.wallSeconds);
    // A battle without a measured time adds no speed at all, so this sample can be smaller than
    // the others.
    if (r.wallSeconds > 0) speed.push_back(r.simSeconds / r.wallSeconds);
    if (r.cpuSeconds > 0) cpuSpeed.push_back(r.simSeconds / r.cpuSeconds);
    c50.push_back(r.cpuP50Us);
    c99.push_back(r.cpuP99Us);
    cmax.push_back(r.cpuMaxUs);
    p50.push_back(r.frameP50Us);
    p99.push_back(r.frameP99Us);
    maxF.push_back(r.frameMaxUs);
    rss.push_back(static_cast<double>(r.peakRssKb) / 1024.);
    allocs.push_back(r.allocsPerFrame);
    load.push_back(r.sceneLoadMs);
    simTotal += r.simSeconds;
    wallTotal += r.wallSeconds;
    frames += r.frames;
  }
  // The frame figures are spreads over battles of each battle's own percentile, not percentiles of
  // all frames pooled: a short battle weighs as much as a long one.
  nlohmann::json s = {
      {"battles", reports.size()},
      {"jobs", jobs},
      {"results", results},
      {"score", Spread(score, 0.1)},
      {"kills", Spread(kills, 0.01)},
      {"battles_with_kills", battlesWithKills},
      {"deaths", deaths},
      // Over the battles in which the player's mech fell.
      {"first_death_seconds", Spread(deathTimes, 0.1)},
      {"max_combo", Spread(combo, 0.01)},
      {"waves", Spread(waves, 0.01)},
      {"sim_seconds", Spread(simS, 0.01)},
      {"frames", frames},
      {"battle_wall_seconds", Spread(wallS, 0.001)},
      // One core: simulated time over the time the battles' own processes took.
      {"speed_vs_real_time_one_core", Spread(speed, 0.1)},
      // The same against the CPU time the battle processes used (a loaded machine stretches wall time).
      {"speed_vs_real_time_cpu", Spread(cpuSpeed, 0.1)},
      {"total_sim_seconds", Round(simTotal, 0.01)},
      {"total_battle_wall_seconds", Round(wallTotal, 0.001)},
      {"elapsed_seconds", Round(elapsedSeconds, 0.001)},
      // All jobs together: simulated time over the elapsed wall time.
      {"speed_vs_real_time_all_jobs", elapsedSeconds > 0 ? Round(simTotal / elapsedSeconds, 0.1) : 0.},
      {"frame_p50_us", Spread(p50, 0.1)},
      {"frame_p99_us", Spread(p99, 0.1)},
      {"frame_max_us", Spread(maxF, 0.1)},
      {"frame_cpu_p50_us", Spread(c50, 0.1)},
      {"frame_cpu_p99_us", Spread(c99, 0.1)},
      {"frame_cpu_max_us", Spread(cmax, 0.1)},
      {"peak_rss_mb", Spread(rss, 0.1)},
      {"allocs_per_frame", Spread(allocs, 0.01)},
      {"startup_ms", {{"tables", Round(startup.tablesMs, 0.01)}, {"save", Round(startup.saveMs, 0.01)},
                      {"server", Round(startup.serverMs, 0.01)},
                      {"scene_load", Spread(load, 0.01)}}},
  };
  return {{"summary", s}};
}

}  // namespace sim
