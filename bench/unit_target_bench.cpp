// Target choice of mechs on a battle-sized map: 50 mechs among 60 obstacles, as the AI, missiles
// and air beams ask every frame. The search is meant to allocate nothing once warmed up; the
// "allocs" counter reports heap allocations per search.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/layers.h"
#include "engine/log.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/world.h"
#include "units/unit.h"

namespace {
std::atomic<long> g_allocs{0};
}  // namespace

void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace engine;

namespace {

constexpr float kHalf = 100.f;

struct Field {
  std::unique_ptr<World> world;
  std::vector<Unit*> units;

  Field() {
    SetLogSink([](LogLevel, std::string_view) {});
    Time::Reset();
    Random::InitState(11);
    world = std::make_unique<World>();
    auto* ground = world->CreateObject("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->AddComponent<NavMeshSource>()->size = {2 * kHalf, 1, 2 * kHalf};
    for (int i = 0; i < 60; ++i) {
      auto* o = world->CreateObject("Obstacle");
      o->transform().setPosition({Random::Range(-90.f, 90.f), 2.f, Random::Range(-90.f, 90.f)});
      auto* s = o->AddComponent<NavMeshSource>();
      s->area = NavArea::obstacle;
      s->size = {Random::Range(2.f, 12.f), 4.f, Random::Range(2.f, 12.f)};
    }
    world->GetSystem<NavigationSystem>()->BuildNavMesh();
    // The mechs stand in a 60 m square, so that a search of 20 to 60 finds several.
    while (units.size() < 50) {
      NavMeshHit hit;
      if (!NavMesh::SamplePosition({Random::Range(-30.f, 30.f), 0, Random::Range(-30.f, 30.f)}, 1.f, 1, &hit)) continue;
      auto* o = world->CreateObject("Mech");
      o->setTag("Unit");
      o->setLayer(Layers::NameToLayer("Unit"));
      o->transform().setPosition(hit.position);
      auto* c = o->AddComponent<CapsuleCollider>();
      c->radius = 1.f;
      c->height = 4.f;
      c->center = {0, 2, 0};
      units.push_back(o->AddComponent<Unit>());
    }
    Physics::SyncTransforms();
  }
  ~Field() {
    world.reset();
    SetLogSink(nullptr);
  }
};

// Argument: search radius.
void BM_GetBestNearTargetOne(benchmark::State& state) {
  Field field;
  const float radius = static_cast<float>(state.range(0));
  size_t i = 0;
  for (int warm = 0; warm < 100; ++warm) Unit::GetBestNearTargetOne(field.units[0], &field.units[0]->transform(), 60.f);
  long allocs = g_allocs.load();
  for (auto _ : state) {
    Unit* u = field.units[i++ % field.units.size()];
    benchmark::DoNotOptimize(Unit::GetBestNearTargetOne(u, &u->transform(), radius));
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(g_allocs.load() - allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GetBestNearTargetOne)->Arg(12)->Arg(20)->Arg(60);

}  // namespace
