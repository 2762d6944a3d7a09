// The battle map as the battle set-up reads it: a navigation mesh builds from it, every marker the
// modes use is there, stands on the mesh and can be walked to, and the scene's own objects
// (cameras, wreck, guide markings, aiming arrow) are wired into the controller.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "battle/battle_scene.h"
#include "battle/follow_cam.h"
#include "battle/gen_position.h"
#include "engine/audio_listener.h"
#include "engine/camera.h"
#include "engine/layers.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "ui/ui_pop_up_manager.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

struct Marker {
  std::string tag;
  GenPosition* gen;
  Vector3 pos;
};

class BattleMap : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_TRUE(world->LoadScene("BattleScene"));
    nav = world->GetSystem<NavigationSystem>();
    ASSERT_NE(nav, nullptr);
    for (const char* tag : {"RegenPos", "StartPos", "ItemGenPos"})
      for (SceneObject* o : world->FindGameObjectsWithTag(tag))
        markers.push_back({tag, o->GetComponent<GenPosition>(), o->transform().position()});
    SceneObject* controller = world->FindWithTag("Scene");
    ASSERT_NE(controller, nullptr);
    scene = controller->GetComponent<BattleScene>();
    ASSERT_NE(scene, nullptr);
  }

  std::vector<Marker> Of(const std::string& tag, BattleType mode) const {
    std::vector<Marker> out;
    for (const auto& m : markers)
      if (m.tag == tag && m.gen && m.gen->battleType == mode) out.push_back(m);
    return out;
  }

  NavigationSystem* nav = nullptr;
  BattleScene* scene = nullptr;
  std::vector<Marker> markers;
};

}  // namespace

TEST_F(BattleMap, NavigationMeshBuildsFromTheMap) {
  ASSERT_TRUE(nav->hasNavMesh());
  const auto& stats = nav->lastBuild();
  EXPECT_TRUE(stats.built);
  EXPECT_TRUE(stats.baked) << "resources/NavMesh/BattleScene.navmesh is missing or stale (the map changed): bake it "
                              "again with build/<preset>/steelrank-bake-navmesh";
  {
    // The baked mesh is the one the map builds.
    const int polygons = stats.polygons;
    NavMeshPath baked, built;
    EXPECT_TRUE(NavMesh::CalculatePath({-100, 0, -100}, {100, 0, 100}, NavMesh::AllAreas, &baked));
    ASSERT_TRUE(nav->BuildNavMesh());
    EXPECT_FALSE(nav->lastBuild().baked);
    EXPECT_EQ(nav->lastBuild().polygons, polygons);
    EXPECT_TRUE(NavMesh::CalculatePath({-100, 0, -100}, {100, 0, 100}, NavMesh::AllAreas, &built));
    EXPECT_EQ(baked.corners, built.corners);
  }
  EXPECT_GT(stats.obstacles, 20);
  EXPECT_GT(stats.polygons, 100);
  RecordProperty("navmesh_ms", std::to_string(stats.milliseconds));
  RecordProperty("navmesh_polygons", std::to_string(stats.polygons));
  // The whole 240 x 240 floor is covered: its corners (inside the boundary) are on the mesh.
  for (Vector3 p : {Vector3(-115, 0, -115), Vector3(115, 0, 115), Vector3(-115, 0, 115), Vector3(115, 0, -115)}) {
    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::SamplePosition(p, 1.f, NavMesh::AllAreas, &hit)) << p.x << "," << p.z;
  }
}

TEST_F(BattleMap, EveryModeFindsTheMarkersItsSetUpNeeds) {
  for (const auto& m : markers) EXPECT_NE(m.gen, nullptr) << "a " << m.tag << " marker without GenPosition";
  // Ranking draws the player's start from the first 50 enemy markers and puts 49 opponents on others.
  auto ranking = Of("RegenPos", BattleType::ranking);
  EXPECT_GE(ranking.size(), 50u);
  EXPECT_GE(Of("ItemGenPos", BattleType::ranking).size(), 12u);
  // Defense: four spawn groups, and the player with 8 allies round the core.
  std::map<int, int> groups;
  for (const auto& m : Of("RegenPos", BattleType::defense)) {
    EXPECT_GE(m.gen->posIndex, 0);
    EXPECT_LE(m.gen->posIndex, 3);
    ++groups[m.gen->posIndex];
  }
  for (int g = 0; g < 4; ++g) EXPECT_GE(groups[g], 3) << "defense group " << g;
  EXPECT_GE(Of("StartPos", BattleType::defense).size(), 9u);

  // Ranking opponents start apart from each other.
  float closest = 1e9f;
  for (size_t i = 0; i < ranking.size(); ++i)
    for (size_t j = i + 1; j < ranking.size(); ++j)
      closest = std::min(closest, Vector3::Distance(ranking[i].pos, ranking[j].pos));
  EXPECT_GE(closest, 10.f);

  // The single markers and the scene's own objects.
  ASSERT_TRUE(scene->core_start);
  ASSERT_TRUE(scene->tutorial_start);
  ASSERT_EQ(scene->tutorial_event.size(), 3u);
  for (const auto& e : scene->tutorial_event) EXPECT_TRUE(e);
  ASSERT_EQ(scene->tutorial_plane.size(), 3u);
  for (const auto& p : scene->tutorial_plane) {
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->activeSelf()) << "guide markings show only during their tutorial step";
  }
  ASSERT_TRUE(scene->brokenCore);
  EXPECT_FALSE(scene->brokenCore->activeSelf());
  EXPECT_LT(Vector3::Distance(scene->brokenCore->transform().position(), scene->core_start->transform().position()),
            0.01f);
  ASSERT_TRUE(scene->attackDirObj);
  EXPECT_FALSE(scene->attackDirObj->activeSelf());
  EXPECT_EQ(scene->attackDirObj->transform().parent(), &scene->transform());
  EXPECT_TRUE(scene->uiPopUpManager);
}

TEST_F(BattleMap, MarkersStandOnTheMeshAndCanBeReachedFromTheCore) {
  ASSERT_TRUE(nav->hasNavMesh());
  std::vector<std::pair<std::string, Vector3>> points;
  for (const auto& m : markers) points.push_back({m.gen ? m.gen->gameObject()->name() : m.tag, m.pos});
  for (const auto* o : {&scene->core_start, &scene->tutorial_start})
    if (*o) points.push_back({(*o)->name(), (*o)->transform().position()});
  for (const auto& e : scene->tutorial_event)
    if (e) points.push_back({e->name(), e->transform().position()});
  ASSERT_GT(points.size(), 100u);

  const Vector3 core = scene->core_start->transform().position();
  for (const auto& [name, p] : points) {
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition(p, 1.f, NavMesh::AllAreas, &hit)) << name;
    EXPECT_LE(Vector3::Distance(hit.position, p), 1.f) << name;
    // Not cut off: platforms are reached over their ramps, everything else over the floor.
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath(core, p, NavMesh::AllAreas, &path)) << name;
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete) << name;
  }
}

TEST_F(BattleMap, CoverIsSolidOnTheLayersShotsAndUnitsTest) {
  const int ground = Layers::NameToLayer("Ground"), wall = Layers::NameToLayer("Wall");
  int walls = 0, floors = 0;
  for (NavMeshSource* src : world->FindObjectsOfType<NavMeshSource>()) {
    SceneObject* o = src->gameObject();
    EXPECT_NE(o->GetComponent<BoxCollider>(), nullptr) << o->name();
    if (src->area == NavArea::obstacle) {
      EXPECT_EQ(o->layer(), wall) << o->name();
      ++walls;
    } else {
      EXPECT_EQ(o->layer(), ground) << o->name();
      ++floors;
    }
  }
  EXPECT_GT(walls, 20);
  EXPECT_GE(floors, 1 + 4 + 4);  // floor, platforms, ramps
  // A shot fired from the south edge towards the core meets the wall in front of that side.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vector3(-22, 1.f, -110), Vector3(0, 0, 1), 200.f, 1 << wall, &hit));
  EXPECT_LT(hit.point.z, -70.f);
}

TEST_F(BattleMap, CamerasFollowTheBattleAndTheMinimapLooksStraightDown) {
  ASSERT_TRUE(scene->mainCamera);
  SceneObject* main = scene->mainCamera->gameObject();
  EXPECT_EQ(main->tag(), "MainCamera");
  EXPECT_NE(main->GetComponent<AudioListener>(), nullptr);
  ASSERT_TRUE(scene->followCam);
  EXPECT_EQ(scene->followCam->gameObject(), main);
  EXPECT_EQ(scene->followCam->type, FollowCamType::battle);
  EXPECT_EQ(Camera::main(), scene->mainCamera.get());

  ASSERT_TRUE(scene->defenseCamera);
  EXPECT_FALSE(scene->defenseCamera->gameObject()->activeSelf());
  // The overview looks at the core.
  Transform& dt = scene->defenseCamera->transform();
  Vector3 toCore = (scene->core_start->transform().position() - dt.position()).normalized();
  EXPECT_GT(Vector3::Dot(dt.forward(), toCore), 0.98f);

  ASSERT_TRUE(scene->minimapCam);
  Camera* mini = scene->minimapCam->gameObject()->GetComponent<Camera>();
  ASSERT_NE(mini, nullptr);
  EXPECT_GT(Vector3::Dot(mini->transform().forward(), Vector3(0, -1, 0)), 0.999f);
  EXPECT_FALSE(mini->targetTexture.empty());
  EXPECT_TRUE(mini->DrawsLayer(Layers::NameToLayer("Minimap")));
  EXPECT_FALSE(scene->mainCamera->DrawsLayer(Layers::NameToLayer("Minimap")));
}
