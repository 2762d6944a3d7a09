// Physics at battle size: 70 units, 500 pickups resting on the ground, 300 shots in flight,
// a ground box and walls.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/layers.h"
#include "engine/physics.h"
#include "engine/physics_system.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/world.h"

using namespace engine;

namespace {

constexpr float kDt = 1.f / 60;
// Units, pickups, shots and wall centres are placed within this distance of the origin on x and z.
constexpr float kHalfMap = 90.f;

// World shared by the physics benchmarks. Placement draws from its own generator with a fixed
// seed, so equal counts give the same arena on the same build. The Transform pointers belong to
// objects in the world and are valid only while it lives.
struct Arena {
  std::unique_ptr<World> world;
  PhysicsSystem* physics = nullptr;
  std::vector<Transform*> units, shots;
  std::mt19937 rng{7};

  float Uni(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

  Arena(int unitCount, int pickupCount, int shotCount) {
    Time::Reset();
    world = std::make_unique<World>();
    physics = world->GetSystem<PhysicsSystem>();
    auto box = [&](Vector3 pos, Vector3 size, int layer) {
      SceneObject* o = world->CreateObject("box");
      o->setLayer(layer);
      o->transform().setPosition(pos);
      o->AddComponent<BoxCollider>()->size = size;
    };
    // The ground is 190 m wide for a 180 m play area, leaving 5 m beyond each edge. Its top face
    // is at y = 0.
    box({0, -0.5f, 0}, {2 * kHalfMap + 10, 1, 2 * kHalfMap + 10}, Layers::NameToLayer("Ground"));
    for (int i = 0; i < 20; ++i)
      box({Uni(-kHalfMap, kHalfMap), 2, Uni(-kHalfMap, kHalfMap)}, {Uni(2, 12), 4, Uni(1, 3)}, Layers::NameToLayer("Wall"));
    for (int i = 0; i < unitCount; ++i) {
      SceneObject* o = world->CreateObject("unit");
      o->setLayer(Layers::NameToLayer("Unit"));
      o->transform().setPosition({Uni(-kHalfMap, kHalfMap), 1.5f, Uni(-kHalfMap, kHalfMap)});
      o->transform().setEulerAngles({0, Uni(0, 360), 0});
      // Units get a collider but no Rigidbody; Move places them through their transforms.
      auto* c = o->AddComponent<CapsuleCollider>();
      c->radius = 0.8f;
      c->height = 3.f;
      units.push_back(&o->transform());
    }
    for (int i = 0; i < pickupCount; ++i) {
      SceneObject* o = world->CreateObject("orb");
      o->setLayer(Layers::NameToLayer("Item"));
      // The height equals the sphere radius, so an orb starts just touching the ground instead of
      // falling on to it.
      o->transform().setPosition({Uni(-kHalfMap, kHalfMap), 0.3f, Uni(-kHalfMap, kHalfMap)});
      o->AddComponent<SphereCollider>()->radius = 0.3f;
      o->AddComponent<Rigidbody>();
    }
    for (int i = 0; i < shotCount; ++i) {
      SceneObject* o = world->CreateObject("shot");
      o->setLayer(Layers::NameToLayer("Shot"));
      o->transform().setPosition({Uni(-kHalfMap, kHalfMap), 1.5f, Uni(-kHalfMap, kHalfMap)});
      o->transform().setEulerAngles({0, Uni(0, 360), 0});
      o->AddComponent<SphereCollider>()->radius = 0.15f;
      // Kinematic, because Move sets the shot's position itself each frame.
      o->AddComponent<Rigidbody>()->isKinematic = true;
      shots.push_back(&o->transform());
    }
    // 60 frames of 1/60 s simulate one second before any timing starts.
    for (int i = 0; i < 60; ++i) Frame();  // pickups settle
  }

  // What the game does between steps: units walk, shots fly (and wrap round the map).
  void Move() {
    // Moves along the facing direction and wraps at the edge: x = 90.2 becomes -89.8. One
    // correction is enough, since a step is far shorter than the 180 m map.
    auto advance = [](Transform* t, float dist) {
      Vector3 p = t->position() + t->forward() * dist;
      if (p.x > kHalfMap) p.x -= 2 * kHalfMap;
      if (p.x < -kHalfMap) p.x += 2 * kHalfMap;
      if (p.z > kHalfMap) p.z -= 2 * kHalfMap;
      if (p.z < -kHalfMap) p.z += 2 * kHalfMap;
      t->setPosition(p);
    };
    // At 60 frames a second a unit covers 0.1 m per frame and a shot about 0.33 m.
    for (Transform* t : units) advance(t, 6.f * kDt);
    for (Transform* t : shots) advance(t, 20.f * kDt);
  }
  // Moves first, so the step works on this frame's positions.
  void Frame() {
    Move();
    physics->Step(kDt);
  }
};

// Times Move and Step together. The arena holds 21 boxes, 70 units and 300 shots, so 391 colliders
// without pickups and 891 with 500. The counters are read once, after the last frame.
void BM_PhysicsStep(benchmark::State& state) {
  Arena arena(70, static_cast<int>(state.range(0)), 300);
  for (auto _ : state) arena.Frame();
  state.counters["colliders"] = static_cast<double>(arena.physics->colliderCount());
  state.counters["contacts"] = static_cast<double>(arena.physics->contactCount());
  int sleeping = 0;
  // Looks at every Rigidbody, the kinematic shots as well as the pickups.
  for (Rigidbody* b : arena.world->FindObjectsOfType<Rigidbody>()) sleeping += b->IsSleeping();
  state.counters["sleeping"] = sleeping;
}
BENCHMARK(BM_PhysicsStep)->ArgName("pickups")->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond);

// The game's queries: radius 4 (sword), 7 (pickup claim), 10 (mine blast), 20 (targets, waves).
void BM_OverlapSphere(benchmark::State& state) {
  Arena arena(70, 500, 300);
  float radius = static_cast<float>(state.range(0));
  // The second argument picks the layer: 0 searches units, anything else pickups.
  int mask = state.range(1) == 0 ? Layers::Mask("Unit") : Layers::Mask("Item");
  std::vector<Collider*> out;
  size_t found = 0, queries = 0;
  for (auto _ : state) {
    // Cycles through the units, so no single crowded or empty spot decides the result. A search
    // for units is centred on a unit, whose own collider is thus in range.
    Vector3 c = arena.units[queries % arena.units.size()]->position();
    found += static_cast<size_t>(Physics::OverlapSphere(c, radius, mask, out));
    ++queries;
    benchmark::DoNotOptimize(out.data());
  }
  // Average number of colliders found per query.
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(queries);
}
BENCHMARK(BM_OverlapSphere)
    ->ArgNames({"radius", "item"})
    ->Args({4, 0})
    ->Args({20, 0})
    ->Args({7, 1})
    ->Args({10, 0});

void BM_Raycast(benchmark::State& state) {
  Arena arena(70, 500, 300);
  size_t queries = 0;
  RaycastHit hit;
  for (auto _ : state) {
    Transform* t = arena.units[queries++ % arena.units.size()];
    // Starts 1 m ahead of the unit's centre, outside its own capsule of radius 0.8, so the ray
    // does not begin inside the unit that casts it.
    benchmark::DoNotOptimize(Physics::Raycast(t->position() + t->forward(), t->forward(), 60.f, Physics::kAllLayers, &hit));
  }
}
BENCHMARK(BM_Raycast);

}  // namespace
