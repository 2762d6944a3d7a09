// The follow and mini-map cameras, the radar's dots and rim markers and the off-screen arrows, on
// the test map with the radar HUD put under a canvas as the battle scene has it.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/follow_cam.h"
#include "battle/hud_free_area.h"
#include "battle/radar_control.h"
#include "engine/camera.h"
#include "engine/object_template.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "support/battle_fixture.h"

namespace {

using engine::Color32;
using engine::SceneObject;
using engine::Vector3;

constexpr float kRadius = 22.36068f;

class CamerasRadarTest : public BattleTest {
 protected:
  void SetUp() override {
    engine::Screen::SetSize(1920, 1080);
    BattleTest::SetUp();
    // The HUD as it is drawn: a world nothing draws leaves out where arrows avoid the panels.
    world->GetSystem<engine::RenderSystem>()->setDrawn(true);
    canvas = world->CreateObject("BattleCanvas");
    canvas->AddComponent<engine::Canvas>();
    auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::CanvasScaleMode::ScaleWithScreenSize;
    hud = engine::Instantiate("UI/HUD_Radar", &canvas->transform());
    ASSERT_NE(hud, nullptr);
    radar = hud->transform().Find("Radar")->gameObject()->GetComponent<RadarControl>();
    arrows = hud->transform().Find("ArrowControl")->gameObject()->GetComponent<UIArrowController>();
    ASSERT_TRUE(radar && arrows);
    // What the battle set-up hands the radar.
    battle->radarControl = radar;
    battle->arrowControl = arrows;
    radar->battleScene = battle;
    radar->radius = kRadius;
    radar->resolutionValue = engine::Screen::height() / 57.6f;
    camera = world->FindObjectOfType<engine::Camera>();
    ASSERT_NE(camera, nullptr);
    battle->mainCamera = camera;
    follow = camera->gameObject()->AddComponent<FollowCam>();
    follow->ChangeCameraHeight(16.f);
    player = SpawnPlayer({0, 0, 0});
    follow->SetTarget(player->gameObject());
  }
  void TearDown() override {
    BattleTest::TearDown();
    engine::Screen::Reset();
  }

  // An opponent in the ranking battle's way: computer-driven, on nobody's team.
  Unit* Enemy(Vector3 pos, bool awake, TeamID team = TeamID::soloTeam) {
    Unit* u = Spawn(pos, 0.f, team, true);
    u->ai_state = awake ? AI_state::seachingTarget : AI_state::ready;
    battle->enemyUnitList.emplace_back(u);
    return u;
  }
  // One radar frame, straight after the units were arranged (before their AI moves them).
  void Rebuild() {
    engine::Canvas::ForceUpdateCanvases();
    radar->LateUpdate();
  }
  static std::vector<SceneObject*> Active(const std::vector<engine::Ref<SceneObject>>& list) {
    std::vector<SceneObject*> out;
    for (const auto& r : list)
      if (r && r->activeSelf()) out.push_back(r.get());
    return out;
  }
  std::vector<UIArrowObj*> ActiveArrows() const {
    std::vector<UIArrowObj*> out;
    for (const auto& a : arrows->arrowObjectList)
      if (a && a->gameObject()->activeSelf()) out.push_back(a.get());
    return out;
  }
  Vector3 FromCenter(SceneObject* o) const {
    return o->transform().position() - radar->center->transform().position();
  }
  bool InView(Vector3 p) const {
    Vector3 vp = camera->WorldToViewportPoint(p);
    return vp.z > 0 && vp.x >= 0 && vp.x <= 1 && vp.y >= 0 && vp.y <= 1;
  }

  SceneObject* canvas = nullptr;
  SceneObject* hud = nullptr;
  RadarControl* radar = nullptr;
  UIArrowController* arrows = nullptr;
  engine::Camera* camera = nullptr;
  FollowCam* follow = nullptr;
  Unit* player = nullptr;
};

void ExpectXY(Vector3 v, float x, float y, float tol = 0.02f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
}

// Unit-length screen direction of v.
Vector3 Dir2(Vector3 v) {
  float m = std::sqrt(v.x * v.x + v.y * v.y);
  return m > 0 ? Vector3(v.x / m, v.y / m, 0) : Vector3();
}

TEST_F(CamerasRadarTest, FirstEnableFillsThePoolsAndScalesTheRadarToTheScreen) {
  EXPECT_EQ(radar->nearObjList.size(), 20u);
  EXPECT_EQ(radar->overObjList.size(), 20u);
  EXPECT_EQ(arrows->arrowObjectList.size(), 20u);
  EXPECT_FLOAT_EQ(radar->mapScale, 1920.f / 384.f);
  for (const auto& m : radar->nearObjList) {
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->activeSelf());
    EXPECT_EQ(m->transform().parent(), &radar->center->transform());
  }
  // The arrows are found under the canvas the HUD was put under, right after the HUD piece.
  EXPECT_EQ(arrows->canvas.get(), canvas->GetComponent<engine::Canvas>());
  for (const auto& a : arrows->arrowObjectList) {
    EXPECT_EQ(a->transform().parent(), &canvas->transform());
    EXPECT_FALSE(a->gameObject()->activeSelf());
  }
  EXPECT_EQ(arrows->arrowObjectList[0]->transform().GetSiblingIndex(), hud->transform().GetSiblingIndex() + 1);
}

TEST_F(CamerasRadarTest, ArrowsFindTheCanvasWhenTheHudIsBuiltWithIt) {
  // As the generated battle scene has it: canvas and HUD built together, then woken.
  auto tmpl = engine::ObjectTemplate::FromJson(
      "Test/HudCanvas", nlohmann::json::parse(R"({"name": "OtherCanvas", "components": [{"type": "Canvas"}],
        "children": [{"name": "Radar", "template": "UI/HUD_Radar"}]})"));
  SceneObject* other = engine::Instantiate(*tmpl);
  ASSERT_NE(other, nullptr);
  engine::Transform* node = other->transform().Find("Radar/ArrowControl");
  ASSERT_NE(node, nullptr);
  auto* ctl = node->gameObject()->GetComponent<UIArrowController>();
  ASSERT_NE(ctl, nullptr);
  EXPECT_EQ(ctl->canvas.get(), other->GetComponent<engine::Canvas>());
  ASSERT_EQ(ctl->arrowObjectList.size(), 20u);
  EXPECT_EQ(ctl->arrowObjectList[19]->transform().parent(), &other->transform());
}

TEST_F(CamerasRadarTest, AwakeEnemyIsADotAtItsBearingAndDistance) {
  Enemy({0, 0, 10}, true);  // straight ahead in +z
  Rebuild();
  auto dots = Active(radar->nearObjList);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_TRUE(Active(radar->overObjList).empty());
  const float s = radar->mapScale;  // 5 screen pixels per unit at 1920 wide
  ExpectXY(FromCenter(dots[0]), 7.0710678f * s, 7.0710678f * s);

  // Where the canvas draws it: up and to the right of the radar's centre.
  auto dotRect = engine::UILayout::WorldRect(*dots[0]);
  ASSERT_TRUE(dotRect);
  const Vector3 c = radar->center->transform().position();
  EXPECT_NEAR(dotRect->center().x - c.x, 7.0710678f * s, 0.05f);
  EXPECT_NEAR(dotRect->center().y - c.y, 7.0710678f * s, 0.05f);
}

TEST_F(CamerasRadarTest, SleepingEnemiesWithinEightyUnitsSitOnTheRimPointingOutward) {
  Unit* near = Enemy({0, 0, 50}, false);
  Enemy({-81, 0, 0}, false);  // beyond the map's walls, but the radar does not care
  Rebuild();
  EXPECT_TRUE(Active(radar->nearObjList).empty());
  auto rim = Active(radar->overObjList);
  ASSERT_EQ(rim.size(), 1u);
  const float r = kRadius * radar->mapScale;
  ExpectXY(FromCenter(rim[0]), 0.70710678f * r, 0.70710678f * r);
  // The head points away from the centre.
  Vector3 head = rim[0]->transform().Find("Arrow")->up();
  ExpectXY(head, 0.70710678f, 0.70710678f, 1e-3f);

  // Moving it round to -x: the same marker follows and turns.
  near->transform().setPosition({-50, 0, 0});
  Rebuild();
  rim = Active(radar->overObjList);
  ASSERT_EQ(rim.size(), 1u);
  Vector3 off = FromCenter(rim[0]);
  ExpectXY(Dir2(off), -0.70710678f, 0.70710678f, 1e-3f);
  EXPECT_NEAR(std::sqrt(off.x * off.x + off.y * off.y), r, 0.05f);
  ExpectXY(rim[0]->transform().Find("Arrow")->up(), -0.70710678f, 0.70710678f, 1e-3f);

  // At exactly 80 it is still drawn.
  near->transform().setPosition({0, 0, -80});
  Rebuild();
  EXPECT_EQ(Active(radar->overObjList).size(), 1u);
}

TEST_F(CamerasRadarTest, OffScreenEnemiesBetweenTenAndFortyUnitsGetAnArrowWithTheirDistance) {
  struct Case {
    float dist;
    bool arrow;
    Color32 color;
  };
  const Color32 far(0, 255, 239, 160), nearColor(255, 200, 0, 160);
  // Behind the camera's back (bearing 126.87 degrees), below the bottom of the view.
  const Vector3 back(0.8f, 0, -0.6f);
  for (const Case& c : {Case{30, true, far}, Case{15, true, nearColor}, Case{45, false, far}}) {
    SCOPED_TRACE(c.dist);
    battle->enemyUnitList.clear();
    Unit* e = Enemy(back * c.dist, true);
    ASSERT_FALSE(InView(e->transform().position()));
    Rebuild();
    auto shown = ActiveArrows();
    if (!c.arrow) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    UIArrowObj* a = shown[0];
    EXPECT_EQ(a->distText->text, std::to_string(static_cast<int>(c.dist)) + " m");
    EXPECT_EQ(Color32::From(a->distText->color), c.color);
    for (const auto& img : a->alphaImages) EXPECT_EQ(Color32::From(img->color), c.color);
    // On the ring fitted inside the screen's edge, near its bottom, the head pointing the same way.
    Vector3 off = a->transform().position() - arrows->center->transform().position();
    const engine::Vector2 ring = radar->ArrowRing();
    EXPECT_GT(ring.y, engine::Screen::height() * 0.35f);
    EXPECT_GT(ring.x, ring.y) << "wider than tall on a wide screen";
    ExpectXY(off, 0.14142136f * ring.x, -0.98994949f * ring.y, 0.05f);
    ExpectXY(a->arrowObj->transform().up(), 0.14142136f, -0.98994949f, 1e-3f);
  }

  // With the camera looking up at the sky everything is out of view (behind it, too): ten units
  // is the nearest that gets an arrow.
  camera->transform().setEulerAngles({-90, 0, 0});
  for (float d : {9.9f, 10.f}) {
    SCOPED_TRACE(d);
    battle->enemyUnitList.clear();
    Enemy({0, 0, d}, true);
    Rebuild();
    EXPECT_EQ(ActiveArrows().size(), d >= 10.f ? 1u : 0u);
  }
  follow->SetTarget(player->gameObject());
  camera->transform().setRotation(engine::Quaternion(0.4f, -0.4f, 0.2f, 0.8f));

  // In view: no arrow, however near.
  battle->enemyUnitList.clear();
  const Vector3 ahead = player->transform().position() + Vector3(-0.8f, 0, 0.6f) * 12.f;
  ASSERT_TRUE(InView(ahead));
  Enemy(ahead, true);
  Rebuild();
  EXPECT_TRUE(ActiveArrows().empty());
}

TEST_F(CamerasRadarTest, ArrowsAreAFixedSetOfTwentyWhoseLabelsNeverOverlap) {
  // All round the player, out of view.
  for (int i = 0; i < 24; ++i) {
    const float b = static_cast<float>(i) * 15.f * engine::Mathf::Deg2Rad;
    Enemy(player->transform().position() + Vector3(std::sin(b), 0, std::cos(b)) * 38.f, false);
  }
  Rebuild();
  auto shown = ActiveArrows();
  EXPECT_EQ(shown.size(), 20u);
  EXPECT_GE(radar->targetIndex, 20);
  EXPECT_EQ(arrows->arrowObjectList.size(), 20u);
  engine::Canvas::ForceUpdateCanvases();
  std::vector<engine::Rect> boxes;
  for (UIArrowObj* a : shown) boxes.push_back(*hud_free_area::PieceRect(*a->gameObject()));
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(hud_free_area::Overlaps(boxes[i], boxes[j])) << i << " " << j;

  // Bunched on one bearing, the arrows slide apart along the ring, and those with no room left
  // are not shown rather than drawn over the others.
  battle->enemyUnitList.clear();
  for (int i = 0; i < 24; ++i) Enemy(Vector3(24.f + 0.5f * i, 0, -18.f), false);
  Rebuild();
  shown = ActiveArrows();
  EXPECT_GT(shown.size(), 3u);
  boxes.clear();
  for (UIArrowObj* a : shown) boxes.push_back(*hud_free_area::PieceRect(*a->gameObject()));
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(hud_free_area::Overlaps(boxes[i], boxes[j])) << i << " " << j;
}

TEST_F(CamerasRadarTest, RadarCentresOnTheNewFocusUnitAndShowsOnlyItsOpponents) {
  Unit* destroyer = Enemy({20, 0, 20}, true);
  Enemy({20, 0, 30}, true);  // 10 units ahead of the destroyer
  Unit* farOther = Enemy({-20, 0, -20}, true);
  // The player's mech is destroyed; the camera and radar move to the destroyer.
  player->isAlive = false;
  battle->focusUnit = destroyer;
  Rebuild();
  auto dots = Active(radar->nearObjList);
  ASSERT_EQ(dots.size(), 2u);  // neither the focus unit itself nor the wreck
  const float s = radar->mapScale;
  ExpectXY(FromCenter(dots[0]), 7.0710678f * s, 7.0710678f * s);
  Vector3 toFar = farOther->transform().position() - destroyer->transform().position();
  EXPECT_NEAR(std::sqrt(FromCenter(dots[1]).x * FromCenter(dots[1]).x + FromCenter(dots[1]).y * FromCenter(dots[1]).y),
              toFar.magnitude() * s, 0.05f);

  // In a defense battle the allies on the focus unit's team are left off; the others stay.
  battle->enemyUnitList.clear();
  battle->focusUnit = player;
  player->isAlive = true;
  Unit* ally = Spawn({5, 0, 5}, 0, TeamID::blueTeam, true);
  ally->ai_state = AI_state::seachingTarget;
  Unit* bot = Spawn({5, 0, -5}, 0, TeamID::redTeam, true);
  bot->ai_state = AI_state::seachingTarget;
  battle->unitBotList = {ally, bot};
  Rebuild();
  dots = Active(radar->nearObjList);
  ASSERT_EQ(dots.size(), 1u);
  ExpectXY(FromCenter(dots[0]), 0.f, -7.0710678f * radar->mapScale);  // the red bot
}

TEST_F(CamerasRadarTest, DotPoolGrowsByTwentyWhenUsedUp) {
  for (int i = 0; i < 25; ++i) Enemy({-12.f + i, 0, 8}, true);
  Rebuild();
  EXPECT_EQ(radar->nearObjList.size(), 40u);
  EXPECT_EQ(Active(radar->nearObjList).size(), 25u);
  // Fewer next frame: the pool stays, the spare dots go dark.
  battle->enemyUnitList.resize(3);
  Rebuild();
  EXPECT_EQ(radar->nearObjList.size(), 40u);
  EXPECT_EQ(Active(radar->nearObjList).size(), 3u);
}

TEST_F(CamerasRadarTest, RadarRunsEveryFrameAndGoesDarkWithoutAFocusUnit) {
  Enemy({0, 0, 50}, false);  // sleeping and far: nothing wakes it
  Enemy({0, 0, -30}, false);
  Step();
  EXPECT_EQ(Active(radar->overObjList).size(), 2u);
  EXPECT_EQ(ActiveArrows().size(), 1u);
  // Where nothing draws the HUD, the radar is left as it was.
  world->GetSystem<engine::RenderSystem>()->setDrawn(false);
  battle->focusUnit = nullptr;
  Step();
  EXPECT_EQ(Active(radar->overObjList).size(), 2u);
  world->GetSystem<engine::RenderSystem>()->setDrawn(true);
  Step();
  EXPECT_TRUE(Active(radar->overObjList).empty());
  EXPECT_TRUE(ActiveArrows().empty());
}

TEST_F(CamerasRadarTest, CameraHeightSetsTheOffsetFromTheTarget) {
  for (float h : {16.f, 22.f}) {
    follow->ChangeCameraHeight(h);
    follow->SetTarget(player->gameObject());
    Vector3 off = camera->transform().position() - player->transform().position();
    EXPECT_NEAR(off.x, 0.6f * h, 1e-4f);
    EXPECT_NEAR(off.y, h, 1e-4f);
    EXPECT_NEAR(off.z, -0.4f * h, 1e-4f);
  }
  EXPECT_NEAR(follow->AddX, -13.2f, 1e-5f);
  EXPECT_NEAR(follow->AddZ, 8.8f, 1e-5f);
}

TEST_F(CamerasRadarTest, BattleCameraLooksDownFromItsFixedAngle) {
  // The quaternion (0.4, -0.4, 0.2, 0.8): 53.13 degrees down, yaw -53.13.
  Vector3 f = camera->transform().forward();
  EXPECT_NEAR(f.y, -0.8f, 1e-4f);
  EXPECT_NEAR(f.x, -0.6f * 0.8f, 1e-4f);
  EXPECT_NEAR(f.z, 0.6f * 0.6f, 1e-4f);
  // Which keeps the followed mech in view.
  EXPECT_TRUE(InView(player->transform().position()));
}

// Moves its object in Update, as a mech does.
class Mover : public engine::Component {
 public:
  Vector3 step;
  void Update() override { transform().setPosition(transform().position() + step); }
};

TEST_F(CamerasRadarTest, FollowGlidesTowardsTheTargetAfterItMoved) {
  SceneObject* target = world->CreateObject("Target");
  follow->SetTarget(target);  // a battle camera jumps
  const Vector3 offset(9.6f, 16, -6.4f);
  EXPECT_NEAR((camera->transform().position() - offset).magnitude(), 0.f, 1e-4f);

  // Moved in this frame's Update: the camera already heads for the new place (5 x 1/60 of the way).
  auto* mover = target->AddComponent<Mover>();
  mover->step = Vector3(6, 0, 0);
  Step();
  mover->step = Vector3();
  EXPECT_NEAR(camera->transform().position().x, offset.x + 6.f * 5.f / 60.f, 1e-4f);
  EXPECT_NEAR((follow->Pos - (Vector3(6, 0, 0) + offset)).magnitude(), 0.f, 1e-4f);

  float last = 1e9f;
  for (int i = 0; i < 6; ++i) {
    StepSeconds(0.25f);
    float gap = (camera->transform().position() - follow->Pos).magnitude();
    EXPECT_LT(gap, last);
    last = gap;
  }
  EXPECT_LT(last, 0.01f);
}

TEST_F(CamerasRadarTest, OnlyALobbyCameraWithoutForceChangeGlidesToANewTarget) {
  struct Case {
    FollowCamType type;
    bool force;
    bool jumps;
  };
  SceneObject* target = world->CreateObject("Target");
  target->transform().setPosition({30, 0, 30});
  for (const Case& c : {Case{FollowCamType::battle, false, true}, Case{FollowCamType::battle, true, true},
                        Case{FollowCamType::lobby, false, false}, Case{FollowCamType::lobby, true, true}}) {
    SCOPED_TRACE(static_cast<int>(c.type) * 2 + c.force);
    follow->type = FollowCamType::battle;
    follow->SetTarget(player->gameObject());
    follow->type = c.type;
    follow->SetTarget(target, c.force);
    Vector3 goal = target->transform().position() + Vector3(9.6f, 16, -6.4f);
    EXPECT_EQ((camera->transform().position() - goal).magnitude() < 1e-4f, c.jumps);
    EXPECT_EQ(follow->m_target.get(), target);
  }
}

TEST_F(CamerasRadarTest, LobbyCameraKeepsItsScenePose) {
  SceneObject* o = world->CreateObject("LobbyCam");
  o->SetActive(false);
  auto* cam = o->AddComponent<FollowCam>();
  cam->type = FollowCamType::lobby;
  o->transform().setEulerAngles({20, 180, 0});
  const engine::Quaternion before = o->transform().rotation();
  o->SetActive(true);
  EXPECT_EQ(o->transform().rotation(), before);
}

TEST_F(CamerasRadarTest, MinimapCameraJumpsAboveTheTargetAndFollows) {
  SceneObject* o = world->CreateObject("MinimapCamera");
  auto* mini = o->AddComponent<MinimapCam>();
  mini->SetTarget(player->gameObject());
  EXPECT_NEAR((o->transform().position() - Vector3(0, 50, 0)).magnitude(), 0.f, 1e-4f);
  mini->OnChangeCharControl(nullptr);  // no unit: the target stays
  EXPECT_EQ(mini->m_target.get(), player->gameObject());

  SceneObject* target = world->CreateObject("Target");
  target->transform().setPosition({12, 0, -4});
  mini->SetTarget(target);
  target->transform().setPosition({0, 0, 0});
  Step();
  Vector3 p = o->transform().position();
  EXPECT_NEAR(p.x, 12.f - 12.f * 10.f / 60.f, 1e-4f);
  EXPECT_NEAR(p.y, 50.f, 1e-4f);
  StepSeconds(2.f);
  EXPECT_LT((o->transform().position() - Vector3(0, 50, 0)).magnitude(), 0.01f);
}

}  // namespace
