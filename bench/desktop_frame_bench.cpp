// Frame time of the desktop renderer on a battle-sized scene: 70 mechs (three skinned renderers
// over five bones plus four part renderers each, an HP plate above each), 300 shots (100 with
// trails), 500 orbs, 20 bursts of sparks, a shadowed sun and the follow camera's view, all moving.
// Runs uncapped in a real window and prints p50/p99 of the whole frame (step, draw, present,
// waiting for the GPU) after a warm-up that leaves out the shader compilation.
//
//   xvfb-run -a -s '-screen 0 1280x720x24' build/release/bench/desktop_frame_bench --frames 600
//
// BENCH_SKIP=mechs,plates,shots,orbs,fx,sky,ground leaves parts of the scene out, to see what each costs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include "engine/camera.h"
#include "engine/desktop/desktop_app.h"
#include "engine/material.h"
#include "engine/particles.h"
#include "engine/platform.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"

using namespace engine;

namespace {

// One object circling center: its angle is phase plus time times speed, in radians. Move uses
// height for the shots only; mechs pass 0.
struct Mover {
  Ref<SceneObject> object;
  Vector3 center;
  float radius, speed, phase, height;
};

struct Scene {
  // The seed is fixed, so each run builds the same layout. The parts draw from this one stream in
  // turn, so leaving out the mechs also shifts the positions of the shots, orbs and bursts after
  // them.
  std::mt19937 rng{11};
  std::vector<Mover> mechs, shots;
  std::vector<Ref<SceneObject>> torsos, plates;
  Ref<SceneObject> camera;
  float Uni(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

  static std::shared_ptr<Material> Mat(const char* shader, std::initializer_list<std::pair<const char*, Color>> colors) {
    auto m = std::make_shared<Material>(Shader::Find(shader));
    for (auto& [n, c] : colors) m->SetColor(n, c);
    return m;
  }

  // Plain substring search in the variable, so separators are free and an unset variable skips
  // nothing.
  static bool Skip(const char* what) {
    const char* s = std::getenv("BENCH_SKIP");
    return s && std::strstr(s, what);
  }
  void Build(World& world, bool shadows) {
    SceneObject* sun = world.CreateObject("Sun");
    sun->transform().setEulerAngles({50, 30, 0});
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->intensity = 1.1f;
    light->shadows = shadows ? LightShadows::Soft : LightShadows::None;

    SceneObject* ground = world.CreateObject("Ground");
    if (Skip("ground")) ground->SetActive(false);
    ground->transform().setLocalScale({20, 1, 20});
    ground->AddComponent<MeshFilter>()->SetMesh("Plane");
    auto* groundRenderer = ground->AddComponent<MeshRenderer>();
    groundRenderer->setSharedMaterial(Mat("Standard", {{"_Color", Color(0.3f, 0.33f, 0.3f)}}));
    groundRenderer->castShadows = false;  // the field has nothing below it to shadow

    auto frameMat = Material::Load("Title/FrameMat");
    auto glowMat = Material::Load("Title/GlowMat");
    auto frameMesh = Mesh::Find("Title/MechFrame");
    auto armorMesh = Mesh::Find("Title/MechArmor");
    auto glowMesh = Mesh::Find("Title/MechGlow");
    auto plateCanvas = [&](Transform* parent, int i) {
      SceneObject* c = world.CreateObject("HpPlate", parent);
      c->setLayer(5);
      // Canvas units are scaled by 0.01 below, so 160 by 40 becomes a plate of 1.6 by 0.4 world
      // units.
      c->AddComponent<RectTransform>()->setSizeDelta({160, 40});
      c->AddComponent<Canvas>()->renderMode = CanvasRenderMode::WorldSpace;
      c->transform().setLocalPosition({0, 4.2f, 0});
      c->transform().setLocalScale({0.01f, 0.01f, 0.01f});
      c->transform().setLocalRotation(Quaternion::identity());
      SceneObject* bar = world.CreateObject("Bar", &c->transform());
      auto* rt = bar->AddComponent<RectTransform>();
      rt->Stretch();
      auto* img = bar->AddComponent<Image>();
      img->color = Color(0.2f, 0.9f, 0.3f, 0.9f);
      img->type = ImageType::Filled;
      // Gives ten different bar lengths: i = 0 fills 0.3, i = 9 fills 0.93, and i = 10 starts
      // again at 0.3.
      img->fillAmount = 0.3f + 0.7f * static_cast<float>(i % 10) / 10.f;
      SceneObject* name = world.CreateObject("Name", &c->transform());
      auto* nr = name->AddComponent<RectTransform>();
      nr->setAnchoredPosition({0, 36});
      nr->setSizeDelta({300, 36});
      auto* t = name->AddComponent<Text>();
      t->text = "PILOT-" + std::to_string(i);
      t->fontSize = 26;
      plates.emplace_back(c);
    };
    for (int u = 0; u < (Skip("mechs") ? 0 : 70); ++u) {
      SceneObject* unit = world.CreateObject("Unit");
      Mover m{unit, {Uni(-60, 60), 0, Uni(-40, 80)}, Uni(2, 8), Uni(0.2f, 0.6f), Uni(0, 6.28f), 0};
      mechs.push_back(m);
      Transform* root = &unit->transform();
      SceneObject* hips = world.CreateObject("Hips", root);
      hips->transform().setLocalPosition({0, 1.6f, 0});
      SceneObject* torso = world.CreateObject("Torso", &hips->transform());
      torso->transform().setLocalPosition({0, 0.25f, 0});
      torsos.emplace_back(torso);
      SceneObject* head = world.CreateObject("Head", &torso->transform());
      head->transform().setLocalPosition({0, 1.f, 0});
      SceneObject* larm = world.CreateObject("LArm", &torso->transform());
      larm->transform().setLocalPosition({-0.9f, 0.77f, 0});
      SceneObject* rarm = world.CreateObject("RArm", &torso->transform());
      rarm->transform().setLocalPosition({0.9f, 0.77f, 0});
      // All three skinned renderers share these five bones. Head and arms are children of the
      // torso, so the sway Move gives the torso carries them along, and the parts hung on them
      // too.
      std::vector<Ref<SceneObject>> bones{hips, torso, head, larm, rarm};
      // Each team paints its parts: one copy of the armour material per mech.
      auto armor = Material::CreateInstance(*Material::Load("Title/ArmorMat"));
      armor->SetColor("_PartsColor", u % 2 ? Color(0.85f, 0.3f, 0.25f) : Color(0.3f, 0.5f, 0.9f));
      // Frame and glow share one material each across all mechs; only the armour has a copy per
      // mech, since its colour differs by team.
      for (auto [mesh, mat] : {std::pair{frameMesh, frameMat}, std::pair{armorMesh, armor}, std::pair{glowMesh, glowMat}}) {
        auto* s = world.CreateObject("Skin", root)->AddComponent<SkinnedMeshRenderer>();
        s->sharedMesh = mesh;
        s->bones = bones;
        s->setSharedMaterial(mat);
        s->RebindPose();
      }
      // Weapon, backpack and shoulder pads as plain part renderers on the bones.
      auto part = [&](Transform* parent, const char* mesh, Vector3 pos, Vector3 scale) {
        SceneObject* p = world.CreateObject("Part", parent);
        // pos is given in the bone's space, while setPosition takes a world position, so it is
        // converted first. The new object is already a child of the bone and keeps this offset as
        // the bone moves.
        p->transform().setPosition(parent->TransformPoint(pos));
        p->transform().setLocalScale(scale);
        p->AddComponent<MeshFilter>()->SetMesh(mesh);
        p->AddComponent<MeshRenderer>()->setSharedMaterial(armor);
      };
      part(&rarm->transform(), "Cube", {0.2f, -1.2f, 0.6f}, {0.25f, 0.3f, 1.4f});
      part(&torso->transform(), "Cube", {0, 0.5f, -0.7f}, {0.8f, 0.7f, 0.3f});
      part(&larm->transform(), "Sphere", {-0.1f, 0.1f, 0}, {0.5f, 0.5f, 0.5f});
      part(&rarm->transform(), "Sphere", {0.1f, 0.1f, 0}, {0.5f, 0.5f, 0.5f});
      if (!Skip("plates")) plateCanvas(root, u);
    }
    auto shotMat = Mat("Effects/Additive", {{"_TintColor", Color(1.f, 0.7f, 0.3f, 0.6f)}});
    auto trailMat = Mat("Effects/Additive", {{"_TintColor", Color(1.f, 0.6f, 0.2f, 0.4f)}});
    for (int i = 0; i < (Skip("shots") ? 0 : 300); ++i) {
      SceneObject* s = world.CreateObject("Shot");
      s->setLayer(12);
      s->transform().setLocalScale({0.15f, 0.15f, 0.7f});
      s->AddComponent<MeshFilter>()->SetMesh("Sphere");
      auto* r = s->AddComponent<MeshRenderer>();
      r->setSharedMaterial(shotMat);
      r->castShadows = false;  // glowing shots and pickups cast no shadow
      if (i < 100) {
        auto* t = s->AddComponent<TrailRenderer>();
        t->time = 0.5f;
        t->startWidth = 0.2f;
        t->setSharedMaterial(trailMat);
      }
      // The fields follow Mover's order: center, radius, speed, phase, height. A shot with radius
      // 10 and speed 2 flies 20 units per second; the ranges allow 5 to 75.
      shots.push_back({s, {Uni(-60, 60), 0, Uni(-40, 80)}, Uni(5, 25), Uni(1.f, 3.f), Uni(0, 6.28f), Uni(1.f, 3.f)});
    }
    auto orbMat = Mat("Standard", {{"_Color", Color(0.2f, 0.8f, 1.f)}, {"_EmissionColor", Color(0.1f, 0.4f, 0.6f)}});
    for (int i = 0; i < (Skip("orbs") ? 0 : 500); ++i) {
      SceneObject* o = world.CreateObject("Orb");
      o->setLayer(9);
      // Orbs are placed once and go into no Mover list, so Move never touches them.
      o->transform().setPosition({Uni(-70, 70), 0.4f, Uni(-50, 90)});
      o->transform().setLocalScale({0.5f, 0.5f, 0.5f});
      o->AddComponent<MeshFilter>()->SetMesh("Sphere");
      auto* r = o->AddComponent<MeshRenderer>();
      r->setSharedMaterial(orbMat);
      r->castShadows = false;
    }
    auto sparkMat = Mat("Effects/Additive", {{"_TintColor", Color(1.f, 0.6f, 0.2f, 0.5f)}});
    for (int i = 0; i < (Skip("fx") ? 0 : 20); ++i) {
      SceneObject* e = world.CreateObject("Explosion");
      e->transform().setPosition({Uni(-40, 40), 1, Uni(-20, 60)});
      auto* ps = e->AddComponent<ParticleSystem>();
      ps->shape = ParticleSystemShapeType::Sphere;
      ps->startLifetime = 1.f;
      ps->startSpeed = 4.f;
      ps->startSize = 0.5f;
      // At 40 particles per second living 1 second each, a burst settles at about 40 live
      // particles, some 800 for all 20.
      ps->rateOverTime = 40.f;
      ps->gravityModifier = 0.3f;
      ps->colorOverLifetime = true;
      ps->simulationSpace = ParticleSystemSimulationSpace::World;
      ps->material = sparkMat;
      ps->Play();
    }
    // The follow camera: behind and above the player, looking down on the field.
    SceneObject* cam = world.CreateObject("Main Camera");
    // Stored in the member before the local variable camera, declared below, hides that name.
    camera = cam;
    cam->setTag("MainCamera");
    cam->transform().setPosition({0, 14, -22});
    cam->transform().setEulerAngles({32, 0, 0});
    auto* camera = cam->AddComponent<Camera>();
    camera->farClipPlane = 300.f;
    camera->clearFlags = Skip("sky") ? CameraClearFlags::SolidColor : CameraClearFlags::Skybox;
  }

  // Sets every pose from the time alone, not from the previous frame, so no error builds up and
  // equal times give equal poses. Mechs are moved before the plates are turned: a plate is a child
  // of its mech, and turning the mech afterwards would swing the plate away from the camera.
  void Move(float t) {
    for (auto& m : mechs) {
      float a = m.phase + t * m.speed;
      if (SceneObject* o = m.object.get()) {
        o->transform().setPosition(m.center + Vector3{std::cos(a) * m.radius, 0, std::sin(a) * m.radius});
        // The minus sign makes the mech face along its path. At a = 0 it stands on the +X side
        // moving towards +Z, and yaw 0 looks along +Z; at a = 90 degrees it moves towards -X, and
        // yaw -90 looks that way.
        o->transform().setEulerAngles({0, -a * Mathf::Rad2Deg, 0});
      }
    }
    // The plates face the camera, as the game turns them.
    if (SceneObject* c = camera.get())
      for (auto& p : plates)
        if (SceneObject* o = p.get()) o->transform().setRotation(c->transform().rotation());
    // Sways each torso up to 20 degrees either way; adding the index as an offset in radians keeps
    // the mechs out of step.
    for (size_t i = 0; i < torsos.size(); ++i)
      if (SceneObject* o = torsos[i].get()) o->transform().setLocalEulerAngles({0, 20.f * std::sin(t + static_cast<float>(i)), 0});
    for (auto& s : shots) {
      float a = s.phase + t * s.speed;
      if (SceneObject* o = s.object.get()) {
        o->transform().setPosition(s.center + Vector3{std::cos(a) * s.radius, s.height, std::sin(a) * s.radius});
        o->transform().setEulerAngles({0, -a * Mathf::Rad2Deg, 0});
      }
    }
  }
};

// Nearest-rank percentile. The vector is taken by value because it is sorted here and the caller's
// keeps its frame order. With 600 samples, p = 0.5 picks index floor(299.5 + 0.5) = 300 and p =
// 0.99 picks floor(593.01 + 0.5) = 593; p = 1 gives the largest. No samples give 0.
float Percentile(std::vector<float> v, float p) {
  if (v.empty()) return 0.f;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(std::min<double>(static_cast<double>(v.size() - 1), std::floor(p * static_cast<double>(v.size() - 1) + 0.5)));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600, warmup = 60, width = 1280, height = 720;
  bool shadows = true;
  int shadowMap = 1024;
  std::string screenshot;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Steps i past the value it reads. A missing or non-numeric value becomes 0, which the max
    // calls below raise to the smallest allowed, so a bare --width gives 64.
    auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (a == "--frames") frames = std::max(1, next());
    else if (a == "--warmup") warmup = std::max(0, next());
    else if (a == "--width") width = std::max(64, next());
    else if (a == "--height") height = std::max(64, next());
    else if (a == "--no-shadows") shadows = false;
    else if (a == "--shadow-map") shadowMap = std::max(256, next());
    else if (a == "--screenshot" && i + 1 < argc) screenshot = argv[++i];
    else {
      std::fprintf(stderr, "usage: desktop_frame_bench [--frames N] [--warmup N] [--width W] [--height H] [--no-shadows] [--shadow-map N] [--screenshot FILE]\n");
      return 2;
    }
  }
  Platform::Install(std::make_unique<FakePlatform>());
  World world;
  Scene scene;
  scene.Build(world, shadows);
  world.AddFrameHook(FramePhase::BeforeUpdate, [&] { scene.Move(Time::time()); });

  DesktopOptions o;
  o.window.width = width;
  o.window.height = height;
  o.window.resizable = false;
  o.frameCap = 0;
  // Fixed steps tie the scene's motion to the frame count and not to how fast the machine draws,
  // so runs can be compared.
  o.fixedStep = true;
  o.recordFrameTimes = true;
  o.audio = false;
  o.maxFrames = warmup + frames;
  o.screenshotPath = screenshot;
  o.renderer.shadowMapSize = shadowMap;
  DesktopApp app;
  if (!app.Open(world, o)) return 1;
  // CPU time as well as wall time: on a shared machine the wall clock also counts other programs.
  auto cpuSeconds = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // User plus system time of the whole process, so work on several threads adds up and can
    // exceed the wall time.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  };
  auto threadSeconds = [] {
    timespec ts{};
    // Reads the clock of the calling thread, so both readings have to be made on the same one.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  double cpu0 = 0, thread0 = 0;
  int64_t ran = 0;
  app.Run([&] {
    // True once, after warmup earlier calls, and the starting readings are taken then; with the
    // default it is the 61st call. Returning true lets the run go on.
    if (ran++ == warmup) {
      cpu0 = cpuSeconds();
      thread0 = threadSeconds();
    }
    return true;
  });
  double cpuMs = (cpuSeconds() - cpu0) * 1000.0 / frames, mainMs = (threadSeconds() - thread0) * 1000.0 / frames;
  double load[1] = {0};
  // Asks for the first figure only, the one-minute average; if the call fails, load keeps its 0.
  getloadavg(load, 1);
  const auto& t = app.frameTimes();
  std::vector<float> total, step, render;
  // Drops the warm-up samples. If the run ended before the warm-up did, the vectors stay empty and
  // the percentiles print as 0.
  for (size_t i = static_cast<size_t>(warmup); i < t.size(); ++i) {
    total.push_back(t[i].totalMs);
    step.push_back(t[i].stepMs);
    render.push_back(t[i].renderMs);
  }
  const auto& s = app.scene().stats();
  // The calls from here on print one JSON object together, so a new field has to keep the commas
  // and the closing brace right.
  std::printf("{\"width\": %d, \"height\": %d, \"frames\": %zu, \"shadows\": %s, \"renderer\": \"%s\",\n", app.window().pixelWidth(),
              app.window().pixelHeight(), total.size(), shadows ? "true" : "false", app.window().glRenderer().c_str());
  std::printf(" \"frame_ms\": {\"p50\": %.2f, \"p99\": %.2f, \"max\": %.2f},\n", Percentile(total, 0.5f), Percentile(total, 0.99f),
              Percentile(total, 1.f));
  // Each percentile is taken from its own sorted list, so the step and render p99 may come from
  // different frames and need not add up to the frame p99.
  std::printf(" \"step_ms\": {\"p50\": %.2f, \"p99\": %.2f}, \"render_ms\": {\"p50\": %.2f, \"p99\": %.2f},\n", Percentile(step, 0.5f),
              Percentile(step, 0.99f), Percentile(render, 0.5f), Percentile(render, 0.99f));
  std::printf(" \"cpu_ms_per_frame\": {\"all_threads\": %.1f, \"main_thread\": %.1f}, \"load_average\": %.1f,\n", cpuMs, mainMs,
              load[0]);
  std::printf(" \"last_frame\": {\"items_drawn\": %d, \"instances\": %d, \"triangles\": %lld, \"draw_calls\": %d, "
              "\"shadow_casters\": %d, \"shadow_triangles\": %lld, \"particles\": %d, \"trails\": %d, \"ui_draw_calls\": %d}}\n",
              s.items, s.instances, static_cast<long long>(s.triangles), s.drawCalls, s.shadowCasters,
              static_cast<long long>(s.shadowTriangles), s.particles, s.trails, app.ui().stats().drawCalls);
  return 0;
}
