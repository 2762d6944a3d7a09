/*
 * Exercises meshes, materials, cameras, frame collection, skinning, particles and trails without
 * drawing anything. Tests build small scenes in the fixture's world, step them where time matters,
 * and then query the components or let the render system collect a frame to inspect. Mesh and
 * material caches, the screen size and the resource root are shared by the whole process, so the
 * fixture or a local guard restores them. Particles are only counted and trails record nothing
 * until effect simulation is switched on, and the tests compare both modes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/camera.h"
#include "engine/layers.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/object_template.h"
#include "engine/particles.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/screen.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

using namespace engine;
using nlohmann::json;

namespace {

// Compares each axis by absolute difference, so a failure names the component that is off. Callers
// pass a wider tolerance where the values are large, such as pixel coordinates.
void ExpectVecNear(Vector3 a, Vector3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class RenderTest : public WorldTest {
 protected:
  // The base fixture must run first because the render system is looked up in the world it
  // provides. Clearing the caches and the screen makes each test load its assets anew and start
  // from the same resolution.
  void SetUp() override {
    WorldTest::SetUp();
    Screen::Reset();
    Material::ClearCache();
    Mesh::ClearCache();
    render = world->GetSystem<RenderSystem>();
    ASSERT_NE(render, nullptr);
  }
  // Takes the world down before the caches are emptied, then resets the screen, so a later test
  // inherits neither loaded assets nor a resolution.
  void TearDown() override {
    WorldTest::TearDown();
    Material::ClearCache();
    Mesh::ClearCache();
    Screen::Reset();
  }

  // Gives every object a new Material of its own, so changing one object's material cannot show up
  // on another unless a test shares one on purpose.
  SceneObject* MeshObject(const std::string& name, const std::string& mesh = "Cube", Transform* parent = nullptr) {
    SceneObject* o = world->CreateObject(name, parent);
    o->AddComponent<MeshFilter>()->SetMesh(mesh);
    o->AddComponent<MeshRenderer>()->setSharedMaterial(std::make_shared<Material>());
    return o;
  }

  // The frame dies on return, but the renderer pointers refer to components in the world. They
  // stay usable only as long as those objects live.
  std::vector<const Renderer*> Collected() {
    RenderFrame frame;
    render->Collect(frame);
    std::vector<const Renderer*> out;
    for (const auto& item : frame.meshes) out.push_back(item.renderer);
    return out;
  }

  static bool Has(const std::vector<const Renderer*>& list, const Renderer* r) {
    return std::find(list.begin(), list.end(), r) != list.end();
  }

  RenderSystem* render = nullptr;
};

// Signed volume by the divergence theorem; positive when every front faces outwards.
float SignedVolume(const Mesh& m) {
  // The sum is kept in double because many small terms of both signs are added, and is narrowed to
  // float only at the end.
  double v = 0;
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    Vector3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]], c = m.vertices[m.indices[t + 2]];
    // Each triangle forms a tetrahedron with the origin, whose signed volume is a·(b×c)/6. Parts
    // lying outside the solid cancel between near and far faces, so a closed unit cube sums to 1
    // wherever it stands.
    v += Vector3::Dot(a, Vector3::Cross(b, c)) / 6.0;
  }
  return static_cast<float>(v);
}

}  // namespace

// ---- meshes ----

TEST_F(RenderTest, PrimitivesHaveTheirSizeOutwardFrontsAndUnitNormals) {
  const float pi = Mathf::PI;
  struct Case {
    const char* name;
    Vector3 size;
    // Ideal volume of the smooth shape with radius 0.5. The capsule, for example, is a cylinder of
    // height 1 (0.785) plus a full sphere from its two caps (0.524), about 1.309 in all.
    float volume;  // 0: open surface
    Vector3 facing;  // for open surfaces
  } cases[] = {
      {"Cube", {1, 1, 1}, 1.f, {}},
      {"Box", {1, 1, 1}, 1.f, {}},
      {"Sphere", {1, 1, 1}, 4.f / 3.f * pi * 0.125f, {}},
      {"Capsule", {1, 2, 1}, pi * 0.25f * 1.f + 4.f / 3.f * pi * 0.125f, {}},
      {"Cylinder", {1, 2, 1}, pi * 0.25f * 2.f, {}},
      {"Cone", {1, 1, 1}, pi * 0.25f / 3.f, {}},
      {"Plane", {10, 0, 10}, 0.f, Vector3::up()},
      {"Quad", {1, 1, 0}, 0.f, Vector3::back()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = Mesh::Find(c.name);
    ASSERT_NE(mesh, nullptr);
    ExpectVecNear(mesh->bounds().size(), c.size, 1e-4f);
    ExpectVecNear(mesh->bounds().center(), {0, 0, 0}, 1e-4f);
    ASSERT_EQ(mesh->normals.size(), mesh->vertices.size());
    ASSERT_EQ(mesh->uv.size(), mesh->vertices.size());
    ASSERT_GT(mesh->triangleCount(), 0);
    for (Vector3 n : mesh->normals) EXPECT_NEAR(n.magnitude(), 1.f, 1e-4f);
    // This has to be an ASSERT: the loop below uses these indices to read vertices and normals, so
    // an index out of range must end the test first.
    for (uint32_t i : mesh->indices) ASSERT_LT(i, mesh->vertices.size());
    int wrongWay = 0, inward = 0;
    for (size_t t = 0; t < mesh->indices.size(); t += 3) {
      uint32_t a = mesh->indices[t], b = mesh->indices[t + 1], d = mesh->indices[t + 2];
      Vector3 face = Vector3::Cross(mesh->vertices[b] - mesh->vertices[a], mesh->vertices[d] - mesh->vertices[a]);
      // The edge cross product gives the side the winding shows as front, and the summed vertex
      // normals give the side that is lit. A degenerate triangle has a zero cross product and also
      // counts as wrong because of the <=.
      if (Vector3::Dot(face, mesh->normals[a] + mesh->normals[b] + mesh->normals[d]) <= 0.f) ++wrongWay;
      Vector3 centroid = (mesh->vertices[a] + mesh->vertices[b] + mesh->vertices[d]) / 3.f;
      // The closed shapes are convex and centred on the origin, so an outward face points the same
      // way as its centroid. An open surface has no inside and is measured against its stated
      // facing instead.
      if (c.volume > 0.f ? Vector3::Dot(face, centroid) <= 0.f : Vector3::Dot(face, c.facing) <= 0.f) ++inward;
    }
    EXPECT_EQ(wrongWay, 0) << "triangles whose front disagrees with their normals";
    EXPECT_EQ(inward, 0) << "triangles facing inwards";
    if (c.volume > 0.f) {
      // Flat facets enclose a little less than the curved ideal, so 3 percent is allowed. For the
      // sphere that is about 0.016 on 0.524.
      EXPECT_NEAR(SignedVolume(*mesh), c.volume, c.volume * 0.03f);
    }
  }
  EXPECT_EQ(Mesh::Find("Cube"), Mesh::Find("Cube")) << "primitives are shared";
}

TEST_F(RenderTest, MeshDocumentBuildsFromPrimitivesWithBoneBounds) {
  std::vector<std::string> errors;
  auto mesh = Mesh::FromJson("Test/arm", json::parse(R"({
      "kind": "mesh",
      "primitives": [
        {"shape": "Cube", "position": [0, 1, 0], "scale": [1, 2, 1], "bone": 0},
        {"shape": "Cylinder", "position": [3, 0, 0], "rotation": [0, 0, 90], "scale": [0.5, 1, 0.5], "bone": 2},
        {"shape": "Sphere", "scale": [-1, 1, 1]}
      ]})"),
                             errors);
  ASSERT_NE(mesh, nullptr) << (errors.empty() ? "" : errors[0]);
  ASSERT_EQ(mesh->boneIndices.size(), mesh->vertices.size());
  // The count is the highest bone index plus one, so bones 0 and 2 give 3. Bone 1 still gets an
  // entry, and its bounds are empty because no vertex uses it.
  ASSERT_EQ(mesh->boneCount(), 3);
  // A unit cube scaled to 2 in height and centred at y = 1 reaches from y = 0 to y = 2, which
  // shows that scale is applied before position.
  ExpectVecNear(mesh->boneBounds()[0].min, {-0.5f, 0, -0.5f});
  ExpectVecNear(mesh->boneBounds()[0].max, {0.5f, 2, 0.5f});
  EXPECT_TRUE(mesh->boneBounds()[1].empty());
  // The cylinder lies along x after its 90 degree roll: 2 long, 0.5 across.
  ExpectVecNear(mesh->boneBounds()[2].size(), {2, 0.5f, 0.5f});
  // The sphere names no bone, so its extent is kept apart from the bone bounds. Its scale of -1
  // would turn the winding inside out unless the builder reverses it. With outward fronts the
  // volumes add up to about 2 + 0.39 + 0.52 = 2.9, while an inverted sphere would leave about 1.9,
  // below the limit checked next.
  ExpectVecNear(mesh->unboundBounds().size(), {1, 1, 1});
  // The mirrored sphere keeps its fronts outside.
  EXPECT_GT(SignedVolume(*mesh), 2.f * 1.f * 1.f);

  // Without normals in the document they come from the winding. The edges (0,1,0) and (1,0,0) have
  // the cross product (0,0,-1). A bone index of -1 marks a vertex that follows no bone.
  auto tri = Mesh::FromJson("Test/tri", json::parse(R"({"kind": "mesh",
      "positions": [0,0,0, 0,1,0, 1,0,0], "uvs": [0,0, 0,1, 1,0], "indices": [0,1,2], "bones": [0,0,-1]})"),
                            errors);
  ASSERT_NE(tri, nullptr);
  // Normals computed from the clockwise winding: this triangle faces -z.
  ExpectVecNear(tri->normals[0], {0, 0, -1});
  EXPECT_EQ(tri->boneIndices[2], -1);
}

// Each document breaks one rule, and its fault is a piece of the message expected for it. The
// index case, for example, names vertex 3 although three positions allow only 0 to 2.
TEST_F(RenderTest, BadMeshDocumentsAreRefusedWithTheirFault) {
  struct Case {
    const char* doc;
    const char* fault;
  } cases[] = {
      {R"({"kind":"mesh","positions":[0,0,0,1,1],"indices":[]})", "3 numbers per vertex"},
      {R"({"kind":"mesh","positions":[0,0,0,0,1,0,1,0,0],"indices":[0,1,3]})", "is not a vertex"},
      {R"({"kind":"mesh","positions":[0,0,0,0,1,0,1,0,0],"indices":[0,1]})", "whole triangles"},
      {R"({"kind":"mesh","positions":[0,0,0,0,1,0,1,0,0],"indices":[0,1,2],"normals":[0,0,1]})", "\"normals\" has 1"},
      {R"({"kind":"mesh","positions":[0,0,0,0,1,0,1,0,0],"indices":[0,1,2],"bones":[0,1]})", "one bone index per vertex"},
      {R"({"kind":"mesh","positions":[0,0,0,0,1,0,1,0,0],"indices":[0,1,2],"uvs":[0,"a"]})", "numbers only"},
      {R"({"kind":"mesh","primitives":[{"shape":"Torus"}]})", "must name a primitive"},
      {R"({"kind":"mesh","primitives":[{"shape":"Cube","size":2}]})", "unknown key \"size\""},
      {R"({"kind":"mesh","primitives":[{"shape":"Cube","bone":-2}]})", "\"bone\" must be"},
      {R"({"kind":"mesh","vertices":[]})", "unknown key \"vertices\""},
      {R"({"kind":"mesh"})", "needs \"positions\" or \"primitives\""},
  };
  for (const auto& c : cases) {
    // A new list per case keeps a message from an earlier document from satisfying this one.
    std::vector<std::string> errors;
    EXPECT_EQ(Mesh::FromJson("Test/bad", json::parse(c.doc), errors), nullptr) << c.doc;
    std::string all;
    // All messages are joined before the search, so the expected fault may stand in any of them,
    // and a failure prints the whole list.
    for (const auto& e : errors) all += e + "\n";
    EXPECT_NE(all.find(c.fault), std::string::npos) << c.doc << "\n" << all;
  }
}

// ---- materials ----

TEST_F(RenderTest, MaterialCopiesPerRendererKeepColourChangesApart) {
  auto shared = Material::Load("Materials/MechPartMat");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(Material::Load("Materials/MechPartMat"), shared) << "loaded once per path";
  SceneObject* a = MeshObject("A");
  SceneObject* b = MeshObject("B");
  auto* ra = a->GetComponent<MeshRenderer>();
  auto* rb = b->GetComponent<MeshRenderer>();
  ra->setSharedMaterial(shared);
  rb->setSharedMaterial(shared);

  // The first call to material() copies the shared material and puts the copy in its place on this
  // renderer. Later calls return that same copy, so the pointer can be kept and painted.
  auto mine = ra->material();
  ASSERT_NE(mine, nullptr);
  EXPECT_NE(mine, shared);
  EXPECT_EQ(ra->material(), mine) << "the copy is made once";
  EXPECT_EQ(ra->sharedMaterial(), mine);
  EXPECT_TRUE(ra->OwnsMaterial());
  EXPECT_EQ(rb->sharedMaterial(), shared);
  mine->SetColor("_PartsColor", Color32(200, 10, 10, 255));
  EXPECT_EQ(shared->GetColor("_PartsColor"), Color::white());
  // Calling material() on b makes b's own copy at this point, taken from the untouched shared
  // material and therefore still white.
  EXPECT_EQ(rb->material()->GetColor("_PartsColor"), Color::white());

  // A highlight swap and back: the other renderer gets a's copy assigned, and its next
  // material() copies it again instead of painting a.
  auto highlight = Material::Load("Materials/SelectedPartMat");
  ASSERT_NE(highlight, nullptr);
  ra->setMaterial(highlight);
  // The highlight is shared by path, so a has to paint a copy of it. That copy must not make the
  // renderer forget that mine is also its own, which the swap back depends on.
  ra->material()->SetColor("_PartsColor", Color::green());
  EXPECT_EQ(highlight->GetColor("_PartsColor"), Color::white()) << "the shared highlight stays clean";
  ra->setMaterial(mine);
  rb->setMaterial(mine);
  EXPECT_EQ(ra->material(), mine) << "a still owns its first copy";
  // Here b holds a material that belongs to a, so material() has to copy it before painting. If b
  // painted it directly, a's colour of 200, 10, 10 would turn blue as well.
  rb->material()->SetColor("_PartsColor", Color::blue());
  EXPECT_EQ(mine->GetColor("_PartsColor"), static_cast<Color>(Color32(200, 10, 10, 255)));
  EXPECT_FALSE(rb->OwnsMaterial() && rb->sharedMaterial() == mine);
}

TEST_F(RenderTest, MaterialPropertiesFollowTheShaderAcrossAShaderSwitch) {
  const Shader* standard = Shader::Find("Standard");
  const Shader* dissolve = Shader::Find("Kestrix/DissolveEdge");
  ASSERT_NE(standard, nullptr);
  ASSERT_NE(dissolve, nullptr);
  EXPECT_EQ(Shader::Find("Kestrix/Unknown"), nullptr);
  for (const char* name : {"Effects/Additive", "Effects/Tinted", "UI/Default", "Kestrix/Highlight", "Unlit/Color"})
    EXPECT_NE(Shader::Find(name), nullptr) << name;

  Material m(standard);
  EXPECT_TRUE(m.HasProperty("_PartsColor"));
  EXPECT_FALSE(m.HasProperty("_Progress"));
  EXPECT_EQ(m.GetColor("_PartsColor"), Color::white()) << "shader default";
  // Reading a property that the shader does not have gives black rather than failing.
  EXPECT_EQ(m.GetColor("_Nothing"), Color::black());
  m.setMainTexture("Textures/panel");
  m.SetColor("_PartsColor", Color::red());
  // Remembered so that the shader switch can be seen to raise the counter. Only growth is checked,
  // so a switch may raise it by more than one.
  uint64_t v = m.version();
  // Values set earlier are kept by name across the switch, while a property that only the new
  // shader has starts at that shader's default, here 1 for _Progress.
  m.setShader(dissolve);
  EXPECT_GT(m.version(), v);
  EXPECT_EQ(m.shader(), dissolve);
  EXPECT_TRUE(m.HasProperty("_Progress"));
  EXPECT_FLOAT_EQ(m.GetFloat("_Progress"), 1.f);
  EXPECT_EQ(m.mainTexture(), "Textures/panel");
  EXPECT_EQ(m.GetColor("_PartsColor"), Color::red());
  m.SetFloat("_Progress", 0.25f);
  EXPECT_FLOAT_EQ(m.GetFloat("_Progress"), 0.25f);
  // A null shader is ignored and the material keeps the one it has.
  m.setShader(nullptr);
  EXPECT_EQ(m.shader(), dissolve);
  EXPECT_EQ(Shader::Find("Effects/Additive")->blend(), BlendMode::Additive);
  EXPECT_EQ(Material(Shader::Find("Effects/Tinted")).GetColor("_TintColor"), Color(0.5f, 0.5f, 0.5f, 0.5f));
}

// Covers misspelt names, values of the wrong type and colours of the wrong length: both two and
// five numbers are refused. A rejected document gives a null material plus at least one message
// that names the fault.
TEST_F(RenderTest, BadMaterialDocumentsAreRefusedWithTheirFault) {
  struct Case {
    const char* doc;
    const char* fault;
  } cases[] = {
      {R"({"kind":"material","shader":"Legacy/Diffuse"})", "unknown shader \"Legacy/Diffuse\""},
      {R"({"kind":"material"})", "\"shader\" must name a shader"},
      {R"({"kind":"material","shader":"Standard","floats":{"_PartsColor":1}})", "is a colour property"},
      {R"({"kind":"material","shader":"Standard","colors":{"_PartColor":[1,1,1,1]}})", "no property \"_PartColor\""},
      {R"({"kind":"material","shader":"Standard","colors":{"_PartsColor":[1,1]}})", "colors._PartsColor"},
      {R"({"kind":"material","shader":"Standard","colors":{"_PartsColor":[1,1,1,1,1]}})", "colors._PartsColor"},
      {R"({"kind":"material","shader":"Standard","floats":{"_Metallic":"high"}})", "expected a number"},
      {R"({"kind":"material","shader":"Standard","textures":{"_MainTex":3}})", "expected a texture name"},
      {R"({"kind":"material","shader":"Standard","colours":{}})", "unknown key \"colours\""},
      {R"({"kind":"material","shader":"Standard","colors":[1,1,1]})", "must be an object"},
      {R"({"kind":"material","shader":"Standard","renderQueue":-5})", "renderQueue"},
  };
  for (const auto& c : cases) {
    // Starts empty for every document, so the message found below can only come from this one.
    std::vector<std::string> errors;
    EXPECT_EQ(Material::FromJson("Test/bad", json::parse(c.doc), errors), nullptr) << c.doc;
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    EXPECT_NE(all.find(c.fault), std::string::npos) << c.doc << "\n" << all;
  }
}

TEST_F(RenderTest, ResourceValidationChecksMaterialAndMeshFilesAndTheTemplatesNamingThem) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Materials");
  std::filesystem::create_directories(dir.path() / "Prefabs");
  // The stream is a temporary and closes at the end of the statement, so the file is complete on
  // disk before it is validated.
  auto write = [&](const std::string& name, const char* text) { std::ofstream(dir / name) << text; };
  write("Materials/Good.json", R"({"kind":"material","shader":"Standard","colors":{"_PartsColor":"#FF8000"}})");
  write("Materials/Bad.json", R"({"kind":"material","shader":"Nope"})");
  // A mesh document in the Materials folder: its kind is read from the document, not from the
  // folder it lies in.
  write("Materials/Mesh.json", R"({"kind":"mesh","primitives":[{"shape":"Cone"}]})");
  write("Prefabs/Uses.json", R"({"kind":"template","root":{"name":"R","components":[
      {"type":"MeshFilter","mesh":"Materials/Mesh"},
      {"type":"MeshRenderer","materials":["Materials/Good","Materials/Missing"]},
      {"type":"TrailRenderer","materials":["Materials/Bad"]}]}})");
  write("Prefabs/WrongMesh.json", R"({"kind":"template","root":{"name":"R","components":[
      {"type":"MeshFilter","mesh":"Pyramid"}]}})");
  // Restores the resource root in its destructor, which also runs when an ASSERT leaves the test
  // early. It is declared after dir and so destroyed before it, which means the root no longer
  // points at the folder when that is removed.
  struct RootGuard {
    std::string old = Resources::Root();
    ~RootGuard() { Resources::SetRoot(old); }
  } guard;
  Resources::SetRoot(dir.path().string());

  EXPECT_TRUE(ValidateResourceFile(dir / "Materials/Good.json").empty());
  EXPECT_TRUE(ValidateResourceFile(dir / "Materials/Mesh.json").empty());
  auto bad = ValidateResourceFile(dir / "Materials/Bad.json");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_NE(bad[0].find("unknown shader"), std::string::npos);
  // Validating a template also checks the assets it names. The refused material and the absent one
  // must both be reported, and the good one must not be.
  auto uses = ValidateResourceFile(dir / "Prefabs/Uses.json");
  std::string all;
  for (const auto& e : uses) all += e + "\n";
  EXPECT_NE(all.find("Materials/Bad"), std::string::npos) << all;
  EXPECT_NE(all.find("Materials/Missing"), std::string::npos) << all;
  EXPECT_EQ(all.find("Materials/Good\""), std::string::npos) << all;
  auto wrongMesh = ValidateResourceFile(dir / "Prefabs/WrongMesh.json");
  ASSERT_FALSE(wrongMesh.empty());
  EXPECT_NE(wrongMesh[0].find("unknown mesh \"Pyramid\""), std::string::npos) << wrongMesh[0];

  // The template's good material loads with its values.
  auto good = Material::Load("Materials/Good");
  ASSERT_NE(good, nullptr);
  // Hex FF, 80 and 00 are 255, 128 and 0, and the missing alpha is filled in as 255. Comparing as
  // Color32 avoids depending on exact float colour values.
  EXPECT_EQ(Color32::From(good->GetColor("_PartsColor")), Color32(255, 128, 0, 255));
}

// ---- cameras ----

namespace {

struct CameraCase {
  // Serves both as the trace label and as the name of the camera's object.
  const char* what;
  Vector3 position;
  Vector3 euler;
  bool ortho;
};

// Perspective and orthographic views under different rotations, including roll and looking
// straight down, so an axis swapped or negated in the projection cannot go unnoticed by symmetry.
const CameraCase kCameras[] = {
    {"at the origin", {0, 0, 0}, {0, 0, 0}, false},
    {"battle follow camera", {9.6f, 16, -6.4f}, {53.13f, -53.13f, 0}, false},
    {"rolled", {-3, 2, 8}, {10, 200, 35}, false},
    {"mini-map, straight down", {0, 50, 0}, {90, 0, 0}, true},
    {"tilted orthographic", {4, 10, -4}, {30, 45, 0}, true},
};

}  // namespace

TEST_F(RenderTest, CameraPointAheadMapsToTheScreenCentreAndEdgesToTheFieldOfView) {
  Screen::SetResolution(1280, 720);
  Camera* cam = world->CreateObject("Cam")->AddComponent<Camera>();
  cam->fieldOfView = 60.f;
  // The z of a projected point is its distance in front of the camera, so 10 comes back unchanged
  // beside the pixel position.
  ExpectVecNear(cam->WorldToScreenPoint({0, 0, 10}), {640, 360, 10});
  ExpectVecNear(cam->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10});
  // The field of view is the full vertical angle, so half of 60 degrees gives the slope of the top
  // edge. At a depth of 10 that edge lies 10 × 0.577 = 5.77 above the axis, and the side edge 1.78
  // times as far out, about 10.26.
  const float t = std::tan(30.f * Mathf::Deg2Rad), aspect = 1280.f / 720.f;
  EXPECT_NEAR(cam->aspect(), aspect, 1e-6f);
  ExpectVecNear(cam->WorldToViewportPoint({0, 10 * t, 10}), {0.5f, 1.f, 10});
  ExpectVecNear(cam->WorldToViewportPoint({-10 * t * aspect, 0, 10}), {0.f, 0.5f, 10});

  // Left, right, above, below and behind.
  Vector3 left = cam->WorldToViewportPoint({-3, 0, 10}), right = cam->WorldToViewportPoint({3, 0, 10});
  Vector3 up = cam->WorldToViewportPoint({0, 3, 10}), behind = cam->WorldToViewportPoint({1, 0, -10});
  EXPECT_LT(left.x, 0.5f);
  EXPECT_GT(right.x, 0.5f);
  EXPECT_GT(up.y, 0.5f);
  EXPECT_LT(behind.z, 0.f);
  // At zero depth the perspective divide would be a division by zero. Only a finite result is
  // required here, not a particular one.
  EXPECT_TRUE(std::isfinite(cam->WorldToViewportPoint({1, 1, 0}).x)) << "on the camera's plane stays finite";
  Vector3 wide = cam->WorldToViewportPoint({50, 0, 10});
  EXPECT_GT(wide.x, 1.f) << "outside the view to the right";

  // A turned camera looks at its target.
  cam->transform().setPosition({9.6f, 16, -6.4f});
  cam->transform().LookAt({0, 0, 0});
  // The target lies on the view axis, so it lands on the centre pixel and its depth is the full
  // distance to the camera, the square root of 389.12 or about 19.73.
  ExpectVecNear(cam->WorldToScreenPoint({0, 0, 0}), {640, 360, Vector3(9.6f, 16, -6.4f).magnitude()});

  // The screen's size comes from Screen.
  Screen::SetResolution(800, 600);
  // Nothing on the camera was touched, yet the centre moves from x = 640 to 400, so the resolution
  // has to be read again at each projection.
  EXPECT_NEAR(cam->WorldToScreenPoint({0, 0, 0}).x, 400.f, 1e-3f);
  EXPECT_NEAR(cam->aspect(), 800.f / 600.f, 1e-6f);
}

// A camera keeps its matrices between projections: every change that moves or reshapes its view
// must still be seen, as a camera made afresh with the same settings sees it.
TEST_F(RenderTest, CameraProjectionsFollowEveryChangeAfterTheFirst) {
  Screen::SetResolution(1280, 720);
  SceneObject* rig = world->CreateObject("Rig");
  Camera* cam = world->CreateObject("Cam", &rig->transform())->AddComponent<Camera>();
  // Off the view axis on purpose: a point on the axis would stay at the centre when only the field
  // of view changes, and a stale matrix would go unseen.
  const Vector3 p{3.f, 1.f, 12.f};
  // Builds a second camera that has never projected anything and gives it the world pose and lens
  // settings of the first. It has no parent, so it does not depend on the rig. Any difference
  // between the two results means that the first camera used an outdated matrix.
  auto expectAsFresh = [&](const char* what) {
    SCOPED_TRACE(what);
    Camera* fresh = world->CreateObject("Fresh")->AddComponent<Camera>();
    fresh->transform().setPosition(cam->transform().position());
    fresh->transform().setRotation(cam->transform().rotation());
    fresh->fieldOfView = cam->fieldOfView;
    fresh->orthographic = cam->orthographic;
    fresh->orthographicSize = cam->orthographicSize;
    fresh->nearClipPlane = cam->nearClipPlane;
    fresh->farClipPlane = cam->farClipPlane;
    ExpectVecNear(cam->WorldToScreenPoint(p), fresh->WorldToScreenPoint(p));
    Destroy(fresh->gameObject());
  };
  // This first projection lets the camera store its matrices. Without it the changes below would
  // have nothing stale to expose.
  expectAsFresh("at first");
  // Only the parent moves and the camera's own local pose is untouched, so watching the local
  // values alone would miss this change.
  rig->transform().setPosition({0.f, 5.f, -4.f});
  expectAsFresh("its parent moved");
  rig->transform().setRotation(Quaternion::Euler({10.f, 30.f, 0.f}));
  expectAsFresh("its parent turned");
  cam->fieldOfView = 35.f;
  expectAsFresh("a narrower view");
  cam->nearClipPlane = 1.f;
  cam->farClipPlane = 50.f;
  expectAsFresh("other clip planes");
  cam->orthographic = true;
  cam->orthographicSize = 8.f;
  expectAsFresh("orthographic");
  Screen::SetResolution(640, 640);
  expectAsFresh("a square screen");
}

TEST_F(RenderTest, CameraScreenAndWorldRoundTripAndRaysPassThroughThePoint) {
  Screen::SetResolution(1280, 720);
  const Vector3 screenPoints[] = {{640, 360, 5}, {0, 0, 1}, {1280, 720, 30}, {100, 650, 12.5f}, {1100, 40, 80}};
  for (const auto& c : kCameras) {
    SCOPED_TRACE(c.what);
    SceneObject* o = world->CreateObject(c.what);
    o->transform().setPosition(c.position);
    o->transform().setEulerAngles(c.euler);
    Camera* cam = o->AddComponent<Camera>();
    cam->orthographic = c.ortho;
    cam->orthographicSize = 8.f;
    for (Vector3 s : screenPoints) {
      Vector3 w = cam->ScreenToWorldPoint(s);
      // Pixel values run up to 1280, where float rounding over the way there and back is larger,
      // so 0.02 of a pixel is allowed instead of the usual 0.001.
      ExpectVecNear(cam->WorldToScreenPoint(w), s, 2e-2f);
      // z is the distance in front along the camera's forward.
      EXPECT_NEAR(Vector3::Dot(w - c.position, o->transform().forward()), s.z, 1e-3f);
      Ray ray = cam->ScreenPointToRay(s);
      Vector3 toPoint = w - ray.origin;
      // Distance of the point along the ray, measured from wherever the ray begins. Walking that
      // far must land on w, which holds only if the ray really passes through it. This makes no
      // assumption about the ray's origin, which may differ between perspective and orthographic
      // views.
      float along = Vector3::Dot(toPoint, ray.direction);
      EXPECT_GT(along, -1e-3f);
      ExpectVecNear(ray.GetPoint(along), w, 2e-3f);
      ExpectVecNear(cam->ScreenToViewportPoint(s), cam->WorldToViewportPoint(w), 1e-3f);
    }
    // The matrices the desktop uses agree with the projection functions.
    Matrix4x4 vp = cam->viewProjectionMatrix();
    for (Vector3 s : screenPoints) {
      Vector3 w = cam->ScreenToWorldPoint(s);
      // Clip coordinates run from -1 to 1 and viewport coordinates from 0 to 1, hence (x + 1) ×
      // 0.5 below: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1. Depth must also stay within -1 to
      // 1, for which the sample depths of 1 to 80 have to lie between the clip planes.
      Vector3 ndc = vp.MultiplyPoint(w);
      Vector3 view = cam->WorldToViewportPoint(w);
      EXPECT_NEAR((ndc.x + 1.f) * 0.5f, view.x, 1e-4f);
      EXPECT_NEAR((ndc.y + 1.f) * 0.5f, view.y, 1e-4f);
      EXPECT_GE(ndc.z, -1.f - 1e-4f);
      EXPECT_LE(ndc.z, 1.f + 1e-4f);
    }
    ExpectVecNear(cam->ScreenPointToRay(Vector2(640, 360)).direction, o->transform().forward(), 1e-4f);
  }
}

TEST_F(RenderTest, OrthographicMinimapCameraMapsGroundPointsLinearly) {
  Screen::SetResolution(1280, 720);
  SceneObject* o = world->CreateObject("Minimap");
  o->transform().setPosition({10, 50, 20});
  o->transform().setEulerAngles({90, 0, 0});
  Camera* cam = o->AddComponent<Camera>();
  cam->orthographic = true;
  // This is half the height of the view. With a square target the camera therefore covers 50 by 50
  // world units.
  cam->orthographicSize = 25.f;
  cam->targetTexture = "MinimapTexture";
  cam->targetTextureWidth = 256;
  cam->targetTextureHeight = 256;
  cam->cullingMask = Layers::Mask("Unit") | Layers::Mask("Minimap");
  EXPECT_FLOAT_EQ(cam->aspect(), 1.f) << "sized by its texture, not the screen";
  // Looking down: screen right is world +x and screen up is world +z.
  ExpectVecNear(cam->WorldToScreenPoint({10, 0, 20}), {128, 128, 50});
  // Ten units to the right of the centre is 10/50 of the width, so 0.5 + 0.2 = 0.7. In the next
  // check, 25 units up is half the height and reaches the edge at 1.
  ExpectVecNear(cam->WorldToViewportPoint({20, 0, 20}), {0.7f, 0.5f, 50});
  ExpectVecNear(cam->WorldToViewportPoint({10, 0, 45}), {0.5f, 1.f, 50});
  ExpectVecNear(cam->WorldToViewportPoint({10, 30, 45}), {0.5f, 1.f, 20});  // height changes depth only
  Ray a = cam->ScreenPointToRay(Vector2(0, 0)), b = cam->ScreenPointToRay(Vector2(256, 256));
  ExpectVecNear(a.direction, {0, -1, 0}, 1e-4f);
  ExpectVecNear(b.direction, {0, -1, 0}, 1e-4f);
  // Orthographic rays are parallel and differ in origin only. Opposite corners of the texture lie
  // one full view apart, 50 on x and 50 on z.
  ExpectVecNear(b.origin - a.origin, {50, 0, 50}, 1e-3f);
  EXPECT_TRUE(cam->DrawsLayer(Layers::NameToLayer("Minimap")));
  EXPECT_FALSE(cam->DrawsLayer(Layers::NameToLayer("Default")));
}

TEST_F(RenderTest, CameraRectPlacesTheViewOnPartOfTheScreen) {
  Screen::SetResolution(1280, 720);
  Camera* cam = world->CreateObject("Right half")->AddComponent<Camera>();
  // The right half begins at pixel 640 and is 640 wide, so its centre is 640 + 320 = 960 on the
  // screen. Viewport coordinates stay relative to the camera's own part and still give 0.5.
  cam->rect = Rect(0.5f, 0.f, 0.5f, 1.f);
  EXPECT_EQ(cam->pixelWidth(), 640);
  EXPECT_NEAR(cam->aspect(), 640.f / 720.f, 1e-6f);
  ExpectVecNear(cam->WorldToScreenPoint({0, 0, 10}), {960, 360, 10});
  ExpectVecNear(cam->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10});
  // The left edge is 0.8 × 1280 = 1024. The requested width of 640 would end at 1664, so 1280 -
  // 1024 = 256 pixels remain. In height, 720 - 576 leaves 144.
  cam->rect = Rect(0.8f, 0.8f, 0.5f, 0.5f);  // reaches past the screen: clipped to it
  Rect r = cam->pixelRect();
  EXPECT_NEAR(r.x, 1024.f, 1e-3f);
  EXPECT_NEAR(r.y, 576.f, 1e-3f);
  EXPECT_NEAR(r.width, 256.f, 1e-3f);
  EXPECT_NEAR(r.height, 144.f, 1e-3f);
}

TEST_F(RenderTest, MainCameraIsTheFirstEnabledOneTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  SceneObject* other = world->CreateObject("Other");
  Camera* untagged = other->AddComponent<Camera>();
  // The untagged camera gets a high depth and b a negative one, so the checks can tell that main()
  // goes by tag and order of enabling and not by depth.
  untagged->depth = 5.f;
  EXPECT_EQ(Camera::main(), nullptr) << "an untagged camera is not main";
  SceneObject* first = world->CreateObject("First");
  first->setTag("MainCamera");
  Camera* a = first->AddComponent<Camera>();
  SceneObject* second = world->CreateObject("Second");
  second->setTag("MainCamera");
  Camera* b = second->AddComponent<Camera>();
  b->depth = -1.f;
  EXPECT_EQ(Camera::main(), a);
  a->setEnabled(false);
  EXPECT_EQ(Camera::main(), b);
  a->setEnabled(true);
  EXPECT_EQ(Camera::main(), b) << "re-enabled later, so now after b";
  // Hiding the object takes its camera out just as disabling the component does, so a is main
  // again without any Step.
  second->SetActive(false);
  EXPECT_EQ(Camera::main(), a);
  world->Destroy(first);
  // The destroyed object is checked after a Step. With a gone, b hidden and the third camera
  // untagged, no main camera is left.
  Step();
  EXPECT_EQ(Camera::main(), nullptr);
  second->SetActive(true);
  EXPECT_EQ(Camera::main(), b);
  auto all = Camera::allCameras();
  ASSERT_EQ(all.size(), 2u);
  // b became active last and still comes first. This list fits an order by depth, -1 before 5,
  // unlike the choice of the main camera.
  EXPECT_EQ(all[0], b);
  EXPECT_EQ(all[1], untagged);
}

// ---- enumeration ----

TEST_F(RenderTest, CollectListsExactlyTheActiveEnabledRenderers) {
  SceneObject* shown = MeshObject("Shown");
  shown->transform().setPosition({1, 2, 3});
  SceneObject* parent = world->CreateObject("Parent");
  SceneObject* child = MeshObject("Child", "Sphere", &parent->transform());
  SceneObject* disabled = MeshObject("Disabled");
  disabled->GetComponent<MeshRenderer>()->setEnabled(false);
  // Has a renderer but no MeshFilter. It is active and enabled, so only the missing mesh can keep
  // it out of the frame.
  SceneObject* noFilter = world->CreateObject("NoFilter");
  noFilter->AddComponent<MeshRenderer>();
  SceneObject* doomed = MeshObject("Doomed");
  world->CreateObject("Sun")->AddComponent<Light>()->type = LightType::Directional;
  Light* off = world->CreateObject("Off")->AddComponent<Light>();
  off->setEnabled(false);

  auto* rShown = shown->GetComponent<MeshRenderer>();
  auto* rChild = child->GetComponent<MeshRenderer>();
  auto list = Collected();
  EXPECT_TRUE(Has(list, rShown));
  EXPECT_TRUE(Has(list, rChild));
  EXPECT_FALSE(Has(list, disabled->GetComponent<MeshRenderer>()));
  EXPECT_FALSE(Has(list, noFilter->GetComponent<MeshRenderer>())) << "nothing to draw without a mesh";

  parent->SetActive(false);
  world->Destroy(doomed);
  Step();
  list = Collected();
  EXPECT_FALSE(Has(list, rChild)) << "parent inactive";
  // One entry is left, which also confirms that the disabled renderer, the one without a mesh and
  // the destroyed object are all absent.
  EXPECT_EQ(list.size(), 1u);
  // Activation and enabling are read when the frame is collected, so both objects return at once,
  // without a Step.
  parent->SetActive(true);
  disabled->GetComponent<MeshRenderer>()->setEnabled(true);
  list = Collected();
  EXPECT_TRUE(Has(list, rChild));
  EXPECT_TRUE(Has(list, disabled->GetComponent<MeshRenderer>()));

  RenderFrame frame;
  render->Collect(frame);
  ASSERT_EQ(frame.lights.size(), 1u);
  EXPECT_EQ(frame.lights[0]->type, LightType::Directional);
  // The item is looked up by its renderer because the order of the collected meshes is not part of
  // what is promised.
  const RenderItem* item = nullptr;
  for (const auto& i : frame.meshes)
    if (i.renderer == rShown) item = &i;
  ASSERT_NE(item, nullptr);
  ExpectVecNear(item->localToWorld.GetPosition(), {1, 2, 3});
  ExpectVecNear(item->worldBounds.center(), {1, 2, 3});
  EXPECT_EQ(item->mesh, Mesh::Find("Cube").get());
  ASSERT_EQ(item->materials.size(), 1u);
  EXPECT_EQ(item->materials[0], rShown->sharedMaterial());
}

TEST_F(RenderTest, WorldMatricesPlaceMeshesWhereTheTransformsAre) {
  SceneObject* root = world->CreateObject("Root");
  root->transform().setPosition({5, 0, -2});
  root->transform().setEulerAngles({0, 90, 0});
  root->transform().setLocalScale({2, 2, 2});
  SceneObject* arm = MeshObject("Arm", "Cube", &root->transform());
  arm->transform().setLocalPosition({1, 0.5f, 0});
  arm->transform().setLocalEulerAngles({30, 0, 10});
  // Stretching one axis above a rotated child shears the child's space. A single position,
  // rotation and scale cannot describe that, so the hand's matrix is right only if the parents'
  // matrices are multiplied through.
  arm->transform().setLocalScale({1, 3, 1});
  SceneObject* hand = world->CreateObject("Hand", &arm->transform());
  hand->transform().setLocalPosition({0, -0.5f, 0.2f});
  hand->transform().setLocalEulerAngles({-20, 75, 0});
  hand->transform().setLocalScale({0.5f, 1, 2});
  for (Transform* t : {&root->transform(), &arm->transform(), &hand->transform()}) {
    Matrix4x4 m = LocalToWorldMatrix(*t);
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(0.5f, 0.5f, 0.5f), Vector3(-0.5f, 0.2f, 0.1f)})
      ExpectVecNear(m.MultiplyPoint3x4(p), t->TransformPoint(p));
    ExpectVecNear(WorldToLocalMatrix(*t).MultiplyPoint3x4(t->TransformPoint({1, 2, 3})), {1, 2, 3});
  }
  BoundingBox b = arm->GetComponent<MeshRenderer>()->bounds();
  for (Vector3 corner : {Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f), Vector3(0.5f, -0.5f, 0.5f)}) {
    Vector3 w = arm->transform().TransformPoint(corner);
    // The box is widened by 0.0001 on each side, so a corner lying exactly on its surface is not
    // rejected through float rounding.
    EXPECT_TRUE(BoundingBox(b.min - Vector3(1e-4f, 1e-4f, 1e-4f), b.max + Vector3(1e-4f, 1e-4f, 1e-4f)).Contains(w));
  }
}

TEST_F(RenderTest, CullKeepsWhatTheCameraSeesOnItsLayers) {
  Camera* cam = world->CreateObject("Cam")->AddComponent<Camera>();
  cam->farClipPlane = 100.f;
  SceneObject* ahead = MeshObject("Ahead");
  ahead->transform().setPosition({0, 0, 10});
  SceneObject* behind = MeshObject("Behind");
  behind->transform().setPosition({0, 0, -10});
  SceneObject* far = MeshObject("Far");
  far->transform().setPosition({0, 0, 150});
  SceneObject* edge = MeshObject("Edge");  // centre just outside the left edge, box reaching in
  // Half the view's width per unit of depth, from half the default 60 degree field of view. The
  // cube's centre sits 0.3 beyond that edge at depth 10, but it extends 0.5 to each side and so
  // reaches about 0.2 into view. Culling by centre alone would drop it.
  float t = std::tan(30.f * Mathf::Deg2Rad) * cam->aspect();
  edge->transform().setPosition({-10 * t - 0.3f, 0, 10});
  SceneObject* ui = MeshObject("UiLayer");
  ui->transform().setPosition({0, 0, 10});
  ui->setLayer(Layers::NameToLayer("UI"));
  cam->cullingMask = ~Layers::Mask("UI");

  RenderFrame frame;
  render->Collect(frame);
  // Cull fills in positions within frame.meshes, not pointers, so the results have meaning only
  // together with this frame.
  std::vector<uint32_t> visible;
  RenderSystem::Cull(*cam, frame, visible);
  std::vector<std::string> names;
  for (uint32_t i : visible) names.push_back(frame.meshes[i].renderer->gameObject()->name());
  // Sorted because the test fixes which objects are visible and not the order in which they are
  // reported.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Ahead", "Edge"}));
}

// ---- skinned meshes ----

namespace {

// Builds a two-bone rig whose mesh object sits beside the skeleton under the same root. In the
// mesh, bone 0 is the Body and bone 1 the Arm, matching the order of the bones list. The arm's box
// runs from y = 1 at the joint down to y = 0, where the socket sits.
SceneObject* SkinnedRig(World& world, SkinnedMeshRenderer** rendererOut) {
  SceneObject* root = world.CreateObject("Mech");
  SceneObject* body = world.CreateObject("Body", &root->transform());
  SceneObject* arm = world.CreateObject("Arm", &body->transform());
  arm->transform().setLocalPosition({1, 1, 0});
  SceneObject* socket = world.CreateObject("socket_weapon", &arm->transform());
  socket->transform().setLocalPosition({0, -1, 0});
  SceneObject* meshObj = world.CreateObject("Mesh", &root->transform());
  std::vector<std::string> errors;
  auto mesh = Mesh::FromJson("Test/rig", json::parse(R"({"kind":"mesh","primitives":[
      {"shape":"Cube","bone":0},
      {"shape":"Cube","position":[1,0.5,0],"scale":[0.5,1,0.5],"bone":1}]})"),
                             errors);
  auto* r = meshObj->AddComponent<SkinnedMeshRenderer>();
  r->sharedMesh = mesh;
  r->bones = {Ref<SceneObject>(body), Ref<SceneObject>(arm)};
  // Takes the present pose as the one the vertices were modelled in. It must come after the bones
  // are assigned and placed, because every later bone matrix measures movement from here.
  r->RebindPose();
  *rendererOut = r;
  return root;
}

}  // namespace

TEST_F(RenderTest, SkinnedVerticesFollowTheirBones) {
  SkinnedMeshRenderer* r = nullptr;
  SceneObject* root = SkinnedRig(*world, &r);
  Transform* arm = root->transform().Find("Body/Arm");
  ASSERT_NE(arm, nullptr);
  // In the bind pose every bone matrix is the renderer's own.
  std::vector<Matrix4x4> bones;
  r->AppendBoneMatrices(bones);
  ASSERT_EQ(bones.size(), 2u);
  Vector3 hand{1, 0, 0};  // an arm vertex, in renderer space
  // A bone matrix takes a vertex from renderer space straight to the world. With no bone moved
  // since binding, it must give the same point as the renderer's own transform.
  ExpectVecNear(bones[1].MultiplyPoint3x4(hand), r->transform().TransformPoint(hand));

  // Turn the arm a quarter about its own up axis and move the whole mech.
  Vector3 local = arm->InverseTransformPoint(r->transform().TransformPoint(hand));
  // The hand's place in arm space, (0, -1, 0), was noted before this turn. A vertex fixed to the
  // arm keeps that place whatever the arm or the mech does, so it predicts where the skinned
  // vertex must be.
  arm->setLocalEulerAngles({0, 90, 0});
  root->transform().setPosition({10, 0, 0});
  // AppendBoneMatrices adds to the end of the list, so without this the old pose would still be
  // read at index 1.
  bones.clear();
  r->AppendBoneMatrices(bones);
  ExpectVecNear(bones[1].MultiplyPoint3x4(hand), arm->TransformPoint(local));
  ExpectVecNear(bones[0].MultiplyPoint3x4({0, 0, 0}), {10, 0, 0});
  // The bounds follow the turned arm.
  BoundingBox b = r->bounds();
  EXPECT_TRUE(b.Contains(arm->TransformPoint(local)));
  // The body's cube spans x from 9.5 to 10.5 and the arm from 10.75 to 11.25, which puts the
  // centre near 10.4. The wide tolerance leaves room for looser bounds around the turned arm.
  EXPECT_NEAR(b.center().x, 10.5f, 0.6f);

  RenderFrame frame;
  render->Collect(frame);
  ASSERT_EQ(frame.meshes.size(), 1u);
  EXPECT_EQ(frame.meshes[0].boneCount, 2u);
  // Matrices of skinned items lie in one array of the frame. The item's offset finds its first
  // bone, and adding 1 selects the arm.
  ExpectVecNear(frame.boneMatrices[frame.meshes[0].boneOffset + 1].MultiplyPoint3x4(hand), arm->TransformPoint(local));
}

TEST_F(RenderTest, ACopyOfAnAnimatedRigKeepsTheBindPose) {
  SkinnedMeshRenderer* r = nullptr;
  SceneObject* root = SkinnedRig(*world, &r);
  // The arm is turned before the copy is made. If the copy took its bind pose from what it sees at
  // that moment, the turn would vanish from its matrices and the final comparison would fail.
  root->transform().Find("Body/Arm")->setLocalEulerAngles({45, 0, 0});
  SceneObject* copy = Instantiate(*root);
  auto* rc = copy->GetComponentInChildren<SkinnedMeshRenderer>();
  ASSERT_NE(rc, nullptr);
  ASSERT_EQ(rc->bones.size(), 2u);
  // Bone 1 is the arm, and its parent must be the Body of the copy. A reference left on the
  // original would make the copy follow the wrong mech.
  EXPECT_EQ(rc->bones[1]->transform().parent()->gameObject(), copy->transform().Find("Body")->gameObject())
      << "bones point into the copy";
  std::vector<Matrix4x4> a, b;
  r->AppendBoneMatrices(a);
  rc->AppendBoneMatrices(b);
  ExpectVecNear(b[1].MultiplyPoint3x4({1, 0, 0}), a[1].MultiplyPoint3x4({1, 0, 0}));
}

TEST_F(RenderTest, TemplatesCarryMeshesMaterialsAndBones) {
  auto tmpl = ObjectTemplate::FromJson("Test/part", json::parse(R"({
    "name": "Part",
    "children": [
      {"name": "Armature", "children": [{"name": "Hip", "children": [{"name": "socket_head", "position": [0, 1, 0]}]}]},
      {"name": "Shell", "components": [
        {"type": "MeshFilter", "mesh": "Capsule"},
        {"type": "MeshRenderer", "materials": ["Materials/MechPartMat"], "castShadows": false}]},
      {"name": "Skin", "components": [
        {"type": "SkinnedMeshRenderer", "mesh": "Cube", "materials": ["Materials/MechPartMat"],
         "bones": [{"ref": "Armature/Hip"}], "rootBone": {"ref": "Armature/Hip"}}]},
      {"name": "Spark", "components": [
        {"type": "ParticleSystem", "loop": false, "duration": 0.5, "bursts": [{"time": 0, "count": 12}],
         "material": "Materials/SelectedPartMat", "shape": 1}]},
      {"name": "Trail", "components": [{"type": "TrailRenderer", "time": 0.4, "startWidth": 0.3}]},
      {"name": "Camera", "components": [{"type": "Camera", "orthographic": true, "orthographicSize": 30,
         "targetTexture": "MinimapTexture", "cullingMask": 16640, "rect": [0, 0, 1, 1]}]},
      {"name": "Sun", "components": [{"type": "Light", "lightType": 1, "shadows": 2}]}
    ]})"));
  SceneObject* part = Instantiate(*tmpl);
  ASSERT_NE(part, nullptr);
  auto* shell = part->transform().Find("Shell")->gameObject()->GetComponent<MeshRenderer>();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->mesh(), Mesh::Find("Capsule"));
  EXPECT_FALSE(shell->castShadows);
  EXPECT_EQ(shell->sharedMaterial(), Material::Load("Materials/MechPartMat"));
  auto* skin = part->GetComponentInChildren<SkinnedMeshRenderer>();
  ASSERT_NE(skin, nullptr);
  ASSERT_EQ(skin->bones.size(), 1u);
  EXPECT_EQ(skin->bones[0]->name(), "Hip");
  EXPECT_NE(skin->bones[0]->transform().Find("socket_head"), nullptr) << "sockets are found through the bones";
  // The template gives no bind poses, so one has to be made for each bone while the object is
  // built.
  EXPECT_EQ(skin->bindPoses.size(), 1u);
  auto* spark = part->GetComponentInChildren<ParticleSystem>();
  ASSERT_NE(spark, nullptr);
  ASSERT_EQ(spark->bursts.size(), 1u);
  EXPECT_EQ(spark->bursts[0].count, 12);
  EXPECT_EQ(spark->shape, ParticleSystemShapeType::Sphere);
  EXPECT_TRUE(spark->isPlaying()) << "plays on awake";
  // The burst is due at time 0, but particles are emitted by stepping the world, so the count is
  // read only after one Step.
  Step();
  EXPECT_EQ(spark->particleCount(), 12);
  auto* cam = part->GetComponentInChildren<Camera>();
  ASSERT_NE(cam, nullptr);
  // The template's mask 16640 is 16384 + 256, two bits, one for each of the two layers named here.
  EXPECT_EQ(cam->cullingMask, Layers::Mask("Unit") | Layers::Mask("Minimap"));
  EXPECT_NE(part->GetComponentInChildren<TrailRenderer>(), nullptr);
  auto* sun = part->GetComponentInChildren<Light>();
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->type, LightType::Directional) << "the kind of light comes from \"lightType\"";
  EXPECT_EQ(sun->shadows, LightShadows::Soft);
  // Only the Shell and the Skin are meshes. The particle system and the trail must not appear in
  // this list.
  EXPECT_EQ(Collected().size(), 2u);
}

// ---- particles ----

namespace {

// A frame of 1/64 s keeps every time in these tests exact in binary.
constexpr float kDt = 1.f / 64.f;

// Prepares a system that is stopped and empty, with round figures for counting: 16 particles a
// second, half a second of life and one cycle of a second. Callers change what they need and then
// call Play themselves.
ParticleSystem* MakeSystem(World& world, const char* name) {
  auto* ps = world.CreateObject(name)->AddComponent<ParticleSystem>();
  // Adding the component starts it at once, so it is stopped and emptied before the settings
  // change. Otherwise particles from the default settings could enter the counts.
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);  // added with playOnAwake
  ps->playOnAwake = false;
  ps->loop = false;
  ps->duration = 1.f;
  ps->rateOverTime = 16.f;  // one every four frames
  ps->startLifetime = 0.5f;
  return ps;
}

}  // namespace

TEST_F(RenderTest, ParticleSystemPlaysEmitsAndStopsOverTime) {
  ParticleSystem* ps = MakeSystem(*world, "Smoke");
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->isStopped());
  ps->Play();
  EXPECT_TRUE(ps->isPlaying());
  Step(32, kDt);  // 0.5 s: eight emitted, none old enough to die
  EXPECT_EQ(ps->particleCount(), 8);
  EXPECT_TRUE(ps->isEmitting());
  EXPECT_FLOAT_EQ(ps->time(), 0.5f);
  Step(32, kDt);  // 1.0 s: the cycle is over; the last half second's eight are alive
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->isPlaying()) << "still playing while particles live";
  EXPECT_EQ(ps->particleCount(), 8);
  EXPECT_TRUE(ps->IsAlive());
  // The last particle came at 1.0 s and is now 31/64 s old, just under its half second. The others
  // are gone, and a single further frame ends the last one and with it the playing state.
  Step(31, kDt);
  EXPECT_EQ(ps->particleCount(), 1);
  EXPECT_TRUE(ps->isPlaying());
  Step(1, kDt);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->isStopped());
  EXPECT_FALSE(ps->IsAlive());

  // A looping system stops at Stop; its particles die out afterwards.
  ps->loop = true;
  ps->Play();
  Step(64, kDt);
  EXPECT_EQ(ps->particleCount(), 8);
  ps->Stop();
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->IsAlive());
  // Particles are born four frames apart, so 16 frames age out the oldest four of the eight, and
  // another 16 the rest.
  Step(16, kDt);
  EXPECT_EQ(ps->particleCount(), 4);
  Step(16, kDt);
  EXPECT_EQ(ps->particleCount(), 0);

  ps->Play();
  // Twenty frames at one particle every four frames give five, all still within their lifetime of
  // 32 frames.
  Step(20, kDt);
  EXPECT_EQ(ps->particleCount(), 5);
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isPlaying()) << "clearing does not stop";
  ps->Pause();
  EXPECT_FALSE(ps->isPlaying());
  Step(32, kDt);
  EXPECT_EQ(ps->particleCount(), 0) << "paused: nothing emitted";
  // Play after Pause takes up emission again. The particles were cleared earlier, so the eight
  // counted below all come from the 32 frames that follow.
  ps->Play();
  EXPECT_TRUE(ps->isPlaying());
  Step(32, kDt);
  EXPECT_EQ(ps->particleCount(), 8);
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isStopped());
}

TEST_F(RenderTest, ParticleBurstsDelaysLimitsAndChildren) {
  ParticleSystem* ps = MakeSystem(*world, "Impact");
  ps->rateOverTime = 0.f;
  ps->loop = true;
  ps->duration = 0.5f;
  ps->startLifetime = 2.f;
  ps->bursts = {{0.f, 20}, {0.25f, 3}};
  // The delay of 0.125 s is exactly eight frames. It holds back the parent only, so the child's
  // burst of 4 appears while the parent still counts none.
  ps->startDelay = 0.125f;
  auto* child = world->CreateObject("Sparks", &ps->transform())->AddComponent<ParticleSystem>();
  child->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
  child->bursts = {{0.f, 4}};
  child->rateOverTime = 0.f;

  ps->Play();
  EXPECT_TRUE(child->isPlaying()) << "played with the parent";
  Step(7, kDt);  // still in the delay
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_EQ(child->particleCount(), 4);
  // Nine frames in, the delay has passed and the burst at time 0 has fired.
  Step(2, kDt);
  EXPECT_EQ(ps->particleCount(), 20);
  Step(16, kDt);  // past the burst a quarter second in
  EXPECT_EQ(ps->particleCount(), 23);
  // Frame 57 is 49 frames or 0.766 s after the delay. The second cycle starts at 0.5 s and its
  // later burst is due at 0.75 s, so both have fired: 2 × 23 = 46. With a lifetime of 2 s none has
  // died yet.
  Step(32, kDt);  // the next cycle's two bursts
  EXPECT_EQ(ps->particleCount(), 46);
  ps->maxParticles = 50;
  // A third cycle would bring the count to 69, but the limit lets in only four more.
  Step(32, kDt);
  EXPECT_EQ(ps->particleCount(), 50) << "capped";
  ps->Stop(false);
  EXPECT_TRUE(child->isPlaying()) << "children only when asked";
  ps->Stop();
  EXPECT_FALSE(child->isPlaying());
  int before = ps->particleCount();
  // The limit is raised first, since the system is full and the seven would otherwise be cut off.
  // Emit adds them although the system has been stopped.
  ps->maxParticles = 1000;
  ps->Emit(7);
  EXPECT_EQ(ps->particleCount(), before + 7);
  EXPECT_TRUE(ps->IsAlive());
}

TEST_F(RenderTest, ParticlesPlayAgainWhenAPooledEffectIsReactivated) {
  SceneObject* fx = world->CreateObject("Effect");
  auto* ps = fx->AddComponent<ParticleSystem>();
  ps->bursts = {{0.f, 8}};
  ps->rateOverTime = 0.f;
  ps->loop = false;
  ps->duration = 0.3f;
  ps->startLifetime = 0.2f;
  // Nothing called Play: a newly added system starts by itself, and activating its object again
  // must do the same.
  EXPECT_TRUE(ps->isPlaying());
  Step(30);
  EXPECT_FALSE(ps->isPlaying());
  fx->SetActive(false);
  fx->SetActive(true);
  EXPECT_TRUE(ps->isPlaying());
  Step();
  EXPECT_EQ(ps->particleCount(), 8);
  // The particles go at the moment of deactivation, without a Step, so an effect taken out of a
  // pool never shows those of its last use.
  fx->SetActive(false);
  EXPECT_EQ(ps->particleCount(), 0) << "cleared when hidden";
  RenderFrame frame;
  render->Collect(frame);
  EXPECT_TRUE(frame.particleSystems.empty());
}

TEST_F(RenderTest, SimulatedParticlesMatchTheHeadlessCountsAndLeaveTheGameRandomAlone) {
  auto makeEmitter = [&](const char* name) {
    ParticleSystem* ps = MakeSystem(*world, name);
    ps->loop = true;
    ps->rateOverTime = 37.f;
    ps->startLifetime = 0.7f;
    ps->startSpeed = 5.f;
    // With angle and radius at 0 the cone shrinks to a line. Every particle leaves from the
    // emitter's position in one direction, which makes its place computable from its age alone.
    ps->shape = ParticleSystemShapeType::Cone;
    ps->shapeAngle = 0.f;
    ps->shapeRadius = 0.f;
    ps->bursts = {{0.2f, 6}};
    ps->transform().setPosition({1, 2, 3});
    ps->transform().setEulerAngles({0, 90, 0});  // emits along +x
    ps->Play();
    return ps;
  };
  ParticleSystem* headless = makeEmitter("Headless");
  Random::InitState(99);
  // The first value after seeding with 99. Seeding again and running the particles must leave this
  // as the next value. If they drew from the game's generator, the sequence would have moved on.
  float expectedNext = Random::value();
  Random::InitState(99);
  std::vector<int> counts;
  for (int i = 0; i < 90; ++i) {
    Step();
    counts.push_back(headless->particleCount());
  }
  std::vector<ParticleState> states;
  headless->GetParticles(states);
  EXPECT_TRUE(states.empty()) << "headless keeps no particles";

  Random::InitState(99);
  // From here on particles are really kept and moved. The second emitter has the same settings and
  // is compared frame by frame with the recorded counts, so game logic that reads counts behaves
  // the same with and without drawing.
  render->setSimulateEffects(true);
  ParticleSystem* drawn = makeEmitter("Drawn");
  for (int i = 0; i < 90; ++i) {
    Step();
    ASSERT_EQ(drawn->particleCount(), counts[static_cast<size_t>(i)]) << "frame " << i;
  }
  EXPECT_FLOAT_EQ(Random::value(), expectedNext) << "particles draw from their own generator";
  drawn->GetParticles(states);
  ASSERT_EQ(states.size(), static_cast<size_t>(drawn->particleCount()));
  for (const auto& s : states) {
    // Straight along the emitter's +x at the start speed.
    ExpectVecNear(s.position, Vector3(1.f + 5.f * s.age, 2, 3), 1e-3f);
    EXPECT_LT(s.age, 0.7f + 1e-4f);
  }

  // Gravity and world space: a particle keeps falling where it was born after the emitter moves.
  drawn->Clear();
  // Without emission, and after the Clear above, the one particle emitted below is the only one in
  // the list.
  drawn->Stop();
  // Settings are changed before Emit so that the particle is born with them: in world space, at
  // rest, at the emitter's place (1, 2, 3).
  drawn->simulationSpace = ParticleSystemSimulationSpace::World;
  drawn->gravityModifier = 1.f;
  drawn->startSpeed = 0.f;
  drawn->Emit(1);
  Step(30);
  drawn->transform().setPosition({50, 0, 0});
  drawn->GetParticles(states);
  ASSERT_EQ(states.size(), 1u);
  // The expected height is the start minus half of 9.81 times the age squared. Taking the age from
  // the particle itself avoids assuming how many steps it has lived.
  float age = states[0].age;
  ExpectVecNear(states[0].position, {1, 2 - 0.5f * 9.81f * age * age, 3}, 1e-3f);
}

// ---- trails ----

TEST_F(RenderTest, TrailsRecordMovementOnlyWhenEffectsAreSimulated) {
  SceneObject* missile = world->CreateObject("Missile");
  auto* trail = missile->AddComponent<TrailRenderer>();
  trail->time = 0.5f;
  trail->minVertexDistance = 0.1f;
  for (int i = 0; i < 10; ++i) {
    missile->transform().Translate({0, 0, 1});
    Step();
  }
  EXPECT_EQ(trail->positionCount(), 0) << "headless keeps no points";

  render->setSimulateEffects(true);
  // Here the Step comes before the move, so the first point is the resting place z = 10. Ten steps
  // record z = 10 to 19 and the one after the loop adds 20, which makes eleven points.
  for (int i = 0; i < 10; ++i) {
    Step();
    missile->transform().Translate({0, 0, 1});
  }
  Step();
  ASSERT_EQ(trail->positionCount(), 11);
  ExpectVecNear(trail->GetPosition(0), {0, 0, 10});
  ExpectVecNear(trail->GetPosition(10), missile->transform().position());
  Step(5);  // standing still: nothing new
  EXPECT_EQ(trail->positionCount(), 11);
  Step(20);  // the first points are older than 0.5 s
  EXPECT_GT(trail->positionCount(), 0);
  EXPECT_LT(trail->positionCount(), 11);
  // Point 0 is the oldest one left, so its age being under the limit means that the others are as
  // well.
  EXPECT_LT(trail->GetAge(0), 0.5f);
  Step(7);  // and now the last one too
  EXPECT_EQ(trail->positionCount(), 0);
  // The trail ran empty while the missile stood still. The next movement has to start again from
  // the resting place, z = 20, or the first stretch of the path would be missing.
  missile->transform().Translate({0, 0, 1});
  Step();
  ASSERT_EQ(trail->positionCount(), 2) << "from where it rested to where it is";
  ExpectVecNear(trail->GetPosition(0), {0, 0, 20});

  // A pooled missile is cleared after it is placed: no streak from its old place.
  missile->transform().setPosition({100, 0, 0});
  trail->Clear();
  // Stepping after Clear and before the move makes the new place, x = 100, the first point of the
  // next streak.
  Step();
  missile->transform().Translate({0, 0, 1});
  Step();
  ASSERT_EQ(trail->positionCount(), 2);
  ExpectVecNear(trail->GetPosition(0), {100, 0, 0});
  trail->emitting = false;
  trail->Clear();
  missile->transform().Translate({0, 0, 1});
  Step();
  EXPECT_EQ(trail->positionCount(), 0);

  RenderFrame frame;
  render->Collect(frame);
  // The trail is still listed although it holds no points, so whoever draws the frame has to cope
  // with an empty one.
  ASSERT_EQ(frame.trails.size(), 1u);
  EXPECT_TRUE(frame.meshes.empty());
}
