// The battle's per-frame work in pieces, on the test map with the game's real mech models: a frame
// of AI decisions of 50 mechs, shots in flight until they hit, and the damage formula. The "allocs"
// counter reports heap allocations per iteration.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/log.h"
#include "engine/navigation.h"
#include "engine/object_template.h"
#include "engine/physics.h"
#include "engine/platform.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/world.h"
#include "field/bullet_obj.h"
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

// The first item of each kind in the item table, so every mech is the same and the runs compare.
UnitSaveDataPtr StandardMech() {
  auto save = std::make_shared<UnitSaveData>();
  auto first = [](PartsType t) -> InvenDataPtr {
    for (const auto& row : TemplateManager::instance().itemParamRows())
      if (row.partsType == static_cast<int>(t)) return std::make_shared<InvenData>(row.index);
    return nullptr;
  };
  save->inven_head = first(PartsType::head);
  save->inven_body = first(PartsType::body);
  save->inven_arms = first(PartsType::arms);
  save->inven_leg = first(PartsType::leg);
  save->inven_backpack = first(PartsType::backpack);
  save->inven_weapon = first(PartsType::weapon_main);
  save->inven_sword = first(PartsType::weapon_sword);
  return save;
}

struct Battle {
  std::unique_ptr<World> world;
  BattleScene* scene = nullptr;
  std::vector<Unit*> mechs;

  explicit Battle(int count) {
    SetLogSink([](LogLevel, std::string_view) {});
    static bool installed = false;
    if (!installed) {
      Platform::Install(std::make_unique<FakePlatform>());
      TemplateManager::instance().LoadTemplates();
      installed = true;
    }
    Time::Reset();
    Random::InitState(5);
    ObjectTemplate::ClearCache();
    world = std::make_unique<World>();
    world->LoadScene("TestMap");
    world->Step(1.f / 60.f);
    scene = world->FindObjectOfType<BattleScene>();
    scene->isReadyForBattle = true;
    for (int i = 0; i < count; ++i) {
      SceneObject* o = Instantiate("Unit/UnitObject");
      Unit* u = o->GetComponent<Unit>();
      const Vector3 pos{-40.f + static_cast<float>(i % 8) * 11.f, 0.f, -40.f + static_cast<float>(i / 8) * 11.f};
      o->transform().setPosition(pos);
      o->transform().setEulerAngles({0.f, static_cast<float>(i * 47 % 360), 0.f});
      u->SetMechAssembly(StandardMech());
      u->SetBattleScene(scene);
      u->ResetParamData();
      u->isAIControl = true;
      mechs.push_back(u);
    }
    Physics::SyncTransforms();
    world->Step(1.f / 60.f);
    for (Unit* u : mechs) u->SetActivateAIControl(true);
    scene->focusUnit = mechs[0];
    for (int f = 0; f < 30; ++f) world->Step(1.f / 60.f);
  }
  ~Battle() {
    world.reset();
    ObjectTemplate::ClearCache();
    SetLogSink(nullptr);
  }
};

// One AI decision of each of 50 mechs (targets, aim, skills, dodges), as a frame makes them.
void BM_AIDecisionFrame50(benchmark::State& state) {
  Battle b(50);
  long allocs = g_allocs.load();
  for (auto _ : state) {
    for (Unit* u : b.mechs)
      if (u->isAlive) u->AIDecisionStep();
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocs.load() - allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AIDecisionFrame50)->Unit(benchmark::kMicrosecond);

// A whole frame of 50 fighting mechs (World::Step: AI, animation, shots, physics, navigation).
void BM_BattleFrame50(benchmark::State& state) {
  Battle b(50);
  long allocs = g_allocs.load();
  for (auto _ : state) b.world->Step(1.f / 60.f);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocs.load() - allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BattleFrame50)->Unit(benchmark::kMicrosecond);

// Argument: shots. Fired from the pool at the mechs from 15 units away; the frames until every one
// has hit or timed out, per shot.
void BM_ShotFlightAndHit(benchmark::State& state) {
  Battle b(20);
  for (Unit* u : b.mechs) u->SetActivateAIControl(false);
  const int shots = static_cast<int>(state.range(0));
  ObjectPoolManager::instance()->ReservePool("Prefabs/BulletObj", shots);
  int64_t frames = 0;
  long allocs = g_allocs.load();
  for (auto _ : state) {
    for (int i = 0; i < shots; ++i) {
      Unit* target = b.mechs[static_cast<size_t>(i) % b.mechs.size()];
      Unit* shooter = b.mechs[static_cast<size_t>(i + 1) % b.mechs.size()];
      SceneObject* shot = ObjectPoolManager::instance()->GetObject("Prefabs/BulletObj", false);
      if (!shot) break;
      const Vector3 at = target->transform().position() + Vector3(0.f, 1.5f, 0.f);
      shot->transform().setPosition(at + Vector3(15.f, 0.f, 0.f));
      shot->transform().LookAt(at);
      shot->SetActive(true);
      if (auto* bullet = shot->GetComponent<BulletObj>()) {
        bullet->masterUnit = shooter;
        bullet->ShotStart(true);
      }
    }
    for (int f = 0; f < 200 && ObjectPoolManager::instance()->GetCountObjectType("Prefabs/BulletObj") > 0; ++f) {
      b.world->Step(1.f / 60.f);
      ++frames;
    }
    for (Unit* u : b.mechs) u->curHP = u->maxHP;
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocs.load() - allocs), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * shots);
}
BENCHMARK(BM_ShotFlightAndHit)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond);

// One hit through the damage formula: guard, power-up, defence, the floating number, the HP.
void BM_DamageFormula(benchmark::State& state) {
  Battle b(2);
  Unit* target = b.mechs[0];
  Unit* shooter = b.mechs[1];
  long allocs = g_allocs.load();
  for (auto _ : state) {
    target->SetDamage(1, DamageType::gunshot, &shooter->transform(), shooter);
    if (target->curHP < 10) target->curHP = target->maxHP;
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocs.load() - allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DamageFormula);

}  // namespace
