// The 3D renderer on a real OpenGL context: what each built-in shader shows, skinned meshes
// following their bones, culling and batching, effects, shadows and target textures.
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/particles.h"
#include "engine/ui.h"
#include "gl_fixture.h"

using namespace engine;

namespace {

// Builds small 3D scenes object by object in the fixture's world, draws them on a real OpenGL
// context and checks the pixels and the renderer's counts. The helpers make the camera, sun,
// meshes and materials; a test then calls Draw, mostly without the UI pass, and reads single
// pixels from the returned frame. World positions become pixels through WorldToScreenPoint, whose
// y runs up from the bottom just as Frame::at expects. The window and the renderers are static and
// shared by the tests of the suite, so whatever a test changes on them or in global settings has
// to be put back before it ends.
class SceneRenderTest : public GlTest {
 protected:
  // A camera at the origin looking down +z onto a grey background.
  Camera* MakeCamera(Color background = Color(0.25f, 0.25f, 0.25f, 1)) {
    SceneObject* cam = world->CreateObject("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->AddComponent<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = background;
    c->farClipPlane = 100.f;
    return c;
  }
  // Angles of zero shine along +z, straight onto the faces a camera at the origin sees, and 90
  // degrees about x shines straight down. Shadows are off unless asked for, so the colour checks
  // depend on the light's angle alone.
  Light* MakeSun(Vector3 euler = {30, 20, 0}, LightShadows shadows = LightShadows::None) {
    SceneObject* o = world->CreateObject("Sun");
    o->transform().setEulerAngles(euler);
    auto* l = o->AddComponent<Light>();
    l->type = LightType::Directional;
    l->shadows = shadows;
    return l;
  }
  // The mesh name also names the object. The material is shared, not copied: a caller that keeps
  // its pointer can change a colour or float afterwards and the next Draw shows it, and objects
  // given the same pointer can be batched.
  MeshRenderer* MakeMesh(const char* mesh, Vector3 pos, Vector3 scale, std::shared_ptr<Material> m) {
    SceneObject* o = world->CreateObject(mesh);
    o->transform().setPosition(pos);
    o->transform().setLocalScale(scale);
    o->AddComponent<MeshFilter>()->SetMesh(mesh);
    auto* r = o->AddComponent<MeshRenderer>();
    r->setSharedMaterial(std::move(m));
    return r;
  }
  // Makes a new Material on each call, so colours set for one object do not reach another that
  // uses the same shader.
  static std::shared_ptr<Material> Mat(const char* shader) { return std::make_shared<Material>(Shader::Find(shader)); }
  // The pixel on the camera's axis, (320, 180) in this window; a cube placed at x = 0, y = 0 in
  // front of the default camera covers it.
  Pixel Centre(const Frame& f) { return f.at(kWidth / 2, kHeight / 2); }
};

TEST_F(SceneRenderTest, EachBuiltInShaderShowsWhatItsMaterialSays) {
  struct Case {
    const char* name;
    const char* shader;
    std::vector<std::pair<const char*, Color>> colors;
    std::vector<std::pair<const char*, float>> floats;
    // Receives the centre pixel and a corner pixel of the same frame. The blending shaders are
    // judged against that corner, since their result depends on what lies behind them. The lambdas
    // capture nothing, which is what lets them convert to a plain function pointer.
    bool (*check)(Pixel p, Pixel background);
  };
  // The limits leave room for rounding and shading. Over the background's 64, the additive case
  // adds 2 x 0.25 x 255, about 127, and must gain more than 100. The highlight at alpha 0.5 mixes
  // to about 160 in green and blue, above the required 144, while red falls to about 32.
  const Case cases[] = {
      {"standard takes its colour", "Standard", {{"_Color", Color(1, 0, 0)}}, {},
       [](Pixel p, Pixel) { return p.r > 120 && p.g < 60 && p.b < 60; }},
      {"standard multiplies in the parts colour", "Standard", {{"_Color", Color(1, 1, 1)}, {"_PartsColor", Color(0, 0, 1)}}, {},
       [](Pixel p, Pixel) { return p.b > 120 && p.r < 60 && p.g < 60; }},
      {"standard glows with its emission", "Standard", {{"_Color", Color(0, 0, 0)}, {"_EmissionColor", Color(0, 1, 0)}}, {},
       [](Pixel p, Pixel) { return p.g > 240 && p.r < 30; }},
      {"unlit shows its colour exactly", "Unlit/Color", {{"_Color", Color(0, 1, 0)}}, {},
       [](Pixel p, Pixel) { return p.r == 0 && p.g == 255 && p.b == 0; }},
      {"dissolve at 1 is whole", "Kestrix/DissolveEdge", {{"_Color", Color(1, 1, 0)}}, {{"_Progress", 1.f}},
       [](Pixel p, Pixel) { return p.r > 120 && p.g > 120 && p.b < 60; }},
      {"dissolve at 0 is gone", "Kestrix/DissolveEdge", {{"_Color", Color(1, 1, 0)}}, {{"_Progress", 0.f}},
       [](Pixel p, Pixel bg) { return p.r == bg.r && p.g == bg.g && p.b == bg.b; }},
      {"highlight lays its colour over what is behind", "Kestrix/Highlight", {{"_Color", Color(0, 1, 1, 0.5f)}, {"_RimColor", Color(0, 0, 0, 0)}}, {},
       [](Pixel p, Pixel bg) { return p.g > bg.g + 80 && p.b > bg.b + 80 && p.r < bg.r; }},
      {"additive adds twice its tint", "Effects/Additive", {{"_TintColor", Color(0.25f, 0, 0, 1)}}, {},
       [](Pixel p, Pixel bg) { return p.r > bg.r + 100 && p.g == bg.g && p.b == bg.b; }},
      {"tinted blends twice its tint by its alpha", "Effects/Tinted", {{"_TintColor", Color(0, 0.5f, 0, 0.25f)}}, {},
       [](Pixel p, Pixel bg) { return p.g > bg.g + 60 && p.r < bg.r; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Destroys the last case's world before the next one is built; assignment alone would
    // construct the new world while the old one still lived. SetUp does not run again for the new
    // world, so each case makes its own camera and sun.
    world.reset();
    world = std::make_unique<World>();
    MakeCamera();
    MakeSun({0, 0, 0});  // shining straight at the cube's face
    auto m = Mat(c.shader);
    for (auto& [n, v] : c.colors) m->SetColor(n, v);
    for (auto& [n, v] : c.floats) m->SetFloat(n, v);
    MakeMesh("Cube", {0, 0, 5}, {2, 2, 2}, m);
    Frame f = Draw(true, false);
    Pixel bg = f.at(5, 5);
    // 0.25 x 255 is 63.75, which rounds to 64. This also shows that the corner lies outside the
    // cube and is a fair background sample for the check.
    EXPECT_EQ(bg.r, 64) << "the camera's background";
    Pixel p = Centre(f);
    EXPECT_TRUE(c.check(p, bg)) << "pixel " << p.r << "," << p.g << "," << p.b;
  }
}

TEST_F(SceneRenderTest, DissolveEatsThePartAsProgressFalls) {
  MakeCamera();
  MakeSun({0, 0, 0});
  auto m = Mat("Kestrix/DissolveEdge");
  m->SetColor("_Color", Color(1, 1, 1));
  m->SetColor("_EdgeColor", Color(1, 0.5f, 0));
  MakeMesh("Cube", {0, 0, 5}, {3, 3, 3}, m);
  // Starts at the whole frame's 230400 pixels, a bound the first step is sure to be under; after
  // that each step must show strictly fewer pixels than the one before.
  int previous = kWidth * kHeight;
  for (float progress : {1.f, 0.7f, 0.4f, 0.1f}) {
    m->SetFloat("_Progress", progress);
    Frame f = Draw(true, false);
    // The grey background sums to 3 x 64 = 192, so a threshold of 200 leaves it out, while both
    // the white body and the orange edge count as shown.
    int shown = f.CountBright(0, 0, kWidth, kHeight, 200);
    EXPECT_LT(shown, previous) << "progress " << progress;
    previous = shown;
    // Only 0.7 and 0.4 are checked for the edge: at 1 the part is whole, and at 0.1 it is merely
    // required to have shrunk further.
    if (progress < 1.f && progress > 0.2f) {
      // Counts pixels close to the edge colour, about (255, 128, 0). The white body fails the
      // limit on blue and the grey background fails the one on red, so neither is mistaken for the
      // edge.
      int edge = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          if (Pixel p = f.at(x, y); p.r > 200 && p.g > 60 && p.g < 180 && p.b < 40) ++edge;
      EXPECT_GT(edge, 50) << "the edge glows at " << progress;
    }
  }
}

TEST_F(SceneRenderTest, SkinnedMeshFollowsItsBones) {
  Camera* cam = MakeCamera();
  MakeSun({0, 0, 0});
  std::vector<std::string> errors;
  // The mesh is two cubes a metre to either side of the rig's middle, each tied to a single bone
  // by number, so a cube that moves tells which bone moved it.
  auto mesh = Mesh::FromJson("Test/rig", nlohmann::json::parse(R"({"kind":"mesh","primitives":[
      {"shape":"Cube","position":[-1,0,0],"scale":[1,1,1],"bone":0},
      {"shape":"Cube","position":[1,0,0],"scale":[1,1,1],"bone":1}]})"),
                             errors);
  ASSERT_NE(mesh, nullptr);
  SceneObject* rig = world->CreateObject("Rig");
  rig->transform().setPosition({0, 0, 8});
  SceneObject* left = world->CreateObject("Left", &rig->transform());
  SceneObject* right = world->CreateObject("Right", &rig->transform());
  auto* skin = world->CreateObject("Skin", &rig->transform())->AddComponent<SkinnedMeshRenderer>();
  skin->sharedMesh = mesh;
  // The order matters: a primitive's bone number is an index into this list, so 0 is Left and 1 is
  // Right. Swapped, the later move would lift the cube at x = -1 instead.
  skin->bones = {left, right};
  auto m = Mat("Unlit/Color");
  m->SetColor("_Color", Color(1, 1, 1));
  skin->setSharedMaterial(m);
  // Called while both bones still stand at the rig's origin, so the later move counts from that
  // pose: raising the right bone by 2 takes its cube from (1, 0, 8) to (1, 2, 8).
  skin->RebindPose();
  auto screen = [&](Vector3 w) {
    Vector3 s = cam->WorldToScreenPoint(w);
    return std::pair<int, int>{static_cast<int>(s.x), static_cast<int>(s.y)};
  };
  Frame before = Draw(true, false);
  auto [rx, ry] = screen({1, 0, 8});
  auto [lx, ly] = screen({-1, 0, 8});
  // 765 is 3 x 255, full white from the unlit material; the 192 expected below is the bare
  // background, 3 x 64.
  EXPECT_EQ(before.at(rx, ry).sum(), 765);
  EXPECT_EQ(before.at(lx, ly).sum(), 765);

  right->transform().setLocalPosition({0, 2, 0});  // the right bone rises two metres
  Frame after = Draw(true, false);
  auto [ux, uy] = screen({1, 2, 8});
  EXPECT_EQ(after.at(rx, ry).sum(), 192) << "the right cube left its place";
  EXPECT_EQ(after.at(ux, uy).sum(), 765) << "and stands where its bone went";
  EXPECT_EQ(after.at(lx, ly).sum(), 765) << "the left bone did not move";
}

TEST_F(SceneRenderTest, CullingDropsWhatIsOutOfViewAndBatchingKeepsDrawsFew) {
  MakeCamera();
  MakeSun();
  auto shared = Mat("Standard");
  for (int i = 0; i < 200; ++i) {
    // Lays the cubes out 20 to a row and 10 rows high: i = 0 gives (-10, -5) and i = 199 gives (9,
    // 4).
    float x = static_cast<float>(i % 20) - 10.f, y = static_cast<float>(i / 20) - 5.f;
    MakeMesh("Cube", {x, y, 20}, {0.5f, 0.5f, 0.5f}, shared);   // in view
    MakeMesh("Cube", {x, y, -20}, {0.5f, 0.5f, 0.5f}, shared);  // behind the camera
  }
  // Every renderer its own copy, painted differently: copies still share the draw.
  for (int i = 0; i < 50; ++i) {
    auto* r = MakeMesh("Sphere", {static_cast<float>(i % 10) - 5.f, static_cast<float>(i / 10) - 2.f, 15}, {0.3f, 0.3f, 0.3f}, shared);
    r->material()->SetColor("_PartsColor", Color(static_cast<float>(i) / 50.f, 1, 0));
  }
  Frame f = Draw(true, false);
  const SceneRenderStats& s = s_scene->stats();
  // 200 cubes in front plus the 50 spheres below them in the code; without culling the count would
  // be 450.
  EXPECT_EQ(s.items, 250) << "the cubes behind the camera are not drawn";
  EXPECT_LE(s.drawCalls, 3) << "one draw per mesh and shader";
  EXPECT_GT(f.CountBright(0, 0, kWidth, kHeight, 250), 1000);
}

TEST_F(SceneRenderTest, ParticlesAndTrailsAreDrawnFacingTheCamera) {
  Camera* cam = MakeCamera(Color(0, 0, 0, 1));
  auto fx = Mat("Effects/Additive");
  fx->SetColor("_TintColor", Color(0.5f, 0.5f, 0.5f, 1));
  SceneObject* burst = world->CreateObject("Burst");
  burst->transform().setPosition({-2, 0, 10});
  auto* ps = burst->AddComponent<ParticleSystem>();
  // Clears whatever the system may have emitted by itself, so that the five particles from Emit
  // are the whole count checked later.
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  // With no speed and a point shape the five stay at the emitter while the trail is being laid,
  // and their five-second life outlasts those steps.
  ps->startSpeed = 0.f;
  ps->startSize = 1.f;
  ps->startLifetime = 5.f;
  ps->shape = ParticleSystemShapeType::Point;
  ps->simulationSpace = ParticleSystemSimulationSpace::World;
  ps->material = fx;
  ps->Emit(5);
  SceneObject* shot = world->CreateObject("Shot");
  shot->transform().setPosition({1, -2, 10});
  auto* trail = shot->AddComponent<TrailRenderer>();
  trail->setSharedMaterial(fx);
  trail->startWidth = trail->endWidth = 0.5f;
  trail->time = 10.f;
  trail->minVertexDistance = 0.05f;
  // Moves the shot from y = -2 to y = 2 with a world step after each 0.2 m move, so the trail can
  // follow it. Each move is longer than the minimum vertex distance of 0.05.
  for (int i = 0; i <= 20; ++i) {
    shot->transform().setPosition({1, -2.f + 0.2f * static_cast<float>(i), 10});
    Step();
  }
  Frame f = Draw(true, false);
  Vector3 p = cam->WorldToScreenPoint({-2, 0, 10});
  EXPECT_GT(f.at(static_cast<int>(p.x), static_cast<int>(p.y)).sum(), 300) << "the particles";
  EXPECT_EQ(s_scene->stats().particles, 5);
  for (float y : {-1.8f, 0.f, 1.8f}) {
    Vector3 t = cam->WorldToScreenPoint({1, y, 10});
    EXPECT_GT(f.at(static_cast<int>(t.x), static_cast<int>(t.y)).sum(), 300) << "the trail at y " << y;
  }
  // The shot stopped at y = 2, so this point is 0.6 m past the trail's end, more than its half
  // width of 0.25, and must show the black background exactly.
  Vector3 off = cam->WorldToScreenPoint({1, 2.6f, 10});
  EXPECT_EQ(f.at(static_cast<int>(off.x), static_cast<int>(off.y)).sum(), 0) << "the trail ends at the shot";
}

TEST_F(SceneRenderTest, AHitsMarkDarkensTheWallWhereItLandedFadesAndNeverOutgrowsItsRoom) {
  MakeCamera(Color(0, 0, 0, 1));
  auto white = Mat("Unlit/Color");
  white->SetColor("_Color", Color(0.8f, 0.8f, 0.8f, 1));
  MakeMesh("Cube", {0, 0, 10}, {8, 8, 1}, white);
  RenderSystem* render = world->GetSystem<RenderSystem>();
  // On the wall's face towards the camera, facing it.
  render->AddDecal({-1.5f, 0, 9.5f}, {0, 0, -1}, 2.f, Color(0, 0, 0, 0.9f), Color(0, 0, 0, 0), 0.5f);
  Step();
  Frame f = Draw(true, false);
  Camera* cam = Camera::main();
  Vector3 mark = cam->WorldToScreenPoint({-1.5f, 0, 9.5f});
  Vector3 clear = cam->WorldToScreenPoint({1.5f, 0, 9.5f});
  // The bare wall, 3 m to the right of the mark and clear of its size of 2, serves as the
  // reference. Unlit 0.8 grey sums to about 612, and black laid on at 0.9 leaves roughly a tenth
  // of it.
  const int wall = f.at(static_cast<int>(clear.x), static_cast<int>(clear.y)).sum();
  EXPECT_GT(wall, 450);
  EXPECT_LT(f.at(static_cast<int>(mark.x), static_cast<int>(mark.y)).sum(), wall / 2) << "the mark";
  EXPECT_EQ(s_scene->stats().decals, 1);

  Step(40);  // past its half-second life
  Frame later = Draw(true, false);
  EXPECT_EQ(render->decalCount(), 0);
  EXPECT_NEAR(later.at(static_cast<int>(mark.x), static_cast<int>(mark.y)).sum(), wall, 6) << "gone";

  // A long fight keeps only the newest marks; a world without effects keeps none.
  for (int i = 0; i < RenderSystem::kDecalCapacity + 5; ++i)
    render->AddDecal({0, 0, 9.5f}, {0, 0, -1}, 0.3f, Color(0, 0, 0, 1), Color(0, 0, 0, 0), 5.f);
  // Five more marks were added than there is room for, so the count stops at the capacity instead
  // of growing.
  EXPECT_EQ(render->decalCount(), RenderSystem::kDecalCapacity);
  Step(60);
  render->AddDecal({0, 0, 9.5f}, {0, 0, -1}, 0.3f, Color(0, 0, 0, 1), Color(0, 0, 0, 0), 0.5f);
  // Hides the fixture's member of the same name, so these Collect calls leave the frame that Draw
  // uses alone.
  RenderFrame frame;
  render->Collect(frame);
  EXPECT_EQ(frame.decals.size(), static_cast<size_t>(RenderSystem::kDecalCapacity)) << "all live, the newest last";
  // No step has run since the last mark was added, so an age of zero at the back shows that the
  // list runs from oldest to newest.
  EXPECT_FLOAT_EQ(frame.decals.back().age, 0.f);
  render->setSimulateEffects(false);
  // Forty steps outlast half a second, so 400 outlast the marks' five seconds. Had they aged here,
  // none would be left to collect.
  Step(400);
  render->AddDecal({0, 0, 9.5f}, {0, 0, -1}, 0.3f, Color(0, 0, 0, 1), Color(0, 0, 0, 0), 5.f);
  render->setSimulateEffects(true);
  render->Collect(frame);
  EXPECT_EQ(frame.decals.size(), static_cast<size_t>(RenderSystem::kDecalCapacity))
      << "nothing added, and marks keep their age while effects are not simulated";
  EXPECT_FLOAT_EQ(frame.decals.back().age, 0.f);
}

TEST_F(SceneRenderTest, ADirectionalLightsShadowFallsBehindTheCaster) {
  // The run without shadows is the control: it shows that the two ground points are lit alike, so
  // the darkness in the other run comes from the shadow.
  for (LightShadows mode : {LightShadows::Soft, LightShadows::None}) {
    world.reset();
    world = std::make_unique<World>();
    Camera* cam = MakeCamera();
    // From here the sight line to the ground at (0, 0, 4) is down to the slab's height of 2 at
    // about z = 0.7, well before the slab's near edge at 3.25, so the slab does not hide its own
    // shadow.
    cam->transform().setPosition({0, 6, -6});
    cam->transform().setEulerAngles({35, 0, 0});
    MakeSun({90, 0, 0}, mode);  // straight down
    auto ground = Mat("Standard");
    // Without gloss there is no highlight that changes with the viewing angle, which would make
    // two equally lit ground points differ.
    ground->SetFloat("_Glossiness", 0.f);
    MakeMesh("Plane", {0, 0, 4}, {2, 1, 2}, ground);
    MakeMesh("Cube", {0, 2, 4}, {1.5f, 0.2f, 1.5f}, Mat("Standard"));  // a slab above the ground
    Frame f = Draw(true, false);
    // The ground under the slab's middle, which the camera sees past the slab's near edge, and a point beside it.
    Vector3 side = cam->WorldToScreenPoint({0, 0, 4});
    Vector3 far = cam->WorldToScreenPoint({3, 0, 4});
    Pixel lit = f.at(static_cast<int>(far.x), static_cast<int>(far.y));
    Pixel shade = f.at(static_cast<int>(side.x), static_cast<int>(side.y));
    if (mode == LightShadows::None) {
      EXPECT_NEAR(shade.sum(), lit.sum(), 12) << "without shadows the ground is even";
    } else {
      EXPECT_LT(shade.sum(), lit.sum() / 2) << "the ground under the slab is in its shadow";
    }
  }
}

TEST_F(SceneRenderTest, TheFillLightShowsTheSideTheKeyLightMisses) {
  // These settings are global and outlive the test's world, so they are saved here and restored
  // once the four measurements are taken.
  const Color ambient = RenderSettings::ambientLight, fill = RenderSettings::fillLight;
  RenderSettings::ambientLight = Color::black();  // only the two lights
  MakeCamera(Color(0, 0, 0, 1));
  Light* sun = MakeSun({0, 180, 0});  // from behind the cube: its face to the camera is in the dark
  auto m = Mat("Standard");
  // A dark grey leaves headroom below 255; on a face clipped at full brightness an added fill
  // would not show.
  m->SetColor("_Color", Color(0.4f, 0.4f, 0.4f));
  m->SetFloat("_Glossiness", 0.f);
  MakeMesh("Cube", {0, 0, 5}, {2, 2, 2}, m);
  RenderSettings::fillLight = Color::black();
  const int unlit = Centre(Draw(true, false)).sum();
  RenderSettings::fillLight = fill;
  const int filled = Centre(Draw(true, false)).sum();
  // The fill must not reach the face the key light shines on: shadows cast there stay as deep.
  sun->transform().setEulerAngles({0, 0, 0});
  const int keyOnly = Centre(Draw(true, false)).sum();
  RenderSettings::fillLight = Color::black();
  const int keyNoFill = Centre(Draw(true, false)).sum();
  RenderSettings::ambientLight = ambient;
  RenderSettings::fillLight = fill;
  EXPECT_LE(unlit, 3) << "without fill and ambient the far side is black";
  EXPECT_GT(filled, 40) << "the fill lifts it well above black";
  EXPECT_EQ(keyOnly, keyNoFill) << "a face turned to the key gets no fill";
}

TEST_F(SceneRenderTest, StretchedParticlesRunAlongTheirFlight) {
  Camera* cam = MakeCamera(Color(0, 0, 0, 1));
  auto fx = Mat("Effects/Additive");
  fx->SetColor("_TintColor", Color(0.5f, 0.5f, 0.5f, 1));
  SceneObject* o = world->CreateObject("Sparks");
  o->transform().setPosition({0, 0, 10});
  o->transform().setEulerAngles({0, 90, 0});  // a box emitter flies along its +z: the world's +x
  auto* ps = o->AddComponent<ParticleSystem>();
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  ps->shape = ParticleSystemShapeType::Box;
  // An empty box makes the particle start exactly at the emitter, so the probe points can be given
  // as fixed distances from it.
  ps->shapeBoxSize = Vector3::zero();
  ps->startSpeed = 10.f;
  ps->startSize = 0.4f;
  ps->startLifetime = 5.f;
  ps->simulationSpace = ParticleSystemSimulationSpace::World;
  ps->material = fx;
  // Draws a new frame on each call, so a change to the particle system made between two calls is
  // seen. No step runs after Emit, so the particle stays at (0, 0, 10).
  auto brightAt = [&](Vector3 p) {
    Frame f = Draw(true, false);
    Vector3 s = cam->WorldToScreenPoint(p);
    return f.at(static_cast<int>(s.x), static_cast<int>(s.y)).sum();
  };
  ps->Emit(1);
  // At size 0.4 the square reaches 0.2 m from its centre, far short of x = 1.
  EXPECT_EQ(brightAt({1.f, 0, 10}), 0) << "a plain particle is a square of its size";
  ps->velocityStretch = 0.2f;  // 0.4 m + 10 m/s x 0.2 s = 2.4 m long
  EXPECT_GT(brightAt({0.9f, 0, 10}), 100) << "stretched along its flight";
  EXPECT_EQ(brightAt({0, 0.5f, 10}), 0) << "and as thin as its size across it";
}

TEST_F(SceneRenderTest, CameraWithATargetTextureDrawsIntoIt) {
  MakeCamera();
  SceneObject* mm = world->CreateObject("Minimap Camera");
  mm->transform().setPosition({0, 0, -5});
  auto* minimap = mm->AddComponent<Camera>();
  minimap->targetTexture = "MinimapTexture";
  minimap->targetTextureWidth = 64;
  minimap->targetTextureHeight = 32;
  minimap->clearFlags = CameraClearFlags::SolidColor;
  minimap->backgroundColor = Color(0, 0, 1, 1);
  Draw(true, false);
  ASSERT_TRUE(s_textures->Has("MinimapTexture"));
  const GlTexture& t = s_textures->Get("MinimapTexture");
  EXPECT_EQ(t.width, 64);
  EXPECT_EQ(t.height, 32);
  // Four bytes for each texel of the 64 x 32 target; glGetTexImage writes the whole level, so the
  // buffer has to follow the camera's target size.
  std::vector<unsigned char> px(64 * 32 * 4);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[2], 255) << "the mini-map camera's background";
  // Counts the main camera as well as the one that draws into the texture.
  EXPECT_EQ(s_scene->stats().cameras, 2);
}

TEST_F(SceneRenderTest, RawImageShowsACameraTargetUpright) {
  MakeCamera(Color(0, 0, 0, 1))->cullingMask = 0;  // the main view draws nothing of the scene
  SceneObject* mm = world->CreateObject("Minimap Camera");
  auto* minimap = mm->AddComponent<Camera>();
  minimap->targetTexture = "MinimapTexture";
  minimap->targetTextureWidth = 64;
  minimap->targetTextureHeight = 64;
  minimap->clearFlags = CameraClearFlags::SolidColor;
  minimap->backgroundColor = Color(0, 0, 1, 1);
  auto red = Mat("Unlit/Color");
  red->SetColor("_Color", Color(1, 0, 0));
  // Four metres high and centred at y = 2, the cube has its lower edge at y = 0, on the camera's
  // axis, so red ends halfway up the view.
  MakeMesh("Cube", {0, 2, 8}, {20, 4, 1}, red);  // fills the upper half of the mini-map's view

  SceneObject* canvas = world->CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  SceneObject* box = world->CreateObject("Minimap", &canvas->transform());
  auto* rt = box->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0, 0};
  rt->pivot = {0, 0};
  rt->anchoredPosition = {10, 10};
  rt->sizeDelta = {100, 100};
  rt->Relayout();
  box->AddComponent<RawImage>()->texture = "MinimapTexture";
  Canvas::ForceUpdateCanvases();

  Draw(true, true);  // the target is drawn the first time; the image shows it from then on
  Frame f = Draw(true, true);
  // The image spans 10 to 110 in both directions, so its middle is at 60: y = 95 lies in the upper
  // half and y = 25 in the lower. A target shown upside down would swap the two colours.
  Pixel top = f.at(60, 95), bottom = f.at(60, 25);
  EXPECT_GT(top.r, 200);
  EXPECT_LT(top.b, 50) << "the upper half of the image is the upper half of the camera's view";
  EXPECT_GT(bottom.b, 200);
  EXPECT_LT(bottom.r, 50);
}

TEST_F(SceneRenderTest, MirroredObjectsKeepTheirOutsideFaces) {
  MakeCamera();
  MakeSun({0, 0, 0});
  auto m = Mat("Unlit/Color");
  m->SetColor("_Color", Color(1, 1, 1));
  // A negative scale on one axis mirrors the cube and reverses the winding of its triangles, so
  // culling by winding has to swap sides for it.
  MakeMesh("Cube", {0, 0, 5}, {-2, 2, 2}, m);
  Frame f = Draw(true, false);
  EXPECT_EQ(Centre(f).sum(), 765) << "a negative scale does not turn the cube inside out";
}


TEST_F(SceneRenderTest, ResizedWindowSetsTheScreenAndTheCamerasFollow) {
  SDL_SetWindowSize(s_window->handle(), 320, 200);
  // Passes the window's new size on to Screen, from which the camera made below takes its aspect
  // and pixel width.
  s_window->UpdateSize();
  EXPECT_EQ(engine::Screen::width(), 320);
  EXPECT_EQ(engine::Screen::height(), 200);
  Camera* cam = MakeCamera();
  EXPECT_FLOAT_EQ(cam->aspect(), 320.f / 200.f);
  EXPECT_EQ(cam->pixelWidth(), 320);
  // The window is shared by the suite and SetUp sets only the Screen resolution, so the real
  // window has to be returned to its size here for the tests that follow.
  SDL_SetWindowSize(s_window->handle(), kWidth, kHeight);
  s_window->UpdateSize();
  EXPECT_EQ(engine::Screen::width(), kWidth);
}

}  // namespace
