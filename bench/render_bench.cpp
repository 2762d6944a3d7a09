// Render data at battle size: 70 mechs (a skinned body with eight bones and six part renderers
// each, four levels deep), 300 shots and 500 orbs; what the desktop asks for once per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "engine/camera.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/world.h"

using namespace engine;

namespace {

// Scene shared by the render benchmarks, with a fixed seed for its placement. It holds 70 skins,
// 420 parts, 300 shots and 500 orbs, 1290 renderers in all.
struct Battle {
  std::unique_ptr<World> world;
  RenderSystem* render = nullptr;
  Camera* camera = nullptr;
  std::mt19937 rng{11};

  float Uni(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

  Battle() {
    Time::Reset();
    world = std::make_unique<World>();
    render = world->GetSystem<RenderSystem>();
    auto material = std::make_shared<Material>();
    // Makes an object with a mesh and the one shared material. A null parent puts it at the top of
    // the scene, and the returned object lets the caller place it.
    auto meshObject = [&](const char* name, Transform* parent, const char* mesh) {
      SceneObject* o = world->CreateObject(name, parent);
      o->AddComponent<MeshFilter>()->SetMesh(mesh);
      o->AddComponent<MeshRenderer>()->setSharedMaterial(material);
      return o;
    };
    std::vector<std::string> errors;
    // One mesh serves all 70 skins.
    std::shared_ptr<const Mesh> skin = std::make_shared<Mesh>(Mesh::CreatePrimitive(PrimitiveType::Capsule));
    for (int u = 0; u < 70; ++u) {
      SceneObject* unit = world->CreateObject("Unit");
      unit->transform().setPosition({Uni(-90, 90), 0, Uni(-90, 90)});
      unit->transform().setEulerAngles({0, Uni(0, 360), 0});
      SceneObject* body = world->CreateObject("Body", &unit->transform());
      std::vector<Ref<SceneObject>> bones;
      Transform* parent = &body->transform();
      for (int b = 0; b < 8; ++b) {
        // Even bones hang from the body and odd ones from the bone before, giving four chains of
        // two: bone 1 is under bone 0, bone 2 is back on the body, bone 3 is under bone 2.
        SceneObject* bone = world->CreateObject("Bone", b % 2 ? parent : &body->transform());
        bone->transform().setLocalPosition({0.3f, 0.4f, 0});
        bones.emplace_back(bone);
        parent = &bone->transform();
      }
      auto* s = world->CreateObject("Skin", &body->transform())->AddComponent<SkinnedMeshRenderer>();
      s->sharedMesh = skin;
      s->bones = bones;
      s->setSharedMaterial(material);
      // Comes after the mesh, the bones and their positions are set, so that the bind pose belongs
      // to this layout.
      s->RebindPose();
      // Parts go on bones 0 to 5; bones 6 and 7 carry none. A part on an odd bone is the deepest
      // object: unit, body, bone, bone, part.
      for (int p = 0; p < 6; ++p) meshObject("Part", &bones[static_cast<size_t>(p)]->transform(), "Cube");
    }
    for (int i = 0; i < 300; ++i) meshObject("Shot", nullptr, "Sphere")->transform().setPosition({Uni(-90, 90), 1, Uni(-90, 90)});
    for (int i = 0; i < 500; ++i) meshObject("Orb", nullptr, "Sphere")->transform().setPosition({Uni(-90, 90), 0.5f, Uni(-90, 90)});
    SceneObject* cam = world->CreateObject("Main Camera");
    cam->setTag("MainCamera");
    cam->transform().setPosition({9.6f, 16, -6.4f});
    // Already of unit length: 0.16 + 0.16 + 0.04 + 0.64 = 1.
    cam->transform().setRotation(Quaternion(0.4f, -0.4f, 0.2f, 0.8f));
    camera = cam->AddComponent<Camera>();
  }
};

// Collects into the same frame object each time, so later iterations measure refilling it rather
// than starting from a new one.
void BM_CollectBattleFrame(benchmark::State& state) {
  Battle b;
  RenderFrame frame;
  for (auto _ : state) {
    b.render->Collect(frame);
    benchmark::DoNotOptimize(frame.meshes.data());
  }
  state.counters["items"] = static_cast<double>(frame.meshes.size());
}
BENCHMARK(BM_CollectBattleFrame)->Unit(benchmark::kMicrosecond);

void BM_CullBattleFrame(benchmark::State& state) {
  Battle b;
  RenderFrame frame;
  // Collected once outside the loop, so that only culling is timed.
  b.render->Collect(frame);
  std::vector<uint32_t> visible;
  for (auto _ : state) {
    RenderSystem::Cull(*b.camera, frame, visible);
    benchmark::DoNotOptimize(visible.data());
  }
  state.counters["visible"] = static_cast<double>(visible.size());
}
BENCHMARK(BM_CullBattleFrame)->Unit(benchmark::kMicrosecond);

void BM_WorldToScreenPoint(benchmark::State& state) {
  Battle b;
  Vector3 p{3, 0, 4};
  for (auto _ : state) {
    // Changes the input on each call so that the result cannot be reused. Floats near 3 are about
    // 2.4e-7 apart, so this small step still registers.
    p.x += 1e-6f;
    benchmark::DoNotOptimize(b.camera->WorldToScreenPoint(p));
  }
}
BENCHMARK(BM_WorldToScreenPoint);

}  // namespace
