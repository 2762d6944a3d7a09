// Navigation on a battle-sized map: a 200 m ground with 60 obstacles, some turned.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/log.h"
#include "engine/navigation.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/world.h"

using namespace engine;

namespace {

// Half the side of the square ground in metres, so x and z run from -100 to 100.
constexpr float kHalf = 100.f;

// World shared by the benchmarks here. The fixed seed makes each Map with the same obstacle count
// draw the same layout and points, so runs can be compared. An extra Random call in the
// constructor would shift every later draw.
struct Map {
  std::unique_ptr<World> world;
  NavigationSystem* nav = nullptr;
  std::vector<Vector3> points;  // random surface points

  explicit Map(int obstacles = 60) {
    SetLogSink([](LogLevel, std::string_view) {});
    Time::Reset();
    Random::InitState(7);
    world = std::make_unique<World>();
    auto* ground = world->CreateObject("Ground");
    // The box is 1 m high, so a centre at -0.5 puts its top face at y = 0, the height the queries
    // use.
    ground->transform().setPosition({0, -0.5f, 0});
    ground->AddComponent<NavMeshSource>()->size = {2 * kHalf, 1, 2 * kHalf};
    for (int i = 0; i < obstacles; ++i) {
      auto* o = world->CreateObject("Obstacle");
      o->transform().setPosition({Random::Range(-90.f, 90.f), 2.f, Random::Range(-90.f, 90.f)});
      // Turns i = 0, 3, 6 and so on, 20 of the default 60, so the build also meets edges that are
      // off the grid axes.
      if (i % 3 == 0) o->transform().setRotation(Quaternion::Euler(0, Random::Range(0.f, 90.f), 0));
      auto* s = o->AddComponent<NavMeshSource>();
      s->area = NavArea::obstacle;
      s->size = {Random::Range(2.f, 12.f), 4.f, Random::Range(2.f, 12.f)};
    }
    nav = world->GetSystem<NavigationSystem>();
    // Needs the ground and obstacles in place, and the sampling below needs the finished mesh.
    nav->BuildNavMesh();
    // Draws that find no surface within 1 m are dropped and drawn again. The count is a power of
    // two, so the benchmarks can wrap an index with & 1023.
    while (points.size() < 1024) {
      NavMeshHit hit;
      if (NavMesh::SamplePosition({Random::Range(-kHalf, kHalf), 0, Random::Range(-kHalf, kHalf)}, 1.f, 1, &hit))
        points.push_back(hit.position);
    }
  }
  // The world goes first, while the sink still swallows whatever its teardown logs.
  ~Map() {
    world.reset();
    SetLogSink(nullptr);
  }
};

// Argument: tile size in cells (0.3 m each).
void BM_BuildNavMesh200m(benchmark::State& state) {
  Map map;
  // The constructor has already built once with the default tile size; this setting applies to the
  // timed builds.
  map.nav->settings.tileSize = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(map.nav->BuildNavMesh());
  const auto& st = map.nav->lastBuild();
  state.counters["tiles"] = st.tiles;
  state.counters["polygons"] = st.polygons;
  state.counters["KB"] = st.dataBytes / 1024.0;
}
// At 0.3 m a cell, 64 cells make a 19.2 m tile, while 704 make 211.2 m, wider than the whole
// ground.
BENCHMARK(BM_BuildNavMesh200m)->Arg(64)->Arg(128)->Arg(256)->Arg(704)->Unit(benchmark::kMillisecond);

// 10k path queries between random surface points (two nearest-polygon look-ups, A*, corners).
void BM_PathQueries10k(benchmark::State& state) {
  Map map;
  NavMeshPath path;
  int64_t partial = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      const Vector3& a = map.points[static_cast<size_t>(i) & 1023];
      // Start and end never share an index: they differ by 6i + 3, which is odd and so never a
      // multiple of 1024. For i = 200 the pair is 200 and 1403 & 1023 = 379.
      const Vector3& b = map.points[static_cast<size_t>(i * 7 + 3) & 1023];
      NavMesh::CalculatePath(a, b, 1, &path);
      // Adds one for any status but PathComplete, summed over all iterations rather than per
      // batch.
      partial += path.status != NavMeshPathStatus::PathComplete;
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["partial"] = static_cast<double>(partial);
}
BENCHMARK(BM_PathQueries10k)->Unit(benchmark::kMillisecond);

// 10k nearest-point look-ups as the game's random destinations make them (radius 35, ground level).
void BM_SamplePosition10k(benchmark::State& state) {
  Map map;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      const Vector3& p = map.points[static_cast<size_t>(i) & 1023];
      NavMeshHit hit;
      // The shift moves the query about 13 m off a known surface point, so it may fall in an
      // obstacle or past the edge: x = 95 becomes 106.
      benchmark::DoNotOptimize(NavMesh::SamplePosition({p.x + 11.f, 0, p.z - 7.f}, 35.f, 1, &hit));
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SamplePosition10k)->Unit(benchmark::kMillisecond);

// 10k surface rays of up to 60 m, the targeting range.
void BM_Raycast10k(benchmark::State& state) {
  Map map;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      const Vector3& a = map.points[static_cast<size_t>(i) & 1023];
      const Vector3& b = map.points[static_cast<size_t>(i * 13 + 5) & 1023];
      // Limits the offset to 60 m: an end 80 m away is cut to 60 m along the same line, one 20 m
      // away is kept.
      Vector3 to = a + Vector3::MoveTowards({}, b - a, 60.f);
      benchmark::DoNotOptimize(NavMesh::Raycast(a, to, nullptr, 1));
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Raycast10k)->Unit(benchmark::kMillisecond);

// One agent pass with 70 wandering agents (argument: keeping apart on or off). Each takes a new
// destination when it arrives, as the AI does; only the pass itself is timed.
void BM_BeforeUpdate70Agents(benchmark::State& state) {
  Map map;
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 70; ++i) {
    auto* o = map.world->CreateObject("Agent");
    // The largest index is 69 * 13 = 897, below 1024, so no wrap is needed.
    o->transform().setPosition(map.points[static_cast<size_t>(i) * 13]);
    auto* a = o->AddComponent<NavMeshAgent>();
    a->obstacleAvoidance = state.range(0) != 0;
    agents.push_back(a);
  }
  size_t next = 0;
  for (auto _ : state) {
    Time::BeginFrame(1.f / 60.f);
    const auto t0 = std::chrono::steady_clock::now();
    map.nav->BeforeUpdate();
    // Reports only the BeforeUpdate call; starting the frame and choosing destinations stay
    // outside. This relies on UseManualTime in the registration.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    for (NavMeshAgent* a : agents) {
      if (a->remainingDistance() < 1.f) {
        const Vector3 p = a->transform().position();
        const Vector3& q = map.points[next++ & 1023];
        // The new goal lies at most 35 m from the agent, towards the next random point.
        a->SetDestination(p + Vector3::MoveTowards({}, q - p, 35.f));
      }
    }
  }
}
BENCHMARK(BM_BeforeUpdate70Agents)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
