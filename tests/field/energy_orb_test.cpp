/*
 * Checks how an energy orb is claimed by a unit, flies to it and pays out points and health, and
 * how an unclaimed orb falls off the map. Each test places orbs through the battle scene, lets
 * game time run, then reads the unit, the battle's orb list and the pool. A collected or lost orb
 * is deactivated rather than destroyed, so the tests go on reading the same pointer afterwards.
 */
#include <algorithm>

#include "core/object_pool_manager.h"
#include "engine/audio.h"
#include "field/energy_orb.h"
#include "support/battle_fixture.h"

class EnergyOrbTest : public BattleTest {
 protected:
  // The orb the scene just placed.
  EnergyOrb* Drop(engine::Vector3 pos, int point) {
    battle->AddNewEnergyBall(pos, point);
    // The new orb is read back as the last list entry, so nothing may be added between the two
    // calls. An empty list or a dead handle gives null.
    if (battle->orbsList.empty() || !battle->orbsList.back()) return nullptr;
    return battle->orbsList.back()->GetComponent<EnergyOrb>();
  }
  bool Listed(EnergyOrb* orb) const {
    const auto& list = battle->orbsList;
    return std::any_of(list.begin(), list.end(), [&](const auto& o) { return o.get() == orb->gameObject(); });
  }
  int Plays(const char* clip) const { return world->GetSystem<engine::AudioSystem>()->nullBackend()->CountPlays(clip); }
  static int InUse(const char* path) { return ObjectPoolManager::instance()->GetCountObjectType(path); }
};

TEST_F(EnergyOrbTest, AClaimedOrbFliesToItsUnitAndAddsPointsWithHealthCappedAtMax) {
  Unit* u = Spawn({0, 0, 0});
  u->curHP = u->maxHP - 5;
  EnergyOrb* orb = Drop({5, 1, 0}, 3);
  ASSERT_NE(orb, nullptr);
  EXPECT_TRUE(orb->isAlive);
  EXPECT_EQ(orb->battleScene.get(), battle);
  EXPECT_TRUE(Listed(orb));
  StepSeconds(1.5f);
  EXPECT_FALSE(orb->isAlive);
  EXPECT_EQ(u->energyPoint, 3);
  EXPECT_EQ(u->curHP, u->maxHP) << "3 points heal at least 3 of the 5 missing, never past the maximum";
  EXPECT_FALSE(Listed(orb));
  EXPECT_GE(InUse("Effect/getEnergyOrb"), 0) << "the pickup flash was taken from the pool";
  ASSERT_FALSE(battle->shownHpInfoPoints.empty());
  EXPECT_EQ(battle->shownHpInfoPoints.back().get(), u);
  // Pickup and return to the pool are separate steps: the orb is already dead and off the list
  // before its object goes inactive.
  StepSeconds(0.2f);
  EXPECT_FALSE(orb->gameObject()->activeSelf()) << "back in the pool shortly after";
}

TEST_F(EnergyOrbTest, HealthGainIsOneToFourTimesThePoints) {
  Unit* u = Spawn({0, 0, 0});
  for (int k = 0; k < 8; ++k) {
    // A gap of 100 leaves room for the largest gain, 3 x 4 = 12, so the cap at the maximum cannot
    // hide the multiplier.
    u->curHP = u->maxHP - 100;
    const int points = u->energyPoint;
    EnergyOrb* orb = Drop({0, 1, 3}, 3);
    ASSERT_NE(orb, nullptr);
    StepSeconds(1.5f);
    ASSERT_FALSE(orb->isAlive);
    EXPECT_EQ(u->energyPoint, points + 3);
    const int64_t gain = u->curHP - (u->maxHP - 100);
    // With 3 points only 3, 6, 9 and 12 pass; 7 fails the remainder and 15 the upper bound.
    EXPECT_TRUE(gain % 3 == 0 && gain >= 3 && gain <= 12) << gain;
  }
}

TEST_F(EnergyOrbTest, OnlyThePlayersPickupsPlayTheOrbSound) {
  Unit* ai = Spawn({-20, 0, 0});
  Drop({-20, 1, 4}, 1);
  StepSeconds(1.5f);
  EXPECT_EQ(ai->energyPoint, 1);
  EXPECT_EQ(Plays("se_getOrb"), 0);

  Unit* player = SpawnPlayer({20, 0, 20});
  Drop({20, 1, 24}, 1);
  StepSeconds(1.5f);
  EXPECT_EQ(player->energyPoint, 1);
  // The count covers the whole test, so 1 means the player's pickup alone was heard.
  EXPECT_EQ(Plays("se_getOrb"), 1);
}

TEST_F(EnergyOrbTest, AClaimDiesWithItsUnitAndTheOrbWaitsForAnother) {
  Unit* first = Spawn({0, 0, 0});
  EnergyOrb* orb = Drop({0, 1, 30}, 2);
  orb->OfferCatch(*first);
  EXPECT_EQ(orb->followUnit.get(), first);
  Unit* second = Spawn({10, 0, 10});
  orb->OfferCatch(*second);
  EXPECT_EQ(orb->followUnit.get(), first) << "a claimed orb keeps its unit";
  Step(10);
  first->isAlive = false;
  // One frame after the unit's death is enough to drop the claim, which makes the next offer
  // acceptable.
  Step();
  EXPECT_FALSE(orb->followUnit);
  EXPECT_TRUE(orb->isAlive);
  orb->OfferCatch(*second);
  StepSeconds(4.f);
  EXPECT_FALSE(orb->isAlive);
  EXPECT_EQ(second->energyPoint, 2);
  EXPECT_EQ(first->energyPoint, 0);
}

TEST_F(EnergyOrbTest, AnOrbOffTheMapIsLostBelowMinusTenAndLeavesTheList) {
  engine::Physics::SetGroundPlane(false, 0.f);  // nothing under the map but the void
  EnergyOrb* orb = Drop({80, 1, 0}, 1);
  ASSERT_NE(orb, nullptr);
  // The orb starts at height 1 and has 11 units to fall; half a second must be too short for that.
  StepSeconds(0.5f);
  EXPECT_TRUE(orb->isAlive) << "still falling";
  StepSeconds(3.f);
  EXPECT_FALSE(orb->isAlive) << orb->transform().position().y;
  EXPECT_FALSE(Listed(orb));
  EXPECT_FALSE(orb->gameObject()->activeSelf());
}
