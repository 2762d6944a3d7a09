// Movement, the evasive dash, the gun pose, the sword, targets and pickups of a mech in battle, in
// the test map.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/object_pool_manager.h"
#include "engine/animation.h"
#include "engine/layers.h"
#include "engine/material.h"
#include "engine/render.h"
#include "engine/time.h"
#include "field/field_item.h"
#include "support/battle_fixture.h"
#include "units/parts.h"
#include "units/weapons.h"

using namespace engine;

namespace {

// Height is dropped, so a mech that rides slightly above or below its start on the ground mesh
// does not add to the measured distance.
float FlatDistance(Vector3 a, Vector3 b) { return Vector2::Distance({a.x, a.z}, {b.x, b.z}); }

// Degrees counter-clockwise from world x of the horizontal direction from a to b.
float FlatAngle(Vector3 a, Vector3 b) {
  // atan2 gives -180 to 180, and negative results are lifted by 360 to give 0 up to 360. From the
  // origin to (0, 0, -1) it gives -90, which becomes 270.
  float deg = std::atan2(b.z - a.z, b.x - a.x) * Mathf::Rad2Deg;
  return deg < 0.f ? deg + 360.f : deg;
}

// The direction key/pad input gives for a unit to face `yaw`: the camera offset is undone.
Vector3 InputFor(float yaw) {
  // Yaw runs clockwise from world z, hence sine for x and cosine for z. For yaw 0 the input is
  // (0.71, 0, 0.71), the diagonal that the camera's 45 degrees turn back into straight ahead.
  float rad = (yaw + 45.f) * Mathf::Deg2Rad;
  return {std::sin(rad), 0.f, std::cos(rad)};
}

}  // namespace

TEST_F(BattleTest, PlayerMechMovesAtItsSpeedAndFiveFasterWithTheDash) {
  struct Case {
    float speed, boost, accel, expected;
  };
  // In these rows the ground speed is (speed + boost) * accel / 6: 8 at full accel 6, 8 + 5 = 13
  // with the boost, and 6 * 3 / 6 = 3 at half accel.
  for (const Case& c : {Case{8.f, 0.f, 6.f, 8.f}, Case{8.f, 5.f, 6.f, 13.f}, Case{6.f, 0.f, 3.f, 3.f}}) {
    Unit* u = SpawnPlayer({0.f, 0.f, -10.f});
    u->speed = c.speed;
    u->boostSpeed = c.boost;
    for (int i = 0; i < 10; ++i) u->UnitMoveToInput(InputFor(0.f), c.accel);
    // The heading has to be settled before the timed run, since a mech still turning would walk a
    // curve and cover less straight-line distance than its speed.
    ASSERT_NEAR(Mathf::DeltaAngle(0.f, u->transform().eulerAngles().y), 0.f, 0.01f);
    Vector3 start = u->transform().position();
    // No input is repeated during this second. The mech keeps running on the last input until
    // UnitMoveStop, so the distance covered in one second equals the speed.
    StepSeconds(1.f);
    EXPECT_NEAR(FlatDistance(start, u->transform().position()), c.expected, 0.05f) << "boost " << c.boost;
    EXPECT_EQ(u->currentMovType, MovingType::move);
    u->UnitMoveStop();
    Step();
    EXPECT_EQ(u->currentMovType, MovingType::idle);
    // The next case spawns at the same spot, so this mech is removed and a frame is run first.
    Destroy(u->gameObject());
    Step();
  }
}

TEST_F(BattleTest, MoveInputTurnsTenDegreesAtATimeAndTheStickAtOnce) {
  Unit* u = SpawnPlayer({0.f, 0.f, 0.f});
  u->UnitMoveToInput(InputFor(90.f), 6.f);
  EXPECT_NEAR(u->transform().eulerAngles().y, 10.f, 0.01f);
  // Twenty more calls are worth up to 200 degrees, but only 80 are left to turn. Ending at 90
  // shows that the last step stops at the wanted heading instead of swinging past it.
  for (int i = 0; i < 20; ++i) u->UnitMoveToInput(InputFor(90.f), 6.f);
  EXPECT_NEAR(u->transform().eulerAngles().y, 90.f, 0.01f);
  // The on-screen stick points up and right: 45 degrees on screen, minus the camera's 45.
  u->UnitMoveToManual({1.f, 1.f, 0.f}, 6.f);
  EXPECT_NEAR(Mathf::DeltaAngle(0.f, u->transform().eulerAngles().y), 0.f, 0.01f);
  // Straight right is 90 degrees on screen, so 45 in the world. One call makes the whole turn from
  // 0, where a key input would have stopped at 10.
  u->UnitMoveToManual({1.f, 0.f, 0.f}, 6.f);
  EXPECT_NEAR(u->transform().eulerAngles().y, 45.f, 0.01f);

  Unit* ai = Spawn({5.f, 0.f, 0.f});
  ai->UnitMoveToInput(InputFor(90.f), 6.f);
  EXPECT_EQ(ai->runManualAccel, 0.f) << "AI mechs ignore the player's input";
}

TEST_F(BattleTest, WallsStopTheWalkingMech) {
  Unit* u = SpawnPlayer({10.f, 0.f, 0.f}, 90.f);
  u->speed = 8.f;
  u->UnitMoveToInput(InputFor(90.f), 6.f);
  // At 8 units per second the mech would cover 24 units and reach x 34, so the end position is set
  // by the wall and not by the time.
  StepSeconds(3.f);
  // Wall_Center starts at x 19; the mesh keeps an agent radius (1) away from it.
  EXPECT_LT(u->transform().position().x, 18.1f);
  // The lower bound proves that the mech did walk up to the wall; the upper bound alone would also
  // pass for one that never moved.
  EXPECT_GT(u->transform().position().x, 17.5f);
}

TEST_F(BattleTest, FootSparksShowFromHalfSpeed) {
  Unit* u = SpawnPlayer({0.f, 0.f, 0.f});
  ASSERT_TRUE(u->dashSparkEff[0] && u->dashSparkEff[3]) << "the test legs have all four toe sockets";
  ASSERT_TRUE(u->dashBoostEff[0] && u->dashBoostEff[1]);
  EXPECT_FALSE(u->dashSparkEff[0]->activeSelf());
  EXPECT_FALSE(u->dashBoostEff[0]->activeSelf()) << "the thigh boosters wait for the dash buff";
  // The spark is a child of the toe socket, so it follows the foot without being moved by code
  // each frame.
  EXPECT_EQ(u->dashSparkEff[0]->transform().parent(), &u->socket_moveSpark_left->transform());
  // The limit is inclusive: 0.5 lights the sparks and 0.49 puts them out again. isBoostMove flips
  // at the same value, so the two stay in step.
  u->SetMoveSpeed(0.5f);
  for (auto& spark : u->dashSparkEff) EXPECT_TRUE(spark->activeSelf());
  EXPECT_TRUE(u->isBoostMove);
  u->SetMoveSpeed(0.49f);
  for (auto& spark : u->dashSparkEff) EXPECT_FALSE(spark->activeSelf());
  EXPECT_FALSE(u->isBoostMove);
}

TEST_F(BattleTest, UpperBodyWalksOnlyWhenIdle) {
  Unit* u = SpawnPlayer({0.f, 0.f, 0.f});
  u->SetAnimation(AniType::gunshot);
  // With the gun pose held, the speed goes to the leg animator while the right arm stays at 0, so
  // walking does not disturb the aim.
  u->SetMoveSpeed(0.8f);
  EXPECT_FLOAT_EQ(u->_leg->ani->GetFloat("speed"), 0.8f);
  EXPECT_FLOAT_EQ(u->_arm_right->ani->GetFloat("speed"), 0.f);
  u->SetAnimation(AniType::forceIdle);
  u->SetMoveSpeed(0.8f);
  EXPECT_FLOAT_EQ(u->_arm_right->ani->GetFloat("speed"), 0.8f);
}

TEST_F(BattleTest, GunsWaitTwoTenthsOfRealTimeAfterEachChangeIntoTheGunPose) {
  // At time scale 0.25 a wait counted in game time would last 0.8 s of real time, which the upper
  // bound below rejects.
  for (float timeScale : {1.f, 0.25f}) {
    Time::setTimeScale(timeScale);
    Unit* u = SpawnPlayer({0.f, 0.f, 0.f});
    // Gives the real seconds from now to the first shot, seen as a change in the ammo count. The
    // impact comes before the step, so frame 1 means zero seconds, hence frame - 1. With no shot
    // in 60 frames it gives -1, which fails the lower bound.
    auto firstShotAfter = [&]() -> float {
      int ammo = u->ammoCount;
      for (int frame = 1; frame <= 60; ++frame) {
        u->GunShotImpact(1);  // as the gun clip's event would, every frame
        if (u->ammoCount != ammo) return static_cast<float>(frame - 1) / 60.f;
        Step();
      }
      return -1.f;
    };
    u->SetAnimation(AniType::gunshot);
    float first = firstShotAfter();
    EXPECT_GE(first, 0.2f - 1e-4f) << "time scale " << timeScale;
    // A wait of 0.2 s is 12 frames. The bound of 0.225 s lets the shot come one frame late (13 /
    // 60 = 0.217) but not two (14 / 60 = 0.233).
    EXPECT_LT(first, 0.2f + 1.5f / 60.f) << "time scale " << timeScale;

    // Staying in the pose keeps the guns armed; leaving it and coming back waits again.
    u->SetAnimation(AniType::gunshot);
    EXPECT_TRUE(u->isShotReady);
    u->SetAnimation(AniType::forceIdle);
    EXPECT_FALSE(u->isShotReady);
    u->SetAnimation(AniType::gunshot);
    // Six frames are 0.1 s, half of the wait. If the timer of this abandoned pose still armed the
    // guns, the shot after the next change would come 0.1 s early.
    Step(6);
    u->SetAnimation(AniType::forceIdle);
    u->SetAnimation(AniType::gunshot);
    EXPECT_GE(firstShotAfter(), 0.2f - 1e-4f) << "an earlier, abandoned pose does not arm the new one";
    Destroy(u->gameObject());
    Step();
  }
  // The time scale is set through a static call and does not belong to this test's mechs, so
  // destroying them does not bring it back to normal.
  Time::setTimeScale(1.f);
}

TEST_F(BattleTest, SwordAndGunSwapWithTheActions) {
  Unit* u = SpawnPlayer({0.f, 0.f, 0.f});
  SceneObject* gun = u->_weapon_main->gameObject();
  SceneObject* sword = u->_weapon_sabel->gameObject();
  u->SetAnimation(AniType::swing);
  EXPECT_FALSE(gun->activeSelf());
  EXPECT_TRUE(sword->activeSelf());
  EXPECT_TRUE(u->_arm_right->ani->GetBool("act_swing"));
  // A head without an animator passes as well; if it has one, its act_swing flag must have stayed
  // off.
  EXPECT_FALSE(u->_head->ani && u->_head->ani->GetBool("act_swing")) << "the head is not told to swing";
  // Guard follows the swing directly, so the gun is already hidden here, and the check is that
  // leaving the swing does not by itself bring it back.
  u->SetAnimation(AniType::guard);
  EXPECT_FALSE(gun->activeSelf()) << "only the gun action brings the gun back";
  u->SetAnimation(AniType::gunshot);
  EXPECT_TRUE(gun->activeSelf());
  EXPECT_FALSE(sword->activeSelf());
  EXPECT_EQ(u->_arm_right->ani->GetInteger("weaponType"), static_cast<int>(u->equipWeaponType));
}

TEST_F(BattleTest, AimingWaitsForTheBattleAndTurnsOnlyTheBody) {
  Unit* u = SpawnPlayer({0.f, 0.f, 0.f});
  battle->isReadyForBattle = false;
  // Before the battle is ready the aim call is dropped, pose change included. The same call is
  // repeated once the flag is set, so the flag is the one difference between the two.
  u->UnitAttackAngleControl({1.f, 0.f, 0.f});
  EXPECT_NE(u->currentAniType, AniType::gunshot);
  battle->isReadyForBattle = true;
  u->UnitAttackAngleControl({1.f, 0.f, 0.f});
  EXPECT_EQ(u->currentAniType, AniType::gunshot);
  // Input to the right is 90 degrees on screen, 45 after the camera offset. The body takes that
  // angle while the root stays at 0, so a mech can walk one way and aim another.
  EXPECT_NEAR(u->_body->transform().eulerAngles().y, 45.f, 0.01f);
  EXPECT_NEAR(Mathf::DeltaAngle(0.f, u->transform().eulerAngles().y), 0.f, 0.01f);
  u->UnitAttackAngleStop();
  EXPECT_NEAR(Mathf::DeltaAngle(0.f, u->_body->transform().eulerAngles().y), 0.f, 0.01f);
  EXPECT_EQ(u->currentAniType, AniType::forceIdle);
}

TEST_F(BattleTest, SwordHitsWithinOneHundredThirtyFiveDegreesOfTheBody) {
  struct Case {
    float offDegrees;
    TeamID team;
    bool hit;
  };
  // 130 and 140 lie five degrees either side of the limit, and -130 shows that the arc is the same
  // on both sides. The last row stands dead ahead but on the attacker's team, so the team alone
  // spares it.
  const Case cases[] = {{0.f, TeamID::redTeam, true},   {130.f, TeamID::redTeam, true},
                        {-130.f, TeamID::redTeam, true}, {140.f, TeamID::redTeam, false},
                        {180.f, TeamID::redTeam, false}, {0.f, TeamID::blueTeam, false}};
  for (const Case& c : cases) {
    Unit* attacker = SpawnPlayer({0.f, 0.f, 0.f}, 0.f, TeamID::blueTeam);
    float rad = c.offDegrees * Mathf::Deg2Rad;
    // The target stands 3 units away, turned clockwise from the attacker's facing along z. For 130
    // degrees that is about (2.30, 0, -1.93), behind the attacker's shoulder.
    Unit* target = Spawn({3.f * std::sin(rad), 0.f, 3.f * std::cos(rad)}, 0.f, c.team);
    int64_t hp = target->curHP;
    int flares = ObjectPoolManager::instance()->GetCountObjectType("Effect/Impulse_flare");
    attacker->SwingImpact();
    EXPECT_EQ(target->curHP < hp, c.hit) << c.offDegrees << " degrees";
    int flaresAfter = ObjectPoolManager::instance()->GetCountObjectType("Effect/Impulse_flare");
    // A negative count is read as zero on both sides, so -1 before the blow and 1 after it still
    // make one new flare.
    EXPECT_EQ(std::max(flaresAfter, 0) - std::max(flares, 0), c.hit ? 1 : 0);
    Destroy(attacker->gameObject());
    Destroy(target->gameObject());
    Step();
  }
}

TEST_F(BattleTest, EvasiveDashHidesTheMechFromTargetingUntilItEnds) {
  Unit* hunter = Spawn({0.f, 0.f, -20.f}, 0.f, TeamID::redTeam);
  Unit* u = SpawnPlayer({0.f, 0.f, 0.f});
  // The hunter has to find the mech before the dash; otherwise the null result during it would
  // prove nothing.
  ASSERT_EQ(Unit::GetBestNearTargetOne(hunter, &hunter->transform(), 100.f), u);
  u->SearchNewAvoidPosList(2);
  ASSERT_EQ(u->currentMovType, MovingType::avoid);
  EXPECT_EQ(u->avoidTime, 3);
  EXPECT_EQ(u->_body->renders[0]->sharedMaterial(), u->_body->selectedMat) << "highlighted while dashing";
  EXPECT_EQ(Unit::GetBestNearTargetOne(hunter, &hunter->transform(), 100.f), nullptr);

  u->UnitMoveToInput(InputFor(90.f), 6.f);
  EXPECT_EQ(u->runManualAccel, 0.f) << "move input is ignored during the dash";
  // The path is summed frame by frame, because a dash through several points can bend and the
  // straight distance would then come out short. Six frames are 0.1 s, so 20 units per second give
  // 2 units.
  float path = 0.f;
  for (int i = 0; i < 6; ++i) {
    Vector3 before = u->transform().position();
    Step();
    path += FlatDistance(before, u->transform().position());
  }
  EXPECT_NEAR(path, 2.f, 0.05f) << "20 units per second";

  // Counting goes on from the six frames already run. The limit of 600 ends the loop if the dash
  // never finishes, and the idle check after it then fails.
  int frames = 6;
  while (u->currentMovType == MovingType::avoid && frames < 600) {
    Step();
    ++frames;
  }
  EXPECT_EQ(u->currentMovType, MovingType::idle);
  EXPECT_LE(frames, 3 * 60 + 2) << "a two-point dash lasts at most three seconds";
  EXPECT_EQ(u->_body->renders[0]->sharedMaterial(), u->_body->originalMat);
  EXPECT_EQ(Unit::GetBestNearTargetOne(hunter, &hunter->transform(), 100.f), u);
}

TEST_F(BattleTest, TargetsAreLivingVisibleEnemiesNearestFirst) {
  Unit* me = Spawn({10.f, 0.f, 0.f}, 0.f, TeamID::blueTeam);
  // From `me` the distances are near 3, solo 5 and far 6, and they are spawned in another order,
  // so the list must be sorted. The team mate and the wreck, both 2 units away, would come first
  // if they counted.
  Unit* far = Spawn({10.f, 0.f, 6.f}, 0.f, TeamID::redTeam);
  Unit* near = Spawn({10.f, 0.f, -3.f}, 0.f, TeamID::redTeam);
  Unit* solo = Spawn({5.f, 0.f, 0.f}, 0.f, TeamID::soloTeam);
  Spawn({8.f, 0.f, 0.f}, 0.f, TeamID::blueTeam);                // a team mate
  Spawn({25.f, 0.f, 0.f}, 0.f, TeamID::redTeam);                // behind Wall_Center
  Spawn({10.f, 0.f, 30.f}, 0.f, TeamID::redTeam);               // out of range
  Unit* wreck = Spawn({12.f, 0.f, 0.f}, 0.f, TeamID::redTeam);
  // Clearing the flag directly leaves the mech standing in the scene, so being dead is the one
  // reason to skip it.
  wreck->isAlive = false;
  Step();

  auto list = Unit::GetBestNearTargetList(me, &me->transform(), 20.f);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].get(), near);
  EXPECT_EQ(list[1].get(), solo);
  EXPECT_EQ(list[2].get(), far);
  EXPECT_EQ(Unit::GetBestNearTargetOne(me, &me->transform(), 20.f), near);

  // A mech of no team fights everyone, its own kind included.
  std::vector<Unit*> forSolo;
  // This overload fills the given vector and returns the count. The four are me, far, near and the
  // blue mech at x 8; the wreck is dead, and the last two are walled off or out of range.
  EXPECT_EQ(Unit::GetBestNearTargetList(solo, &solo->transform(), 20.f, forSolo), 4);

  me->RotateAutoTargetAction();
  EXPECT_EQ(me->targetUnit.get(), near);
  // The nearest enemy stands at z -3, straight behind a mech that faces z, hence 180.
  EXPECT_NEAR(me->_body->transform().eulerAngles().y, 180.f, 0.5f) << "the body looks at the target";
}

TEST_F(BattleTest, TeamsAreSharedOnlyByNamedTeams) {
  struct Case {
    TeamID a, b;
    bool same;
  };
  // Two soloTeam mechs carry equal ids and are still enemies, so comparing the ids is not enough.
  // The blue and solo pair is tried in both orders.
  const Case cases[] = {{TeamID::blueTeam, TeamID::blueTeam, true},  {TeamID::redTeam, TeamID::redTeam, true},
                        {TeamID::blueTeam, TeamID::redTeam, false},  {TeamID::blueTeam, TeamID::soloTeam, false},
                        {TeamID::soloTeam, TeamID::blueTeam, false}, {TeamID::soloTeam, TeamID::soloTeam, false}};
  Unit* a = MakeStandardUnit();
  Unit* b = MakeStandardUnit();
  for (const Case& c : cases) {
    a->teamID = c.a;
    b->teamID = c.b;
    EXPECT_EQ(Unit::CheckSameTeam(a, b), c.same) << static_cast<int>(c.a) << "," << static_cast<int>(c.b);
  }
  EXPECT_FALSE(Unit::CheckSameTeam(a, nullptr));
}

TEST_F(BattleTest, FormationSlotsSitBehindTheLeader) {
  SceneObject* leader = world->CreateObject("Leader");
  leader->transform().setPosition({3.f, 0.f, 4.f});
  leader->transform().setEulerAngles({0.f, 30.f, 0.f});
  const Vector3 pos = leader->transform().position();
  EXPECT_EQ(Unit::GetOffsetMoveVector3(&leader->transform(), 0), pos);
  struct Case {
    int index;
    float angle, dist;  // angle counter-clockwise from the facing
  };
  // Each tested angle is more than 90 degrees from the facing, so the slots lie behind the leader,
  // on rings of 2, 4 and 5 units.
  const Case cases[] = {{1, 160.f, 2.f}, {2, 200.f, 2.f}, {3, 240.f, 2.f}, {4, 120.f, 2.f}, {5, 180.f, 4.f},
                        {6, 165.f, 4.f}, {7, 195.f, 4.f}, {9, 140.f, 4.f}, {10, 180.f, 5.f}, {14, 140.f, 5.f}};
  // Yaw turns clockwise from z, and the angles here counter-clockwise from x. Yaw 30 is therefore
  // 60, and slot 1 lies at 60 + 160 = 220 degrees, near (1.47, 0, 2.71).
  const float facing = 90.f - 30.f;  // the world angle of the leader's facing
  for (const Case& c : cases) {
    Vector3 slot = Unit::GetOffsetMoveVector3(&leader->transform(), c.index);
    EXPECT_NEAR(FlatDistance(pos, slot), c.dist, 1e-4f) << "slot " << c.index;
    EXPECT_NEAR(Mathf::DeltaAngle(facing + c.angle, FlatAngle(pos, slot)), 0.f, 0.01f) << "slot " << c.index;
  }
}

TEST_F(BattleTest, RandomPointsLieOnTheMapWithinTheirRange) {
  // The points are random, so the bounds are checked over many draws and not for one lucky point.
  for (int i = 0; i < 40; ++i) {
    Vector3 p = Unit::GetRandomVector({0.f, 0.f, 0.f}, 10.f);
    EXPECT_LE(FlatDistance({0.f, 0.f, 0.f}, p), 10.f + 1e-3f);
    EXPECT_NEAR(p.y, 0.f, 0.25f);
    Vector3 q = Unit::GetRandomVector({0.f, 0.f, 0.f}, 2.f, 5.f);
    float d = FlatDistance({0.f, 0.f, 0.f}, q);
    EXPECT_GE(d, 2.f - 1e-3f);
    // The outer bound is a unit wider than the 5 asked for, while the inner one holds at 2.
    EXPECT_LE(d, 6.f + 1e-3f);
  }
  const Vector3 outside{500.f, 0.f, 500.f};
  EXPECT_EQ(Unit::GetRandomVector(outside, 5.f), outside) << "no surface near: the origin comes back";
  EXPECT_EQ(Unit::GetRandomVector(outside, 2.f, 5.f), outside);
}

namespace {

// A pickup that remembers who offered to collect it.
class OfferRecorder : public Component, public UnitCatchable {
 public:
  // Repeated offers from the same mech are kept, so the list size counts offers and not mechs.
  void OfferCatch(Unit& unit) override { offers.emplace_back(&unit); }
  std::vector<Ref<Unit>> offers;
};

OfferRecorder* PlacePickup(World& world, Vector3 pos) {
  SceneObject* o = world.CreateObject("Pickup");
  o->setLayer(Layers::NameToLayer("Item"));
  o->transform().setPosition(pos);
  o->AddComponent<SphereCollider>();
  return o->AddComponent<OfferRecorder>();
}

}  // namespace

TEST_F(BattleTest, LivingMechsOfferThemselvesToPickupsWithinSevenTwiceASecond) {
  Unit* u = SpawnPlayer({0.f, 0.f, 0.f});
  OfferRecorder* nearItem = PlacePickup(*world, {0.f, 0.5f, 6.f});
  OfferRecorder* farItem = PlacePickup(*world, {0.f, 0.5f, 8.f});
  // Frame 28 is 0.47 s and frame 31 is 0.52 s, so the two checks sit either side of the first look
  // at 0.5 s.
  Step(28);
  EXPECT_TRUE(nearItem->offers.empty()) << "the first look is 0.5 s after the battle starts";
  Step(3);
  ASSERT_EQ(nearItem->offers.size(), 1u);
  EXPECT_EQ(nearItem->offers[0].get(), u);
  // This brings the time to about 1.57 s, past the looks at 1.0 and 1.5 s, which makes three
  // offers in all.
  StepSeconds(1.05f);
  EXPECT_EQ(nearItem->offers.size(), 3u);
  EXPECT_TRUE(farItem->offers.empty());
  u->BreakingUnit(nullptr);
  StepSeconds(1.f);
  EXPECT_EQ(nearItem->offers.size(), 3u) << "a wreck collects nothing";
}

TEST_F(BattleTest, ThePlayersEmptyMagazineReloadsAfterThreeSeconds) {
  Unit* u = SpawnPlayer({0.f, 0.f, -40.f});
  const int capacity = u->GetMagazineCapacity();
  // The flag is set by hand, which skips the wait of the gun pose; the shots below are fired
  // directly on the weapon.
  u->isShotReady = true;
  u->ammoCount = 2;
  u->_weapon_main->Fire();
  EXPECT_EQ(battle->ammoText, "1 / " + std::to_string(capacity));
  EXPECT_FALSE(battle->isAttackReloading());
  u->_weapon_main->Fire();
  EXPECT_EQ(u->ammoCount, 0);
  EXPECT_TRUE(battle->isAttackReloading());
  // Firing on empty must not start a second reload either, which would push the refill back; the
  // count below stays at 1.
  u->_weapon_main->Fire();
  EXPECT_EQ(u->ammoCount, 0) << "an empty gun does not fire";
  EXPECT_EQ(battle->attackReloadCount, 1);
  // The two waits, 2.9 s and then 0.2 s, close in on the refill at 3 s from both sides.
  StepSeconds(2.9f);
  EXPECT_EQ(u->ammoCount, 0);
  StepSeconds(0.2f);
  EXPECT_EQ(u->ammoCount, capacity);
  EXPECT_EQ(battle->ammoText, std::to_string(capacity) + " / " + std::to_string(capacity));
  EXPECT_EQ(audio().CountPlays("se_reload"), 1);

  // Unlimited ammunition keeps the magazine; an AI mech's shots leave the player's display alone.
  u->buffList.push_back(std::make_shared<Buff>(BuffState::infiAmmo, 5.f));
  // The buff was put straight into the list, so no start effect ran and the full count after this
  // shot comes from the buff itself.
  u->_weapon_main->Fire();
  EXPECT_EQ(u->ammoCount, capacity);
  Unit* ai = Spawn({5.f, 0.f, -40.f});
  ai->isShotReady = true;
  // One round makes this shot empty the magazine, the moment at which the player's mech would have
  // started a reload on the battle display.
  ai->ammoCount = 1;
  const std::string shown = battle->ammoText;
  ai->_weapon_main->Fire();
  EXPECT_EQ(ai->ammoCount, 0);
  EXPECT_EQ(battle->ammoText, shown);
  EXPECT_EQ(battle->attackReloadCount, 1);
}
