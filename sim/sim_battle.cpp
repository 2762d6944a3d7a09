/*
 * Plays one battle as fast as it can be computed and measures it. RunBattle first fills
 * GameDataManager with the player and the opponents, then resets the engine's clock, random state
 * and template cache, and only then loads the scene, so the scene's set-up finds the data in
 * place. After that each pass of the loop prepares the player's mech, steps the world once between
 * two sets of readings, and looks at the mech and at isReadyForBattle to tell whether the fight
 * has begun or ended. The samples gathered on the way become percentiles and averages after the
 * loop.
 */
#include "sim_battle.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "alloc_counter.h"
#include "battle/battle_launcher.h"
#include "battle/battle_scene.h"
#include "data/player_generator.h"
#include "battle/status_displays.h"
#include "battle/ui_skill_icon.h"
#include "data/game_data_manager.h"
#include "engine/navigation.h"
#include "engine/object_template.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/world.h"
#include "sim_loadout.h"
#include "sim_pilot.h"
#include "units/arena_mech_check.h"
#include "units/unit.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double ThreadCpuUs() {
  timespec ts{};
  // The clock covers the calling thread alone, so work done on other threads is not in the figure.
  // One second and 500 ns give 1000000.5.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The second field is the resident size in pages, hence the page size below. A file that can't
    // be opened or read gives 0 MB.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024. * 1024.);
}

double Percentile(std::vector<float>& v, double q) {
  if (v.empty()) return 0.;
  // Adding 0.5 rounds to the nearest rank: 101 samples at q = 0.99 give 99.5, cut to index 99. The
  // min keeps the index inside the vector.
  const size_t k = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
  // Only position k is put in sorted place, which is cheaper than a full sort. It reorders the
  // caller's vector, so the samples are no longer in frame order afterwards.
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// For maps whose controller sets nothing up: the player and the opponents at reachable points,
// every mech against every other, as a ranking set-up would leave them once the fight starts.
Unit* PlaceUnits(BattleScene* battle, const std::vector<ArenaUserDetailInfoPtr>& opponents) {
  const GameData& me = GameDataManager::instance().gameData;
  // Makes one mech at a random point and heading, or returns null when the template gives no Unit.
  // ResetParamData comes after the level, the assembly and the skills, so that it runs with all of
  // them set.
  auto build = [&](const UnitSaveDataPtr& mech, int level, const std::vector<SkillInfoPtr>& active,
                   const std::vector<SkillInfoPtr>& passive) -> Unit* {
    engine::SceneObject* obj = engine::Instantiate("Unit/UnitObject");
    Unit* u = obj ? obj->GetComponent<Unit>() : nullptr;
    if (!u) return nullptr;
    const engine::Vector3 pos = Unit::GetRandomVector(engine::Vector3(0.f, 0.f, 0.f), 45.f);
    obj->transform().setPosition(pos);
    obj->transform().setEulerAngles({0.f, engine::Random::Range(0.f, 360.f), 0.f});
    // The position was written straight to the transform, so the agent, if there is one, is moved
    // to the same point.
    if (u->agent) u->agent->Warp(pos);
    mech->CheckNullEquipInvenData();
    u->level = level;
    u->SetMechAssembly(mech);
    u->SetBattleScene(battle);
    u->SetActiveSkillList(active);
    u->SetPassiveSkillList(passive);
    u->ResetParamData();
    u->teamID = TeamID::soloTeam;
    return u;
  };
  UnitSaveDataPtr mine = me.GetSelectUnitSaveData();
  if (mine) mine->EquipInvenData(me.selectUnitIndex, me.invenItemList);
  Unit* player = mine ? build(mine, me.level, me.activeSkillList, me.passiveSkillList) : nullptr;
  if (player) {
    player->nickname = me.nickname.value_or("player");
    battle->mainUnit = player;
    battle->focusUnit = player;
  }
  for (const ArenaUserDetailInfoPtr& d : opponents) {
    // Incomplete records are passed over, so fewer mechs may stand in the arena than the list has
    // entries.
    if (!d || !d->arenaSaveData || !d->arenaSaveData->mainUnitData) continue;
    const ArenaSaveData& s = *d->arenaSaveData;
    // As the battle's own set-up takes another player's snapshot: mended, or left out.
    s.mainUnitData->CheckNullEquipInvenData();
    if (!RepairArenaMech(*s.mainUnitData, s.level).usable) continue;
    if (Unit* u = build(s.mainUnitData, s.level, s.activeSkillList, s.passiveSkillList)) {
      u->isAIControl = true;
      u->nickname = d->simpleInfo.userName;
      u->nationFlag = d->simpleInfo.country;
      u->maxPoint = d->simpleInfo.point;
      u->SetActivateAIControl(true);
      battle->enemyUnitList.emplace_back(u);
    }
  }
  // The mechs were moved through their transforms; physics gets the new positions before the next
  // step.
  engine::Physics::SyncTransforms();
  battle->currentBattleType = GameDataManager::instance().gameTempData.nextBattleType;
  // The main loop takes this flag as the sign that the fight is on, so without it a map with no
  // set-up of its own would not count as started.
  battle->isReadyForBattle = true;
  return player;
}

// A player as the game starts one: the six starting items on the first mech, level 1.
GameData NewPlayer() {
  GameData d;
  d.ResetGameData();
  d.nickname = "player";
  return d;
}

// The made-up players of a battle. A population much larger than the battle is drawn, as a
// server's would be, and the battle takes a sample of it, the player's level or its top.
std::vector<ArenaUserDetailInfoPtr> PickOpponents(const SimOptions& options, int64_t seed, int playerLevel) {
  const int count = options.OpponentCount();
  if (options.opponentPick == SimOptions::OpponentPick::ladder)
    return GenerateArenaOpponents(count, static_cast<uint32_t>(seed));
  // Twenty candidates per place, but at least 1000: 49 opponents give 980 and so draw 1000, while
  // 60 draw 1200.
  std::vector<ArenaUserDetailInfoPtr> all = GenerateArenaOpponents(std::max(1000, count * 20), static_cast<uint32_t>(seed));
  std::vector<ArenaUserDetailInfoPtr> out;
  if (options.opponentPick == SimOptions::OpponentPick::top) {
    // A stable sort keeps players with equal points in the order they were generated, so ties at
    // the cut fall the same way for a given list.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a->simpleInfo.point > b->simpleInfo.point; });
    out.assign(all.begin(), all.begin() + std::min<size_t>(all.size(), static_cast<size_t>(count)));
  } else {
    // Takes the first matches in generated order: a level 10 player gets levels 8 to 12. Too few
    // matches give a shorter list, not a wider range.
    for (const auto& p : all)
      if (static_cast<int>(out.size()) < count && std::abs(p->arenaSaveData->level - playerLevel) <= 2) out.push_back(p);
  }
  return out;
}

}  // namespace

// A scene that can't be loaded or has no controller returns early with result "error"; the timing
// and memory summary is then left at its defaults.
BattleReport RunBattle(const SimOptions& options, int64_t seed, const std::optional<GameData>& savedPlayer,
                       const std::vector<ArenaUserDetailInfoPtr>* serverOpponents) {
  BattleReport report;
  report.seed = seed;
  report.mode = ModeName(options.mode);

  GameDataManager& data = GameDataManager::instance();
  // A saved player wins over the new-player option, and the generated one is the last resort.
  data.gameData = savedPlayer ? *savedPlayer : options.newPlayer ? NewPlayer() : GeneratePlayer(seed);
  data.gameData.isTutorialState = false;  // a simulated battle is never the tutorial
  data.gameTempData.nextBattleType = options.mode;
  if (serverOpponents) {
    data.gameTempData.enemyList = *serverOpponents;
    // The duel takes the server's player nearest the player's level, as the game's start does.
    data.gameTempData.targetUnitInfo =
        options.mode == BattleType::friendly
            ? BattleLauncher::PickDuelOpponent(data.gameTempData.enemyList, data.gameData.level)
            : (data.gameTempData.enemyList.empty() ? nullptr : data.gameTempData.enemyList.front());
  } else {
    data.gameTempData.enemyList = PickOpponents(options, seed, data.gameData.level);
    data.gameTempData.targetUnitInfo = data.gameTempData.enemyList.empty() ? nullptr : data.gameTempData.enemyList.front();
  }

  engine::Time::Reset();
  // Seeded after the player and the opponents are made, so the battle's draws start from the same
  // state however many numbers their making used up.
  engine::Random::InitState(static_cast<int32_t>(seed));
  engine::ObjectTemplate::ClearCache();
  engine::World world;

  const int64_t maxFrames = static_cast<int64_t>(options.maxSeconds / options.step) + 1;
  std::vector<float> frameUs, cpuUs;
  // Written once now, so that the pages the timings fill later are resident from the start: else
  // they add 29 KB a minute to the memory the battle is measured by.
  for (auto* v : {&frameUs, &cpuUs}) {
    v->resize(static_cast<size_t>(maxFrames));
    v->clear();
  }
  // A step of 0.0625 s gives 160, so frame 161 is the first one counted as steady.
  const int64_t steadyFrom = static_cast<int64_t>(10.0 / options.step);
  // Rounded to the nearest frame: with a float step of 1/60 the quotient lands just below 3600,
  // and cutting it off would give 3599.
  const int64_t framesPerMinute = static_cast<int64_t>(60.0 / options.step + 0.5);
  uint64_t steadyAllocs = 0, steadyBytes = 0;
  int64_t allocFrames = 0;

  const auto wall0 = Clock::now();
  if (!world.LoadScene(options.scene)) {
    report.result = "error";
    report.error = "no scene " + options.scene;
    return report;
  }
  // The set-up happens in this first frame, so it is run before the controller is looked up. It
  // counts as frame 1 but is left out of the per-frame samples.
  world.Step(options.step);
  BattleScene* battle = world.FindObjectOfType<BattleScene>();
  if (!battle) {
    report.result = "error";
    report.error = "the scene " + options.scene + " has no battle controller";
    return report;
  }
  if (options.placeUnits) PlaceUnits(battle, data.gameTempData.enemyList);
  report.sceneLoadMs = Micros(Clock::now() - wall0) / 1000.;
  report.frames = 1;
  report.rssMbByMinute.push_back(ResidentMb());

  bool handedToAI = false, started = false;
  engine::Ref<Unit> player;
  PlayerPilot pilot;
  int64_t fightFrom = -1;  // the frame the countdown ended
  while (report.frames < maxFrames) {
    if (!handedToAI) {
      if (Unit* me = battle->mainUnit.get()) {
        // The player's mech fights as the opponents do; its agent may need a frame to come up.
        player = me;
        me->isAIControl = true;
        me->SetActivateAIControl(true);
        // The hand-over is repeated each frame until the AI has left its ready state. Until then a
        // missing mech is not taken for a destroyed one.
        handedToAI = me->ai_state != AI_state::ready;
        report.opponents = static_cast<int>(battle->enemyUnitList.size());
      }
    }

    if (Unit* me = player.get(); me && me->isAlive && battle->isReadyForBattle) {
      if (options.playerPilot) pilot.Steer(*battle, *me, options.step);
      // The gun button is held while the AI has a target: the scene stops the player's gun pose
      // in any frame without stick or button, so the AI's shots would never leave the barrel.
      if (UISkillIcon* gun = battle->attackSkill.get()) gun->isAutoTarget = me->targetUnit.get() != nullptr;
    }

    // The readings are nested, with the wall clock innermost, so its sample spans the step and
    // nothing else. The bookkeeping below comes after the last reading and is not charged to the
    // frame.
    const AllocCount a0 = Allocations();
    const double c0 = ThreadCpuUs();
    const auto t0 = Clock::now();
    world.Step(options.step);
    const auto t1 = Clock::now();
    const double c1 = ThreadCpuUs();
    const AllocCount a1 = Allocations();
    ++report.frames;
    frameUs.push_back(static_cast<float>(Micros(t1 - t0)));
    cpuUs.push_back(static_cast<float>(c1 - c0));
    // Switched on at the end of the last warm-up frame, so the trace covers the same frames as the
    // steady counters.
    if (report.frames == steadyFrom && options.allocTrace > 0) TraceAllocations(true);
    if (report.frames > steadyFrom) {
      ++report.steadyFrames;
      steadyAllocs += a1.count - a0.count;
      steadyBytes += a1.bytes - a0.bytes;
      if (a1.count != a0.count) ++allocFrames;
    }
    if (report.frames % framesPerMinute == 0) report.rssMbByMinute.push_back(ResidentMb());

    Unit* me = player.get();
    // Copied every frame, so the last values survive if the mech's object goes away.
    if (me) {
      report.score = me->energyPoint;
      report.kills = me->temp_destroyCount;
    }
    if (battle->isReadyForBattle && !started) {
      started = true;
      fightFrom = report.frames;
    }
    if (handedToAI && (!me || !me->isAlive) && report.deaths == 0) {
      report.deaths = 1;
      // Counted from the start of the fight: ready at frame 48 and destroyed at 208 with a step of
      // 0.0625 s gives 10 seconds.
      report.firstDeathSeconds = static_cast<double>(report.frames - std::max<int64_t>(fightFrom, 0)) * options.step;
    }
    // A destroyedAt of 0 also means "not fallen yet", so a full-length run enters this block once.
    if (handedToAI && (!me || !me->isAlive) && report.destroyedAt == 0.) {
      report.result = options.mode == BattleType::defense ? "defense end" : "destroyed";
      if (!options.fullLength) break;
      // A full-length run measures the whole ten minutes: the battle the fall ended goes on,
      // centred on the destroyer (or any living opponent).
      report.destroyedAt = static_cast<double>(report.frames) * options.step;
      // Raised again so that the end test below doesn't take the player's fall for the end of the
      // run.
      battle->isReadyForBattle = true;
      Unit* next = battle->focusUnit.get();
      if (!next || next == me || !next->isAlive) {
        next = nullptr;
        for (const auto& e : battle->enemyUnitList)
          if (e && e->isAlive) next = e.get();
      }
      battle->focusUnit = next;
    }
    if (report.destroyedAt > 0. && options.fullLength && !battle->focusUnit) {
      for (const auto& e : battle->enemyUnitList)
        if (e && e->isAlive) battle->focusUnit = e.get();
    }
    // The flag is also down before the fight begins, so it means the end only once started is set.
    if (started && !battle->isReadyForBattle) {
      // In a full-length run the player's fall has already set the result, and the later end of
      // the battle must not replace it.
      if (!report.result.empty()) break;
      if (options.mode == BattleType::defense) report.result = "defense end";
      else if (battle->timeLimit <= 0) report.result = "time over";
      else if (options.mode == BattleType::friendly) report.result = "victory";
      else report.result = "destroyed";
      break;
    }
  }
  if (options.allocTrace > 0) {
    // Recording stops before the dump, so the dump's own allocations stay out of the stacks it
    // writes to stderr.
    TraceAllocations(false);
    DumpAllocationSites(2, options.allocTrace);
  }
  // No result at this point means the loop ran out of frames.
  if (report.result.empty()) report.result = handedToAI ? "cap" : "error";
  if (!handedToAI) report.error = "the scene set up no player's mech";

  // Includes loading the scene, since wall0 was taken before it.
  report.wallSeconds = Micros(Clock::now() - wall0) / 1e6;
  report.simSeconds = static_cast<double>(report.frames) * options.step;
  if (auto* combo = battle->banner_combo.get()) report.maxCombo = combo->maxComboCount;
  if (options.mode == BattleType::defense) report.waves = battle->battleWave;
  report.frameMaxUs = frameUs.empty() ? 0. : *std::max_element(frameUs.begin(), frameUs.end());
  report.frameP99Us = Percentile(frameUs, 0.99);
  report.frameP50Us = Percentile(frameUs, 0.50);
  report.cpuMaxUs = cpuUs.empty() ? 0. : *std::max_element(cpuUs.begin(), cpuUs.end());
  report.cpuP99Us = Percentile(cpuUs, 0.99);
  report.cpuP50Us = Percentile(cpuUs, 0.50);
  // A battle that ended within the warm-up has no steady frames; its averages stay 0 instead of
  // dividing by zero.
  if (report.steadyFrames > 0) {
    const double n = static_cast<double>(report.steadyFrames);
    report.allocsPerFrame = static_cast<double>(steadyAllocs) / n;
    report.allocBytesPerFrame = static_cast<double>(steadyBytes) / n;
    report.framesWithAllocs = static_cast<double>(allocFrames) / n;
  }
  report.rssMbByMinute.push_back(ResidentMb());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  report.peakRssKb = usage.ru_maxrss;
  // User and system time of all threads in the process, unlike the per-frame CPU samples.
  report.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return report;
}

}  // namespace sim
