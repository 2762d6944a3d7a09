/*
 * Takes effects from the object pool and checks that they end by themselves, start over on each
 * activation and do not carry state from one use into the next. Most tests switch an object off
 * and on again to stand for its reuse, then step to just before and just after the moment of
 * change. The last test needs no pool: it puts two rotation helpers on plain objects.
 */
#include <string>

#include "core/object_pool_manager.h"
#include "engine/material.h"
#include "engine/render.h"
#include "field/auto_rotation_object.h"
#include "field/ignore_parent_rotation.h"
#include "field/particle_life.h"
#include "field/pulsewave_effect.h"
#include "support/battle_fixture.h"

class EffectHelpersTest : public BattleTest {
 protected:
  // The number of objects of this path the pool counts as handed out; it has to fall back to 0
  // once an effect has returned.
  static int InUse(const std::string& path) { return ObjectPoolManager::instance()->GetCountObjectType(path); }
};

// Every one-shot effect the battle takes from the pool comes back on its own.
TEST_F(EffectHelpersTest, OneShotEffectsReturnToThePoolAfterTheirLife) {
  for (const char* path : {"Effect/Explosion_missile", "Effect/Impulse_flare", "Effect/Explosion_bot", "Effect/Explosion_emp",
                           "Effect/GenEffect", "Effect/pulsewave_hacking", "Effect/getEnergyOrb", "Effect/HealEffectInstant"}) {
    SCOPED_TRACE(path);
    engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject(path, true);
    ASSERT_NE(fx, nullptr);
    ParticleLife* life = fx->GetComponent<ParticleLife>();
    ASSERT_NE(life, nullptr);
    EXPECT_FALSE(life->isEndless);
    // The life is turned into whole frames, and the checks lie two frames on either side. A life
    // of 1.5 s would give 90 frames: still active at 88, switched off by 92.
    const int frames = static_cast<int>(life->lifeTime * 60.f);
    Step(frames - 2);
    EXPECT_TRUE(fx->activeSelf()) << "still playing just before its life ends";
    Step(4);
    EXPECT_FALSE(fx->activeSelf());
    EXPECT_EQ(InUse(path), 0);
  }
}

TEST_F(EffectHelpersTest, AnAttachedEffectComesBackUnderThePoolManagerEachActivation) {
  Unit* u = Spawn({0, 0, 0});
  engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/Explosion_missile", true);
  ASSERT_NE(fx, nullptr);
  for (int round = 0; round < 2; ++round) {
    // Attached anew in each round, because the return at the end of the round before moved the
    // effect back under the pool manager.
    fx->transform().SetParent(&u->transform(), false);
    // In the first round GetObject has already switched the effect on. In the second it is off
    // after its return, and switching it on must start a full new life.
    if (round == 1) fx->SetActive(true);
    StepSeconds(1.45f);
    EXPECT_TRUE(fx->activeSelf());
    StepSeconds(0.1f);
    EXPECT_FALSE(fx->activeSelf());
    EXPECT_EQ(fx->transform().parent(), &ObjectPoolManager::instance()->transform());
  }
}

TEST_F(EffectHelpersTest, EndlessEffectsStayAndEarlyDeactivationCancelsTheWait) {
  engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/GenEffect", true);
  ASSERT_NE(fx, nullptr);
  ParticleLife* life = fx->GetComponent<ParticleLife>();
  life->isEndless = true;
  // The first activation happened before the flag was set. Switching off and on starts a new one
  // that sees the effect as endless.
  fx->SetActive(false);
  fx->SetActive(true);
  StepSeconds(5.f);
  EXPECT_TRUE(fx->activeSelf());

  life->isEndless = false;
  life->lifeTime = 1.f;
  fx->SetActive(false);
  fx->SetActive(true);
  StepSeconds(0.6f);
  fx->SetActive(false);  // switched off early, then reused
  fx->SetActive(true);
  // By now 1.2 s have passed since the first activation but 0.6 s since the second. A wait left
  // over from the first would have ended the effect at 1 s; the next 0.5 s bring the second to 1.1
  // s.
  StepSeconds(0.6f);
  EXPECT_TRUE(fx->activeSelf()) << "the first life's wait must not end the second";
  StepSeconds(0.5f);
  EXPECT_FALSE(fx->activeSelf());
}

TEST_F(EffectHelpersTest, PulseWaveGrowsFromZeroAndFadesEachActivation) {
  engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/pulsewave_hacking", true);
  ASSERT_NE(fx, nullptr);
  engine::Transform* wave = fx->transform().Find("Wave");
  ASSERT_NE(wave, nullptr);
  PulsewaveEffect* pulse = wave->gameObject()->GetComponent<PulsewaveEffect>();
  ASSERT_NE(pulse, nullptr);
  auto* renderer = wave->gameObject()->GetComponent<engine::MeshRenderer>();
  // Read before any fading, so it serves as the full colour for both rounds. The second round
  // compares against it to show that the fade was undone.
  const engine::Color initial = renderer->material()->GetColor("_TintColor");
  for (int round = 0; round < 2; ++round) {
    // Checked right after activation, without a Step. In the second round this shows that
    // switching on resets the size at once, so no frame shows the old one.
    EXPECT_EQ(wave->localScale(), engine::Vector3::zero());
    // Six frames are 0.1 s: long enough for some growth, but before the fade starts.
    Step(6);
    const float grown = wave->localScale().x;
    EXPECT_GT(grown, 0.f);
    EXPECT_LT(grown, pulse->ScaleSize.x);
    EXPECT_FALSE(pulse->isFadeOut);
    EXPECT_EQ(renderer->material()->GetColor("_TintColor"), initial);
    // Goes half a second beyond the fade delay, so that the alpha has visibly dropped.
    StepSeconds(pulse->FadeOutDelay + 0.5f);
    EXPECT_TRUE(pulse->isFadeOut);
    EXPECT_LT(renderer->material()->GetColor("_TintColor").a, initial.a);
    EXPECT_GT(wave->localScale().x, grown);
    // Switched off halfway and reused: it starts over.
    fx->SetActive(false);
    fx->SetActive(true);
  }
}

TEST_F(EffectHelpersTest, AttachedEffectStaysUprightAndTurntableTurnsAndResets) {
  engine::SceneObject* parent = world->CreateObject("Parent");
  engine::SceneObject* child = world->CreateObject("Child");
  child->transform().SetParent(&parent->transform(), false);
  child->AddComponent<IgnoreParentRotation>();
  // The parent turns after the child was attached. The Step gives the helper a frame to put the
  // child's world rotation back to identity.
  parent->transform().setEulerAngles({0.f, 90.f, 30.f});
  Step();
  EXPECT_LT(engine::Quaternion::Angle(child->transform().rotation(), engine::Quaternion::identity()), 0.01f);

  engine::SceneObject* model = world->CreateObject("Model");
  auto* turn = model->AddComponent<AutoRotationObject>();
  EXPECT_EQ(turn->speed, 20.f);
  Step(60);
  EXPECT_NEAR(model->transform().eulerAngles().y, 0.f, 0.01f) << "still while off";
  turn->isOn = true;
  Step(60);
  // One second at the default speed of 20 degrees per second.
  EXPECT_NEAR(model->transform().eulerAngles().y, 20.f, 0.1f);
  model->transform().setEulerAngles({10.f, 75.f, 0.f});
  turn->ResetRotation();
  EXPECT_NEAR(model->transform().eulerAngles().x, 10.f, 0.01f);
  // The reset replaces the yaw of 75 with 190 and leaves the pitch of 10 alone. No Step lies in
  // between, so the running turntable adds nothing.
  EXPECT_NEAR(model->transform().eulerAngles().y, 190.f, 0.01f);
}
