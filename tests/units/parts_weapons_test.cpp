/*
 * Checks how a mech's parts and guns look and act: dissolving after a break, highlight and paint
 * materials, arm pose flags, and firing. Tests act on a unit, a part or a gun and then move the
 * shared world on with Step(), 1/60 s at a time, so the dissolve, the muzzle flash and the later
 * shotgun pellets show up only as frames pass. Firing goes through the unit's state: isShotReady
 * permits the shot and ammoCount pays for it.
 */
#include "core/object_pool_manager.h"
#include "engine/animation.h"
#include "engine/material.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/time.h"
#include "field/bullet_obj.h"
#include "units/parts.h"
#include "units/unit_test_support.h"
#include "units/weapons.h"

using namespace engine;

namespace {

// Flags the part as dissolving and counts the frames until dissolveValue reaches 0. The cap of
// 1000 turns a part that never dissolves into a failed count instead of an endless loop.
int FramesToDissolve(UnitTest& t, Parts* p, std::function<void()> step) {
  p->isDestroyProcess = true;
  int frames = 0;
  while (p->dissolveValue > 0.f && frames < 1000) {
    step();
    ++frames;
  }
  (void)t;
  return frames;
}

}  // namespace

TEST_F(UnitTest, DissolveFallsTwoHundredthsPerRendererPerFrame) {
  Unit* u = MakeUnit(14001, 12001, 11001, 0, 0, 0, 0, 15001);
  ASSERT_EQ(u->_head->renders.size(), 5u);
  ASSERT_EQ(u->_backpack->renders.size(), 1u);
  // Each renderer takes 0.02 off the part's single dissolveValue: the head's five take 0.1 a frame
  // and need 10 frames, the backpack's one needs 50. The backpack is flagged only by the second
  // call, so the head's frames cost it nothing.
  EXPECT_EQ(FramesToDissolve(*this, u->_head.get(), [&] { Step(); }), 10);
  EXPECT_EQ(FramesToDissolve(*this, u->_backpack.get(), [&] { Step(); }), 50);
  // The head enters its last frame at 0.1 and its renderers show 0.1, 0.08, 0.06, 0.04 and 0.02;
  // the value drops to 0 only after the fifth is written.
  EXPECT_NEAR(u->_head->renders[4]->material()->GetFloat("_Progress"), 0.02f, 1e-5f)
      << "later renderers get smaller values in the same frame";
}

TEST_F(UnitTest, BreakingAnAiMechsPartDissolvesAfterTwoSeconds) {
  Unit* ai = MakeStandardUnit();
  ai->isAIControl = true;
  Parts* head = ai->_head.get();
  head->BreakParts();
  EXPECT_TRUE(head->GetComponent<BoxCollider>()->enabled());
  EXPECT_TRUE(head->GetComponent<Rigidbody>()->useGravity);
  // 119 frames are 1.98 s, just short of the delay; two more make 2.02 s.
  Step(119);
  EXPECT_FALSE(head->isDestroyProcess);
  Step(2);
  EXPECT_TRUE(head->isDestroyProcess);
  EXPECT_EQ(head->renders[0]->material()->shader()->name(), "Kestrix/DissolveEdge");

  Unit* player = MakeStandardUnit();
  player->_head->BreakParts();
  Step(200);
  EXPECT_FALSE(player->_head->isDestroyProcess) << "the player's parts stay on the field";
}

TEST_F(UnitTest, DeselectGivesPartsTheirFirstMaterialAndWeaponsTheirOwn) {
  Unit* u = MakeStandardUnit();
  Parts* head = u->_head.get();
  Weapons* gun = u->_weapon_main.get();
  u->AllPartsSelectAction(true);
  for (auto& r : head->renders) EXPECT_EQ(r->sharedMaterial(), head->selectedMat);
  for (auto& r : gun->renders) EXPECT_EQ(r->sharedMaterial(), gun->selectedMat);
  u->AllPartsSelectAction(false);
  for (auto& r : head->renders) EXPECT_EQ(r->sharedMaterial(), head->originalMat);
  // Parts keep one original material for all their renderers, weapons one for each renderer by
  // index. With fewer than two renderers the index would prove nothing.
  ASSERT_GE(gun->renders.size(), 2u);
  for (size_t j = 0; j < gun->renders.size(); ++j) EXPECT_EQ(gun->renders[j]->sharedMaterial(), gun->originalMat[j]);
  EXPECT_NE(gun->originalMat[0]->path(), "Materials/DissolvePartMat");
}

TEST_F(UnitTest, PaintReachesEveryPartButNotTheWeapons) {
  Unit* u = MakeStandardUnit();
  u->SetPartsColor(Color32(255, 0, 0));
  for (Parts* p : {u->_head.get(), u->_body.get(), u->_leg.get(), u->_arm_left.get()})
    for (auto& r : p->renders) EXPECT_EQ(Color32::From(r->material()->GetColor("_PartsColor")), Color32(255, 0, 0));
  EXPECT_NE(Color32::From(u->_weapon_main->renders[0]->material()->GetColor("_PartsColor")), Color32(255, 0, 0));
  EXPECT_EQ(u->unitSaveData->mechColor, Color32(255, 0, 0));
}

TEST_F(UnitTest, GunPoseGuardAndForceIdle) {
  Unit* u = MakeStandardUnit();
  Animator* a = u->_arm_right->ani.get();
  // The flags are not exclusive: guard stays set under gunshot, while swing drops gunshot.
  // forceIdle itself stays set until ResetAniTrigger.
  u->_arm_right->SetPartAni(AniType::guard);
  u->_arm_right->SetPartAni(AniType::gunshot);
  EXPECT_TRUE(a->GetBool("act_guard")) << "only forceIdle clears the guard";
  EXPECT_TRUE(a->GetBool("act_gunshot"));
  u->_arm_right->SetPartAni(AniType::swing);
  EXPECT_TRUE(a->GetBool("act_swing"));
  EXPECT_FALSE(a->GetBool("act_gunshot"));
  u->_arm_right->SetPartAni(AniType::forceIdle);
  EXPECT_FALSE(a->GetBool("act_guard"));
  EXPECT_TRUE(a->GetBool("act_forceIdle"));
  u->_arm_right->ResetAniTrigger();
  EXPECT_FALSE(a->GetBool("act_forceIdle"));
}

TEST_F(UnitTest, EmptyMagazineClicksForThePlayerOnlyAndSpawnsNothing) {
  Unit* player = MakeStandardUnit();
  SoundManager::instance()->Listener = player->gameObject()->AddComponent<AudioListener>();
  Unit* ai = MakeStandardUnit();
  ai->isAIControl = true;
  for (Unit* u : {player, ai}) {
    u->isShotReady = true;
    u->ammoCount = 0;
    u->_weapon_main->Fire();
  }
  Step();
  EXPECT_EQ(audio().CountPlays("se_blank_shot"), 1);
  EXPECT_EQ(ObjectPoolManager::instance()->GetCountObjectType("Prefabs/BulletObj"), -1) << "no shot was taken";
}

TEST_F(UnitTest, FireWaitsForTheGunPoseAndSpendsAmmoWhetherOrNotAShotCame) {
  Unit* u = MakeStandardUnit();
  int ammo = u->ammoCount;
  u->isShotReady = false;
  u->_weapon_main->Fire();
  EXPECT_EQ(u->ammoCount, ammo);
  u->isShotReady = true;
  u->_weapon_main->Fire();
  EXPECT_EQ(u->ammoCount, ammo - 1);
  SceneObject* muzzle = u->_weapon_main->_Muzzle.get();
  EXPECT_TRUE(muzzle->activeSelf());
  Step(2);
  EXPECT_FALSE(muzzle->activeSelf()) << "the flash lasts 0.02 s";
}

TEST_F(UnitTest, ShotgunFiresThreeSpreadShortLivedPelletsAHundredthApart) {
  Unit* u = MakeUnit(14001, 12001, 11001, 13001, 16103, 18001);
  u->isShotReady = true;
  Weapons* gun = u->_weapon_main.get();
  float muzzleYaw = gun->releasePos->transform().eulerAngles().y;
  gun->Fire();
  // Each frame is 1/60 s, longer than the 0.01 s gap: one pellet per frame.
  std::vector<size_t> inFlight;
  // Counted before each step, so the first entry is the pellet that Fire itself releases; the
  // other two follow in the next frames.
  for (int i = 0; i < 4; ++i) {
    inFlight.push_back(world->FindObjectsOfType<BulletObj>().size());
    Step();
  }
  EXPECT_EQ(inFlight, (std::vector<size_t>{1, 2, 3, 3}));
  auto pellets = world->FindObjectsOfType<BulletObj>();
  ASSERT_EQ(pellets.size(), 3u);
  for (BulletObj* p : pellets) {
    EXPECT_FALSE(p->isFinish);
    EXPECT_TRUE(p->isMainBullet);
    EXPECT_EQ(p->masterUnit.get(), u);
    EXPECT_LT(p->lifeTime, 0.8f) << "a pellet lives 0.8 s, not a shot's 2 s";
    // At most four frames have passed, so the oldest pellet has 0.8 - 4/60 = 0.733 s left.
    EXPECT_GT(p->lifeTime, 0.7f);
    // DeltaAngle wraps the difference into half a turn either way, so yaws of 355 and 3 give 8 and
    // not -352.
    float off = Mathf::DeltaAngle(muzzleYaw, p->transform().eulerAngles().y);
    // Aimed at a point 10 ahead of the weapon, turned by -10..9 degrees about the weapon.
    EXPECT_GE(off, -11.f);
    EXPECT_LE(off, 10.f);
  }
}
