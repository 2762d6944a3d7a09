/*
 * Launches drones from a unit and checks their flight to formation slots, their damage ticks
 * against a visible enemy, and the two ways they end: used-up life or a lost owner. The fixture
 * takes raw pointers from the owner's list, and the tests keep reading them after that list has
 * been emptied, which works because ended drones are switched off for the pool rather than
 * deleted. Time is counted in frames, 60 to the second.
 */
#include "field/air_beam_obj.h"
#include "units/battle_test_support.h"

namespace {

constexpr int kSecond = 60;  // frames

}  // namespace

class AirBeamTest : public BattleUnitTest {
 protected:
  std::vector<AirBeamObj*> Launch(Unit* owner, int count) {
    // The passive adds to the one drone a unit gets anyway, so a count of 3 needs a value of 2. A
    // count of 1 passes 0.
    GivePassive(owner, {{PassiveSkillType::addAirbeam, count - 1}});
    owner->ReleaseAirBeamControl();
    std::vector<AirBeamObj*> out;
    for (auto& b : owner->airBeamObjList) out.push_back(b.get());
    return out;
  }
};

TEST_F(AirBeamTest, DronesFollowTheirOwnersFormationSlots) {
  Unit* owner = MakeFighter({0, 0, 0}, TeamID::soloTeam, 0.f);
  auto drones = Launch(owner, 3);
  ASSERT_EQ(drones.size(), 3u);
  Step(kSecond);
  owner->transform().setPosition({12, 0, 9});
  owner->transform().setEulerAngles({0, 90, 0});
  Step(4 * kSecond);
  for (int k = 1; k <= 3; ++k) {
    AirBeamObj* d = drones[static_cast<size_t>(k - 1)];
    // The slot is worked out from the owner's pose after its move, so the drones must have
    // travelled to the new place and not just kept their old offset.
    const engine::Vector3 slot = Unit::GetOffsetMoveVector3(&owner->transform(), k);
    EXPECT_LT(FlatDist(d->transform().position(), slot), 0.5f) << "slot " << k;
    EXPECT_FALSE(d->beam->activeSelf()) << "no enemy, no beam";
  }
  // Slot 2 of a mech facing +x lies behind it, turned by 20 degrees: GetDegreesDistVector3(200 - 90 + 90).
  EXPECT_LT(drones[1]->transform().position().x, 12.f - 1.5f);
}

TEST_F(AirBeamTest, ADroneBurnsAVisibleEnemyAtMostTwiceASecond) {
  Unit* owner = MakeFighter({0, 0, 0}, TeamID::blueTeam);
  Unit* enemy = MakeFighter({6, 0, 4}, TeamID::redTeam);
  Unit* mate = MakeFighter({-5, 0, 2}, TeamID::blueTeam);
  auto drones = Launch(owner, 1);
  ASSERT_EQ(drones.size(), 1u);
  // The expected loss is the beam damage after the enemy's defence against plasma. It must be
  // above zero, or the loop below could not see a hit as a drop in HP.
  const int64_t hit = AfterDefence(enemy, owner->GetAirBeamDmg(), DamageType::plasma);
  ASSERT_GT(hit, 0);
  int hits = 0;
  bool beamSeen = false;
  int64_t last = enemy->curHP;
  for (int f = 0; f < 3 * kSecond; ++f) {
    Step();
    // HP is compared every frame, so two ticks cannot merge into one larger drop. Three seconds at
    // one tick per 0.5 s allow 6 hits; the lower limit of 4 leaves time for the drone to find its
    // target.
    if (enemy->curHP < last) {
      EXPECT_EQ(last - enemy->curHP, hit);
      ++hits;
      last = enemy->curHP;
    }
    beamSeen = beamSeen || drones[0]->beam->activeSelf();
  }
  EXPECT_TRUE(beamSeen);
  EXPECT_GE(hits, 4);
  EXPECT_LE(hits, 6) << "one tick every 0.5 s";
  // The mate stands closer to the owner than the enemy does, about 5.4 units against 7.2, so being
  // near is not enough to be burnt.
  EXPECT_EQ(mate->curHP, mate->maxHP);
  EXPECT_EQ(drones[0]->targetUnit.get(), enemy);
}

TEST_F(AirBeamTest, AnEnemyBehindAWallIsNeitherBeamedNorHurt) {
  // The wall stands at x = 5, between the owner at x = 0 and the enemy at x = 9.
  AddWall({5, 1, 0}, {1, 4, 40});
  Unit* owner = MakeFighter({0, 0, 0}, TeamID::soloTeam, 90.f);
  Unit* enemy = MakeFighter({9, 0, 0});
  auto drones = Launch(owner, 2);
  bool beamSeen = false;
  for (int f = 0; f < 3 * kSecond; ++f) {
    Step();
    for (AirBeamObj* d : drones) beamSeen = beamSeen || d->beam->activeSelf();
  }
  EXPECT_FALSE(beamSeen);
  EXPECT_EQ(enemy->curHP, enemy->maxHP);
  for (int k = 1; k <= 2; ++k)
    EXPECT_LT(FlatDist(drones[static_cast<size_t>(k - 1)]->transform().position(),
                       Unit::GetOffsetMoveVector3(&owner->transform(), k)),
              0.5f);
}

TEST_F(AirBeamTest, ADroneEndsAfterTwentyTicks) {
  Unit* owner = MakeFighter({0, 0, 0});
  auto drones = Launch(owner, 1);
  engine::SceneObject* obj = drones[0]->gameObject();
  // Twenty ticks of 0.5 s last 10 s, or 600 frames. At frame 590 one life is left, and the next 20
  // frames carry the drone past its last tick.
  Step(10 * kSecond - 10);
  EXPECT_TRUE(drones[0]->isAlive);
  EXPECT_EQ(drones[0]->life, 1);
  Step(20);
  EXPECT_FALSE(drones[0]->isAlive);
  EXPECT_TRUE(owner->airBeamObjList.empty());
  Step(10);
  EXPECT_FALSE(obj->activeSelf()) << "back in the pool 0.1 s later";
  EXPECT_EQ(InUse("Effect/GenEffect"), 1) << "the flash at its end; the one at its start has played out";
}

TEST_F(AirBeamTest, DronesEndAtTheNextTickWhenTheirOwnerIsDestroyed) {
  Unit* owner = MakeFighter({0, 0, 0});
  auto drones = Launch(owner, 2);
  Step(kSecond + 10);
  // Only the flag is changed, and nothing tells the drones. They find out at their own next tick,
  // so the wait is one tick interval of 30 frames plus one.
  owner->isAlive = false;
  Step(kSecond / 2 + 1);
  for (AirBeamObj* d : drones) EXPECT_FALSE(d->isAlive);
  Step(10);
  for (AirBeamObj* d : drones) EXPECT_FALSE(d->gameObject()->activeSelf());
}
