// Scenery between the battle camera and the mechs the player follows turns to glass and back.
#include <gtest/gtest.h>

#include "battle/occluder_fade.h"
#include "engine/camera.h"
#include "engine/material.h"
#include "engine/render.h"
#include "support/battle_fixture.h"

using engine::BoundingBox;
using engine::Vector3;

TEST(OccluderFadeGeometry, SegmentMeetsTheBoxOnlyWhereItCrossesIt) {
  const BoundingBox box({-1, 0, -1}, {1, 2, 1});
  struct Case {
    Vector3 a, b;
    bool hit;
  };
  const Case cases[] = {
      {{-5, 1, 0}, {5, 1, 0}, true},    // straight through
      {{-5, 3, 0}, {5, 3, 0}, false},   // over the top
      {{-5, 1, 0}, {-2, 1, 0}, false},  // stops short
      {{0, 10, -10}, {0, 1, 0}, true},  // ends inside
      {{0, 10, -10}, {0, 0.5f, 2}, true},  // from above and behind, down through the top
      {{3, 1, 3}, {3, 1, -3}, false},   // beside it, parallel to a face
  };
  for (const Case& c : cases) EXPECT_EQ(OccluderFade::SegmentHitsBox(c.a, c.b, box), c.hit);
  EXPECT_FALSE(OccluderFade::SegmentHitsBox({-5, 1, 0}, {5, 1, 0}, BoundingBox()));
}

class OccluderFadeTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    if (HasFatalFailure()) return;
    camera = world->FindObjectOfType<engine::Camera>();
    ASSERT_NE(camera, nullptr);
    fade = camera->gameObject()->AddComponent<OccluderFade>();
    wall = world->Find("Wall_Center")->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(wall, nullptr);
    original = wall->sharedMaterial();
  }
  engine::Camera* camera = nullptr;
  OccluderFade* fade = nullptr;
  engine::MeshRenderer* wall = nullptr;
  std::shared_ptr<engine::Material> original;
};

TEST_F(OccluderFadeTest, AWallBeforeTheTargetFadesInAQuarterSecondAndComesBack) {
  // The camera at (0, 24, -24) looks at the player in the open and at an opponent behind the
  // centre wall (x 19 to 21).
  Unit* me = SpawnPlayer({0.f, 0.f, -10.f});
  Unit* rival = Spawn({22.f, 0.f, 0.f});
  fade->focus = me;
  Step(30);
  EXPECT_FLOAT_EQ(fade->FadeOf(wall), 0.f) << "nothing stands before the player";

  fade->target = rival;
  Step(8);
  const float halfway = fade->FadeOf(wall);
  EXPECT_GT(halfway, 0.2f);
  EXPECT_LT(halfway, 0.8f) << "it fades, not snaps";
  Step(10);
  EXPECT_FLOAT_EQ(fade->FadeOf(wall), 1.f);
  ASSERT_NE(wall->sharedMaterial(), original);
  EXPECT_EQ(wall->sharedMaterial()->shader(), engine::Shader::Find("Kestrix/Highlight"));
  EXPECT_NEAR(wall->sharedMaterial()->color().a, fade->seeThroughAlpha, 1e-4f);
  EXPECT_EQ(original->shader(), engine::Shader::Find("Standard")) << "the shared material itself is untouched";
  for (const char* other : {"Wall_North", "Wall_South", "Block", "Ground"})
    EXPECT_FLOAT_EQ(fade->FadeOf(world->Find(other)->GetComponent<engine::MeshRenderer>()), 0.f) << other;

  rival->transform().setPosition({-10.f, 0.f, 10.f});  // out in the open
  Step(20);
  EXPECT_FLOAT_EQ(fade->FadeOf(wall), 0.f);
  EXPECT_EQ(wall->sharedMaterial(), original) << "its own material back";
  EXPECT_TRUE(fade->faded().empty());
}

TEST_F(OccluderFadeTest, UnitsNeverFade) {
  Unit* me = SpawnPlayer({0.f, 0.f, 0.f});
  Unit* between = Spawn({0.f, 0.f, -6.f});  // right before the player, under the camera's line
  fade->focus = me;
  Step(30);
  for (const auto& f : fade->faded()) EXPECT_EQ(f.renderer->gameObject()->GetComponentInParent<Unit>(), nullptr);
  EXPECT_NE(between, nullptr);
}
