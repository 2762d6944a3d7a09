// Damaged navigation sources, sprite atlases, animation clips and controllers, materials and
// meshes are reported at load with the resource and what is wrong; the load refuses them (or
// leaves the broken part out) and never throws, crashes or hangs.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/animation.h"
#include "engine/log.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/navigation.h"
#include "engine/resources.h"
#include "engine/sprite_atlas.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

class ResourceFaultTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    oldRoot = Resources::Root();
    for (const char* folder : {"Scenes", "Atlas", "Ani", "Materials", "Meshes"}) {
      std::filesystem::create_directories(dir.path() / folder);
    }
    std::filesystem::copy_file(oldRoot + "/AtlasSprite/BattleUI.png", dir.path() / "Atlas" / "ui.png");
    Resources::SetRoot(dir.path().string());
    oldSink = SetLogSink([this](LogLevel, std::string_view text) { log += std::string(text) + "\n"; });
  }
  void TearDown() override {
    SetLogSink(oldSink);
    Resources::SetRoot(oldRoot);
    WorldTest::TearDown();
  }
  void Write(const std::string& resource, const std::string& bytes) {
    std::ofstream out(dir / (resource + ".json"), std::ios::binary);
    out << bytes;
  }
  // A scene of 80 m of walkable ground plus the given source objects.
  void WriteYard(const std::string& name, const std::string& extraObjects) {
    Write("Scenes/" + name, R"({"kind": "scene", "objects": [
      {"name": "Ground", "components": [{"type": "NavMeshSource", "size": [80, 1, 80], "center": [0, -0.5, 0]}]})" +
                                std::string(extraObjects.empty() ? "" : ", ") + extraObjects + "]}");
  }
  static std::string Source(const std::string& name, const std::string& fields, const std::string& position = "[0, 0, 0]") {
    return R"({"name": ")" + name + R"(", "position": )" + position + R"(, "components": [{"type": "NavMeshSource", )" +
           fields + "}]}";
  }

  testsupport::TempDir dir;
  std::string oldRoot;
  LogSink oldSink;
  std::string log;
};

TEST_F(ResourceFaultTest, DamagedNavigationSourcesAreLeftOutNamingTheSceneAndTheReason) {
  const struct {
    const char* name;
    std::string object;
    const char* reason;
  } cases[] = {
      {"UnknownArea", Source("UnknownArea", R"("size": [4, 4, 4], "area": 7)"), "area 7 is neither walkable"},
      {"Inverted", Source("Inverted", R"("size": [4, -4, 4])"), "has a negative side"},
      // Past a float: read as infinity, which once went into the grid size as an integer.
      {"Endless", Source("Endless", R"("size": [1e39, 1, 1])"), "is not finite"},
      {"FarAway", Source("FarAway", R"("size": [4, 4, 4])", "[3e6, 0, 0]"), "past the 100000 m a map may use"},
      {"Huge", Source("Huge", R"("size": [4, 4, 4])", "[0, 0, 0]").replace(0, 1, R"({"scale": [1e5, 1, 1], )"),
       "past the 100000 m a map may use"},
  };
  std::string objects;
  for (const auto& c : cases) objects += (objects.empty() ? "" : ", ") + c.object;
  WriteYard("Damaged", objects);

  ASSERT_TRUE(world->LoadScene("Damaged"));
  NavigationSystem* nav = world->GetSystem<NavigationSystem>();
  ASSERT_NE(nav, nullptr);
  // The ground is still walked on.
  EXPECT_TRUE(nav->hasNavMesh()) << log;
  EXPECT_EQ(nav->lastBuild().refused, 5);
  EXPECT_EQ(nav->lastBuild().sources, 1);
  NavMeshHit hit;
  EXPECT_TRUE(NavMesh::SamplePosition({10, 0, 10}, 1.f, NavMesh::AllAreas, &hit));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = "\"" + std::string(c.name) + "\" in " + (dir.path() / "Scenes" / "Damaged.json").string();
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(c.reason, at), std::string::npos) << log;
  }
}

TEST_F(ResourceFaultTest, NavigationSourcesTooBigForAMeshAreRefusedAtLoad) {
  // Each inside the map's range, together millions of tiles: refused at once, not built for hours.
  WriteYard("Vast", Source("Plain", R"("size": [90000, 1, 90000])") + ", " +
                        Source("Tower", R"("size": [4, 50000, 4], "area": 1)"));
  ASSERT_TRUE(world->LoadScene("Vast"));
  NavigationSystem* nav = world->GetSystem<NavigationSystem>();
  EXPECT_FALSE(nav->hasNavMesh());
  EXPECT_NE(log.find("more than a navigation mesh holds"), std::string::npos) << log;
  EXPECT_NE(log.find("\"Plain\" in " + (dir.path() / "Scenes" / "Vast.json").string()), std::string::npos) << log;

  // Too tall alone is refused the same way.
  log.clear();
  WriteYard("Tall", Source("Spire", R"("size": [4, 90000, 4], "area": 1)"));
  ASSERT_TRUE(world->LoadScene("Tall"));
  EXPECT_FALSE(nav->hasNavMesh());
  EXPECT_NE(log.find("cells high"), std::string::npos) << log;
}

TEST_F(ResourceFaultTest, DamagedResourceFilesAreRefusedNamingTheFileAndTheReason) {
  const char* atlas = R"({"kind": "spriteAtlas", "image": "Atlas/ui.png", "sprites": {"a": [0, 0, 8, 8]}})";
  const struct {
    const char* name;
    const char* resource;
    std::string bytes;
    const char* reason;
  } cases[] = {
      // "kind" or "image" of the wrong type once escaped the readers as exceptions.
      {"atlas kind a number", "Atlas/kindNumber", R"({"kind": 1, "image": "Atlas/ui.png", "sprites": {}})", "not a sprite atlas"},
      {"atlas image a number", "Atlas/imageNumber", R"({"kind": "spriteAtlas", "image": 3, "sprites": {}})", "missing or not a PNG"},
      // x + w past the int range once wrapped round to a rectangle inside the image.
      {"sprite near the int range", "Atlas/wraps",
       R"({"kind": "spriteAtlas", "image": "Atlas/ui.png", "sprites": {"a": [2147483647, 0, 10, 10]}})", "is not inside"},
      {"sprite past an int", "Atlas/past", R"({"kind": "spriteAtlas", "image": "Atlas/ui.png", "sprites": {"a": [0, 0, 4294967304, 8]}})",
       "is not inside"},
      {"atlas cut short", "Atlas/cut", std::string(atlas).substr(0, 40), "not a JSON object"},
      {"clip kind a number", "Ani/clipKind", R"({"kind": 2, "length": 1})", "\"kind\" must be \"animationClip\""},
      {"controller kind an array", "Ani/ctlKind", R"({"kind": ["animatorController"], "states": []})",
       "\"kind\" must be \"animatorController\""},
      {"material kind a number", "Materials/kind", R"({"kind": 4, "shader": "Unlit"})", "is not a material resource"},
      {"mesh kind an object", "Meshes/kind", R"({"kind": {"mesh": 1}, "positions": []})", "is not a mesh resource"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Write(c.resource, c.bytes);
    const std::string folder = std::string(c.resource).substr(0, std::string(c.resource).find('/'));
    bool loaded = true;
    if (folder == "Atlas") loaded = SpriteAtlas::Load(c.resource) != nullptr;
    if (folder == "Ani" && std::string(c.name).rfind("clip", 0) == 0) loaded = AnimationClip::Load(c.resource) != nullptr;
    if (folder == "Ani" && std::string(c.name).rfind("controller", 0) == 0) loaded = AnimatorController::Load(c.resource) != nullptr;
    if (folder == "Materials") loaded = Material::Load(c.resource) != nullptr;
    if (folder == "Meshes") loaded = Mesh::Load(c.resource) != nullptr;
    EXPECT_FALSE(loaded);
    EXPECT_NE(log.find(c.resource), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
  }
  // A good atlas beside them loads.
  Write("Atlas/good", atlas);
  EXPECT_NE(SpriteAtlas::Load("Atlas/good"), nullptr) << log;

  // The readers refuse a document that is not an object with a reason (a material given a number
  // once threw from its key check).
  for (const nlohmann::json& doc : {nlohmann::json(9223372036854775808u), nlohmann::json::array({1}), nlohmann::json("m")}) {
    std::vector<std::string> errors;
    EXPECT_EQ(Material::FromJson("doc", doc, errors), nullptr);
    EXPECT_EQ(Mesh::FromJson("doc", doc, errors), nullptr);
    EXPECT_EQ(AnimationClip::FromJson("doc", doc, errors), nullptr);
    EXPECT_EQ(AnimatorController::FromJson("doc", doc, errors), nullptr);
    std::string err;
    EXPECT_EQ(SpriteAtlas::FromJson("doc", doc, 8, 8, err), nullptr);
    EXPECT_FALSE(err.empty());
    EXPECT_GE(errors.size(), 4u) << doc.dump();
  }
}

}  // namespace
