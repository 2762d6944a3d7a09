#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

#include "engine/file_util.h"
#include "engine/log.h"
#include "engine/navigation.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

constexpr float kDt = 1.f / 60.f;

// The yard: an 80 m ground (3 x 3 tiles), a 40 m wall along z at x = 0, a tall tower, a block
// turned by 45 degrees, a low walkable step, and an agent "Walker" at (-10, 0, 5).
class NavYard : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    oldRoot = Resources::Root();
    Resources::SetRoot(std::string(STEELRANK_TEST_DIR) + "/fixtures/resources");
    ASSERT_TRUE(world->LoadScene("NavYard"));
    nav = world->GetSystem<NavigationSystem>();
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->hasNavMesh());
  }
  void TearDown() override {
    Resources::SetRoot(oldRoot);
    WorldTest::TearDown();
  }

  NavMeshAgent* AddAgent(Vector3 pos, float speed = 6.f) {
    SceneObject* o = world->CreateObject("Agent");
    o->transform().setPosition(pos);
    auto* a = o->AddComponent<NavMeshAgent>();
    a->speed = speed;
    a->acceleration = 0.f;
    return a;
  }

  // Inside an obstacle's box grown by margin (in its own axes).
  bool InsideObstacle(Vector3 p, float margin) const {
    for (NavMeshSource* s : world->FindObjectsOfType<NavMeshSource>()) {
      if (s->area != NavArea::obstacle) continue;
      Vector3 l = s->transform().InverseTransformPoint(p) - s->center;
      Vector3 h = s->size * 0.5f + Vector3{margin, margin, margin};
      if (std::fabs(l.x) < h.x && std::fabs(l.y) < h.y && std::fabs(l.z) < h.z) return true;
    }
    return false;
  }

  int StepUntilArrived(NavMeshAgent* a, int maxFrames, float tolerance = 0.05f) {
    for (int i = 0; i < maxFrames; ++i) {
      Step();
      if (a->hasPath() && a->remainingDistance() <= tolerance) return i + 1;
    }
    return -1;
  }

  std::string oldRoot;
  NavigationSystem* nav = nullptr;
};

float Flat(Vector3 a, Vector3 b) { return Vector2::Distance({a.x, a.z}, {b.x, b.z}); }

// Moves its transform every Update, as the player's mech walks by its stick.
class Pusher : public Component {
 public:
  Vector3 perFrame;
  void Update() override { transform().setPosition(transform().position() + perFrame); }
};

TEST_F(NavYard, SceneLoadBuildsATiledMeshFromActiveSources) {
  const auto& st = nav->lastBuild();
  EXPECT_TRUE(st.built);
  EXPECT_EQ(st.sources, 5);
  EXPECT_EQ(st.obstacles, 3);
  EXPECT_EQ(st.tilesX, 3);
  EXPECT_EQ(st.tilesZ, 3);
  EXPECT_EQ(st.tiles, 9);
  EXPECT_GT(st.polygons, 9);

  // The wall splits the yard into a detour; without it the way is straight.
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({-10, 0, 5}, {10, 0, 5}, NavMesh::AllAreas, &path));
  ASSERT_EQ(path.status, NavMeshPathStatus::PathComplete);
  float len = 0;
  for (size_t i = 1; i < path.corners.size(); ++i) len += Vector3::Distance(path.corners[i - 1], path.corners[i]);
  EXPECT_GT(len, 35.f);

  world->Find("Wall")->SetActive(false);
  ASSERT_TRUE(nav->BuildNavMesh());
  EXPECT_EQ(nav->lastBuild().obstacles, 2);
  ASSERT_TRUE(NavMesh::CalculatePath({-10, 0, 5}, {10, 0, 5}, NavMesh::AllAreas, &path));
  ASSERT_EQ(path.corners.size(), 2u);
  EXPECT_NEAR(Vector3::Distance(path.corners[0], path.corners[1]), 20.f, 0.05f);
}

TEST_F(NavYard, SceneWithoutSourcesHasNoMeshAndQueriesFail) {
  world->Find("Ground")->SetActive(false);
  world->Find("Step")->SetActive(false);
  EXPECT_FALSE(nav->BuildNavMesh());
  EXPECT_FALSE(nav->hasNavMesh());
  NavMeshHit hit;
  EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, 10.f, NavMesh::AllAreas, &hit));
  EXPECT_FALSE(hit.hit);
  EXPECT_TRUE(NavMesh::Raycast({-10, 0, 30}, {10, 0, 30}, &hit));
  auto* walker = world->Find("Walker")->GetComponent<NavMeshAgent>();
  EXPECT_FALSE(walker->SetDestination({10, 0, 5}));
  EXPECT_FALSE(walker->isOnNavMesh());
}

TEST_F(NavYard, AgentWalksRoundTheWallAtItsSpeedAndArrives) {
  auto* a = world->Find("Walker")->GetComponent<NavMeshAgent>();
  const Vector3 goal{10, 0, 5};
  ASSERT_TRUE(a->SetDestination(goal));
  EXPECT_TRUE(a->hasPath());
  EXPECT_FALSE(a->pathPending());
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
  const float start = a->remainingDistance();
  EXPECT_GT(start, 35.f);

  Vector3 prev = a->transform().position();
  float last = start, walked = 0;
  int frames = 0;
  for (; frames < 1200 && a->remainingDistance() > 0.01f; ++frames) {
    Step();
    const Vector3 p = a->transform().position();
    const float step = Vector3::Distance(prev, p);
    EXPECT_LE(step, 6.f * kDt + 1e-4f) << "frame " << frames;
    EXPECT_FALSE(InsideObstacle(p, 0.5f)) << p.x << "," << p.z;
    EXPECT_LE(a->remainingDistance(), last + 1e-3f);
    EXPECT_NEAR(a->velocity().magnitude(), step / kDt, 1e-2f);
    last = a->remainingDistance();
    walked += step;
    prev = p;
  }
  EXPECT_LT(a->remainingDistance(), 0.01f);
  EXPECT_LT(Flat(a->transform().position(), goal), 0.05f);
  EXPECT_NEAR(walked, start, 0.1f);
  // Walking at full speed all the way: the time is the path length over the speed.
  EXPECT_NEAR(frames * kDt, start / 6.f, 2 * kDt);
  Step();
  EXPECT_EQ(a->velocity(), Vector3::zero());
  // It faces the way it last walked (south-east, down from the wall's end towards the goal).
  const Vector3 f = a->transform().forward();
  EXPECT_GT(f.x, 0.2f);
  EXPECT_LT(f.z, -0.2f);
}

TEST_F(NavYard, SpeedIsRespectedEachFrame) {
  for (float speed : {1.5f, 6.f, 13.f}) {
    auto* a = AddAgent({-30, 0, 30}, speed);
    ASSERT_TRUE(a->SetDestination({-30, 0, -10}));
    Step();  // placed and first step
    float maxStep = 0, sum = 0;
    for (int i = 0; i < 60; ++i) {
      const Vector3 p = a->transform().position();
      Step();
      const float d = Vector3::Distance(p, a->transform().position());
      maxStep = std::max(maxStep, d);
      sum += d;
    }
    EXPECT_LE(maxStep, speed * kDt * 1.0001f) << speed;
    EXPECT_NEAR(sum, speed, speed * 0.01f) << speed;
    world->Destroy(a->gameObject());
    Step();
  }
}

TEST_F(NavYard, AccelerationRampsUpAndBrakingStopsOnTheGoal) {
  auto* a = AddAgent({-30, 0, 30});
  a->acceleration = 12.f;
  ASSERT_TRUE(a->SetDestination({-30, 0, 20}));
  Step();
  EXPECT_NEAR(a->velocity().magnitude(), 12.f * kDt, 1e-3f);
  ASSERT_GT(StepUntilArrived(a, 300, 0.001f), 0);
  EXPECT_LT(Flat(a->transform().position(), {-30, 0, 20}), 0.01f);
}

TEST_F(NavYard, StopHoldsTheAgentAndResumeCarriesOn) {
  auto* a = world->Find("Walker")->GetComponent<NavMeshAgent>();
  ASSERT_TRUE(a->SetDestination({-10, 0, -15}));
  Step(30);
  a->Stop();
  EXPECT_TRUE(a->isStopped());
  const Vector3 held = a->transform().position();
  const float left = a->remainingDistance();
  Step(30);
  EXPECT_EQ(a->transform().position(), held);
  EXPECT_EQ(a->velocity(), Vector3::zero());
  EXPECT_TRUE(a->hasPath());
  EXPECT_NEAR(a->remainingDistance(), left, 1e-4f);
  a->Resume();
  EXPECT_GT(StepUntilArrived(a, 600), 0);
  EXPECT_LT(Flat(a->transform().position(), {-10, 0, -15}), 0.1f);

  a->ResetPath();
  EXPECT_FALSE(a->hasPath());
  EXPECT_EQ(a->remainingDistance(), 0.f);
}

TEST_F(NavYard, StoppingDistanceEndsTheWalkShort) {
  auto* a = AddAgent({-30, 0, 30});
  a->stoppingDistance = 3.f;
  ASSERT_TRUE(a->SetDestination({-30, 0, 20}));
  Step(200);
  EXPECT_NEAR(a->remainingDistance(), 3.f, 0.01f);
  EXPECT_NEAR(Flat(a->transform().position(), {-30, 0, 20}), 3.f, 0.01f);
  EXPECT_EQ(a->velocity(), Vector3::zero());
}

TEST_F(NavYard, MovesAndOutsideTransformChangesStayOnTheMesh) {
  auto* a = AddAgent({-4, 0, 5});
  Step();
  ASSERT_TRUE(a->isOnNavMesh());
  // Relative move into the wall stops at the mesh edge, an agent radius from the wall face.
  a->Move({6, 0, 0});
  Vector3 p = a->transform().position();
  EXPECT_NEAR(p.x, -2.3f, 0.4f);
  EXPECT_NEAR(p.z, 5.f, 0.01f);
  // A vertical offset (an upright mech's Euler angles) moves nothing sideways.
  a->Move({0, 315, 0});
  EXPECT_EQ(Flat(a->transform().position(), p), 0.f);
  EXPECT_NEAR(a->transform().position().y, 0.f, 0.05f);

  // Game code pushing the transform through the wall: slid back to the near side.
  a->transform().setPosition({1.5f, 0, 5});
  Step();
  p = a->transform().position();
  EXPECT_LT(p.x, -1.6f);
  EXPECT_FALSE(InsideObstacle(p, 0.5f));

  // Step by step along the wall: each frame's move is kept, the wall still holds.
  for (int i = 0; i < 30; ++i) {
    a->transform().setPosition(a->transform().position() + Vector3{0.1f, 0, 0.1f});
    Step();
  }
  p = a->transform().position();
  EXPECT_LT(p.x, -1.6f);
  EXPECT_NEAR(p.z, 8.f, 0.05f);

  // Moved in Update: by the end of the same frame (before physics and drawing) it is back on
  // the mesh.
  auto* pusher = a->gameObject()->AddComponent<Pusher>();
  pusher->perFrame = {0.3f, 0, 0};
  for (int i = 0; i < 10; ++i) {
    Step();
    EXPECT_LT(a->transform().position().x, -1.6f);
  }
  pusher->setEnabled(false);

  // A jump farther than the teleport distance places it anew.
  a->transform().setPosition({10, 3, 30});
  Step();
  p = a->transform().position();
  EXPECT_LT(Flat(p, {10, 0, 30}), 0.01f);
  EXPECT_NEAR(p.y, 0.f, 0.05f);
}

TEST_F(NavYard, BaseOffsetRaisesTheTransformAndWarpPlaces) {
  auto* a = AddAgent({-10, 1.5f, 20});
  a->baseOffset = 1.5f;
  Step();
  ASSERT_TRUE(a->isOnNavMesh());
  EXPECT_NEAR(a->transform().position().y, 1.5f, 0.05f);
  ASSERT_TRUE(a->SetDestination({-10, 0, 25}));
  EXPECT_GT(StepUntilArrived(a, 120), 0);
  EXPECT_NEAR(a->transform().position().y, 1.5f, 0.05f);
  // On the step, the surface is 0.4 higher.
  EXPECT_TRUE(a->Warp({20, 0, -20}));
  EXPECT_FALSE(a->hasPath());
  EXPECT_NEAR(a->transform().position().y, 1.9f, 0.05f);
  EXPECT_FALSE(a->Warp({200, 0, 200}));
}

TEST_F(NavYard, DisabledAgentLeavesItsTransformAlone) {
  auto* a = world->Find("Walker")->GetComponent<NavMeshAgent>();
  ASSERT_TRUE(a->SetDestination({-10, 0, 15}));
  Step(10);
  a->setEnabled(false);
  EXPECT_FALSE(a->hasPath());
  EXPECT_FALSE(a->isOnNavMesh());
  EXPECT_FALSE(a->SetDestination({-10, 0, 15}));
  a->transform().setPosition({0.5f, 7, 5});  // inside the wall: nobody corrects it now
  Step(10);
  EXPECT_EQ(a->transform().position(), (Vector3{0.5f, 7, 5}));
  a->transform().setPosition({-10, 0, 5});
  a->setEnabled(true);
  EXPECT_TRUE(a->SetDestination({-10, 0, 15}));
  EXPECT_GT(StepUntilArrived(a, 200), 0);

  // Taken from a pool: activated first, then put at its marker across the wall, in the same
  // frame. It starts from the marker, not from where it was switched on.
  SceneObject* o = a->gameObject();
  o->SetActive(false);
  o->transform().setPosition({-2.4f, 0, 5});
  o->SetActive(true);
  o->transform().setPosition({2.4f, 0, 5});
  ASSERT_TRUE(a->SetDestination({10, 0, 5}));
  EXPECT_NEAR(a->remainingDistance(), 7.6f, 0.4f);
}

TEST_F(NavYard, AgentsOffTheMeshDoNothing) {
  auto* a = AddAgent({300, 0, 300});
  Step();
  EXPECT_FALSE(a->isOnNavMesh());
  EXPECT_FALSE(a->SetDestination({0, 0, 30}));
  a->Move({1, 0, 0});
  Step();
  EXPECT_EQ(a->transform().position(), (Vector3{300, 0, 300}));
  // Destinations with no surface near them are refused.
  auto* b = AddAgent({-10, 0, 30});
  EXPECT_FALSE(b->SetDestination({300, 0, 300}));
  EXPECT_FALSE(b->hasPath());
}

TEST_F(NavYard, RebuildKeepsAgentsWalkingToTheirDestinations) {
  auto* a = world->Find("Walker")->GetComponent<NavMeshAgent>();
  ASSERT_TRUE(a->SetDestination({10, 0, 5}));
  Step(20);
  world->Find("Wall")->SetActive(false);
  ASSERT_TRUE(nav->BuildNavMesh());
  Step();
  EXPECT_TRUE(a->hasPath());
  // The new way is straight through where the wall was.
  EXPECT_LT(a->remainingDistance(), 25.f);
  EXPECT_GT(StepUntilArrived(a, 600), 0);
}

// A baked mesh: the scene load takes it while the scene's sources are those it was baked from
// (the same mesh, polygon for polygon), and builds anew with a log line once the map changed.
TEST_F(NavYard, BakedMeshLoadsWithTheSceneUntilTheMapChanges) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("navbake_" + std::to_string(::getpid()));
  fs::create_directories(root / "Scenes");
  fs::create_directories(root / "NavMesh");
  std::string scene = *ReadFile(Resources::Root() + "/Scenes/NavYard.json");
  ASSERT_TRUE(WriteFileAtomic((root / "Scenes/NavYard.json").string(), scene));
  Resources::SetRoot(root.string());
  std::vector<std::string> log;
  struct Restore {
    LogSink old;
    fs::path root;
    ~Restore() {
      SetLogSink(old);
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  } restore{SetLogSink([&](LogLevel, std::string_view line) { log.emplace_back(line); }), root};
  auto path = [&](Vector3 from, Vector3 to) {
    NavMeshPath p;
    EXPECT_TRUE(NavMesh::CalculatePath(from, to, NavMesh::AllAreas, &p));
    return p.corners;
  };
  auto probe = [&] {
    Vector3 nearest;
    return std::make_tuple(nav->FindNearestPoly({10, 0, 5}, {2, 4, 2}, NavMesh::AllAreas, &nearest), nearest,
                           path({-10, 0, 5}, {10, 0, 5}), path({-30, 0, -30}, {30, 0.4f, 30}));
  };

  ASSERT_TRUE(world->LoadScene("NavYard"));
  ASSERT_FALSE(nav->lastBuild().baked) << "no baked file yet";
  const auto built = probe();
  const NavMeshBuildStats builtStats = nav->lastBuild();
  const std::string file = (root / "NavMesh/NavYard.navmesh").string();
  ASSERT_TRUE(nav->SaveNavMesh(file));

  ASSERT_TRUE(world->LoadScene("NavYard"));
  EXPECT_TRUE(nav->lastBuild().baked);
  EXPECT_EQ(nav->lastBuild().polygons, builtStats.polygons);
  EXPECT_EQ(nav->lastBuild().tiles, builtStats.tiles);
  EXPECT_EQ(probe(), built) << "the baked mesh answers as the built one";

  // The map changes (a generator moved the wall): the bake is stale.
  const std::string wall = "\"position\": [0, 2.5, 0]";
  const size_t at = scene.find(wall);
  ASSERT_NE(at, std::string::npos);
  scene.replace(at, wall.size(), "\"position\": [4, 2.5, 0]");
  ASSERT_TRUE(WriteFileAtomic((root / "Scenes/NavYard.json").string(), scene));
  log.clear();
  ASSERT_TRUE(world->LoadScene("NavYard"));
  EXPECT_FALSE(nav->lastBuild().baked);
  EXPECT_TRUE(nav->hasNavMesh()) << "built from the new map instead";
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find("is stale") != std::string::npos; }));

  // Damaged files are refused, not trusted.
  std::string bytes = *ReadFile(file);
  for (const std::string& bad : {bytes.substr(0, bytes.size() / 2), std::string("not a mesh"), std::string()}) {
    const std::string damaged = (root / "NavMesh/damaged.navmesh").string();
    ASSERT_TRUE(WriteFileAtomic(damaged, bad));
    EXPECT_FALSE(nav->LoadNavMesh(damaged)) << bad.size();
    EXPECT_TRUE(nav->hasNavMesh()) << "the mesh in use stays";
  }
}

TEST_F(NavYard, SamplePositionFindsTheNearestSurfacePoint) {
  struct Case {
    const char* what;
    Vector3 point;
    float maxDistance;
    int mask;
    bool found;
    Vector3 expect;  // when found; NAN parts are not checked
    float tolerance;
  };
  const float n = NAN;
  const Case cases[] = {
      {"open ground, a little above", {-10, 0.3f, 10}, 1.f, NavMesh::AllAreas, true, {-10, 0, 10}, 0.05f},
      {"walkable area mask", {-10, 0, 10}, 1.f, 1, true, {-10, 0, 10}, 0.05f},
      {"area mask without walkable", {-10, 0, 10}, 1.f, 2, false, {}, 0},
      {"inside the wall snaps to its edge", {-0.3f, 0, 5}, 3.f, NavMesh::AllAreas, true, {-2.3f, 0, 5}, 0.4f},
      {"inside the wall beyond reach", {-0.3f, 0, 5}, 1.f, NavMesh::AllAreas, false, {}, 0},
      {"inside the tower at ground level", {-20, 0, -20}, 2.f, NavMesh::AllAreas, false, {}, 0},
      {"on top of the tower", {-20, 6.2f, -20}, 2.f, NavMesh::AllAreas, false, {}, 0},
      {"on the step", {20, 0.6f, -20}, 1.f, NavMesh::AllAreas, true, {20, 0.4f, -20}, 0.05f},
      {"beside the turned block", {20 + 6.5f, 0, 20}, 1.f, NavMesh::AllAreas, true, {n, 0, 20}, 0.1f},
      {"off the map", {60, 0, 0}, 5.f, NavMesh::AllAreas, false, {}, 0},
  };
  for (const auto& c : cases) {
    NavMeshHit hit;
    EXPECT_EQ(NavMesh::SamplePosition(c.point, c.maxDistance, c.mask, &hit), c.found) << c.what;
    EXPECT_EQ(hit.hit, c.found) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(hit.mask, 1) << c.what;
    EXPECT_LE(hit.distance, c.maxDistance) << c.what;
    EXPECT_NEAR(hit.distance, Vector3::Distance(hit.position, c.point), 1e-4f) << c.what;
    if (!std::isnan(c.expect.x)) {
      EXPECT_NEAR(hit.position.x, c.expect.x, c.tolerance) << c.what;
    }
    EXPECT_NEAR(hit.position.y, c.expect.y, c.tolerance) << c.what;
    EXPECT_NEAR(hit.position.z, c.expect.z, c.tolerance) << c.what;
  }
}

TEST_F(NavYard, RaycastReportsTheWall) {
  NavMeshHit hit;
  EXPECT_TRUE(NavMesh::Raycast({-10, 0, 5}, {10, 0, 5}, &hit, 1));
  EXPECT_TRUE(hit.hit);
  EXPECT_NEAR(hit.position.x, -2.3f, 0.4f);
  EXPECT_NEAR(hit.position.z, 5.f, 0.01f);
  EXPECT_NEAR(hit.normal.x, -1.f, 0.01f);
  EXPECT_NEAR(hit.distance, 7.7f, 0.4f);

  // Past the wall's end the line is clear; the target comes back as the end point.
  EXPECT_FALSE(NavMesh::Raycast({-10, 0, 25}, {10, 0, 25}, &hit, 1));
  EXPECT_FALSE(hit.hit);
  EXPECT_NEAR(hit.position.x, 10.f, 1e-3f);
  EXPECT_NEAR(hit.distance, 20.f, 1e-2f);
  // Raised ends (a unit's transform with a base offset) are read on the surface below.
  EXPECT_FALSE(NavMesh::Raycast({-10, 1.5f, 25}, {10, 1.5f, 25}, nullptr, 1));
  // The turned block stands between these two.
  EXPECT_TRUE(NavMesh::Raycast({10, 0, 10}, {30, 0, 30}, nullptr, 1));
  // A start on no surface (the tower's middle) is blocked at once.
  EXPECT_TRUE(NavMesh::Raycast({-20, 0, -20}, {-10, 0, -20}, &hit, 1));
  EXPECT_EQ(hit.distance, 0.f);
  // An area mask without the walkable area sees no surface at all.
  EXPECT_TRUE(NavMesh::Raycast({-10, 0, 25}, {10, 0, 25}, nullptr, 2));
}

// Random points across the yard at every height up to above the tower: those that find a surface
// near them must all be connected (no walkable island on or inside an obstacle box), and none may
// lie in or on an obstacle.
TEST_F(NavYard, NoWalkableIslandsOnOrInsideObstacles) {
  std::vector<Vector3> points;
  for (int i = 0; i < 600; ++i) {
    Vector3 p{Random::Range(-40.f, 40.f), Random::Range(0.f, 7.f), Random::Range(-40.f, 40.f)};
    NavMeshHit hit;
    if (!NavMesh::SamplePosition(p, 1.f, NavMesh::AllAreas, &hit)) continue;
    EXPECT_FALSE(InsideObstacle(hit.position, 0.5f)) << hit.position.x << "," << hit.position.y << "," << hit.position.z;
    points.push_back(hit.position);
  }
  ASSERT_GT(points.size(), 60u);
  int partial = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath(points[i], points[i + 1], 1, &path));
    if (path.status != NavMeshPathStatus::PathComplete) ++partial;
    EXPECT_LT(Vector3::Distance(path.corners.back(), points[i + 1]), 0.01f);
  }
  EXPECT_EQ(partial, 0);
}

TEST_F(NavYard, AgentsMeetingHeadOnStepAsideAndBothArrive) {
  for (bool avoid : {true, false}) {
    auto* a = AddAgent({-15, 0, -33});
    auto* b = AddAgent({15, 0, -33});
    a->obstacleAvoidance = b->obstacleAvoidance = avoid;
    ASSERT_TRUE(a->SetDestination({15, 0, -33}));
    ASSERT_TRUE(b->SetDestination({-15, 0, -33}));
    float closest = 1e9f;
    int frames = 0;
    for (; frames < 900 && (a->remainingDistance() > 0.05f || b->remainingDistance() > 0.05f); ++frames) {
      Step();
      closest = std::min(closest, Flat(a->transform().position(), b->transform().position()));
    }
    EXPECT_LT(frames, 900) << avoid;
    if (avoid) {
      EXPECT_GT(closest, 1.5f);
    } else {
      EXPECT_LT(closest, 0.2f);
    }
    world->Destroy(a->gameObject());
    world->Destroy(b->gameObject());
    Step();
  }
}

TEST_F(NavYard, AgentWalksRoundAParkedAgent) {
  auto* parked = AddAgent({0, 0, -33});
  auto* a = AddAgent({-15, 0, -33});
  Step();
  ASSERT_TRUE(a->SetDestination({15, 0, -33}));
  float closest = 1e9f;
  int frames = 0;
  for (; frames < 900 && a->remainingDistance() > 0.05f; ++frames) {
    Step();
    closest = std::min(closest, Flat(a->transform().position(), parked->transform().position()));
  }
  EXPECT_LT(frames, 900);
  EXPECT_GT(closest, 1.2f);
  EXPECT_LT(Flat(parked->transform().position(), {0, 0, -33}), 1e-4f);
}

}  // namespace
