/*
 * Checks a laid mine from its throw to its blast: it counts down its life, chases an enemy that
 * has claimed it, and explodes near that enemy or when the count runs out. Lay prepares a pooled
 * mine with its damage, owner and facing before activating it. The tests then let frames pass, or
 * call Explosion and OfferCatch directly, and compare health with the damage left after defence.
 */
#include "engine/physics.h"
#include "field/mine_obj.h"
#include "units/battle_test_support.h"

namespace {

constexpr int kSecond = 60;  // frames

}  // namespace

class MineTest : public BattleUnitTest {
 protected:
  // A mine laid by `owner` at `pos`, as the mine skill lays one.
  MineObj* Lay(Unit* owner, engine::Vector3 pos, int64_t damage, engine::Vector3 facing = {0, 0, 1}) {
    engine::SceneObject* o = ObjectPoolManager::instance()->GetObject("Prefabs/MineObj", false);
    if (!o) return nullptr;
    MineObj* m = o->GetComponent<MineObj>();
    // Damage, facing, position and owner all go in before SetActive, so the mine starts its throw
    // and its count with them in place.
    m->damageValue = damage;
    o->transform().setRotation(engine::Quaternion::LookRotation(facing));
    o->transform().setPosition(pos);
    m->masterUnit = owner;
    o->SetActive(true);
    return m;
  }
};

TEST_F(MineTest, AMineNobodyApproachesExplodesByItselfAfterAMinute) {
  Unit* owner = MakeFighter({0, 0, 0});
  // 8 from the mine: outside the 7 at which a unit claims it but inside the blast radius of 10, so
  // it leaves the mine alone and is still hurt at the end.
  Unit* near = MakeFighter({-20, 0, 8});
  MineObj* m = Lay(owner, {-20, 0.5f, 0}, 150, {1, 0, 0});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->life, 60);
  Step(kSecond);
  EXPECT_GT(m->transform().position().x, -20.f + 0.01f) << "thrown a little along its facing";
  // Together with the first second this makes 3570 frames, or 59.5 seconds, just short of the full
  // minute.
  Step(58 * kSecond + kSecond / 2);
  EXPECT_TRUE(m->isAlive);
  EXPECT_EQ(near->curHP, near->maxHP);
  // Each one-second wait ends on the first frame at or past it, so a minute runs a little long.
  EXPECT_LT(StepUntil([&] { return !m->isAlive; }, 3 * kSecond), 2 * kSecond);
  EXPECT_FALSE(m->isAlive);
  // Seven frames are about 0.117 seconds, the first whole frame count past 0.1.
  Step(7);
  EXPECT_FALSE(m->gameObject()->activeSelf()) << "back in the pool 0.1 s after the blast";
  EXPECT_EQ(InUse("Effect/Explosion_bot"), 1);
  EXPECT_EQ(near->curHP, near->maxHP - AfterDefence(near, 150, DamageType::explosion));
}

TEST_F(MineTest, BlastHitsEnemiesAndTeamMatesWithinTenButNeverTheOwner) {
  Unit* owner = MakeFighter({0, 0, 0}, TeamID::blueTeam);
  Unit* mate = MakeFighter({4, 0, -4}, TeamID::blueTeam);
  Unit* enemy = MakeFighter({-4, 0, -4}, TeamID::redTeam);
  Unit* outside = MakeFighter({0, 0, -16}, TeamID::redTeam);
  // The owner is 3 away and well inside the blast, the mate and the enemy about 4.1, and the last
  // unit 13, beyond the radius.
  MineObj* m = Lay(owner, {0, 0.5f, -3}, 300);
  Step();
  m->Explosion();
  EXPECT_EQ(owner->curHP, owner->maxHP);
  EXPECT_EQ(mate->curHP, mate->maxHP - AfterDefence(mate, 300, DamageType::explosion));
  EXPECT_EQ(enemy->curHP, enemy->maxHP - AfterDefence(enemy, 300, DamageType::explosion));
  EXPECT_EQ(outside->curHP, outside->maxHP);
  m->Explosion();  // a spent mine does not blow up twice
  EXPECT_EQ(enemy->curHP, enemy->maxHP - AfterDefence(enemy, 300, DamageType::explosion));
  EXPECT_EQ(InUse("Effect/Explosion_bot"), 1);
}

TEST_F(MineTest, AClaimedMineChasesItsEnemyAndExplodesNearIt) {
  Unit* owner = MakeFighter({-30, 0, 0});
  // About 8.5 from the mine, too far to claim it unaided, so the test decides when the chase
  // begins.
  Unit* enemy = MakeFighter({8, 0, 3});
  MineObj* m = Lay(owner, {0, 0.5f, 0}, 120);
  Step();
  m->followUnit = enemy;  // as a unit within 7 claims it
  const int frames = StepUntil([&] { return !m->isAlive; }, 3 * kSecond);
  EXPECT_LT(frames, kSecond);
  EXPECT_LT(FlatDist(m->transform().position(), enemy->transform().position()), 3.f);
  EXPECT_EQ(enemy->curHP, enemy->maxHP - AfterDefence(enemy, 120, DamageType::explosion));
  EXPECT_EQ(owner->curHP, owner->maxHP);
}

TEST_F(MineTest, AMineWhoseQuarryDiesStopsAndStaysArmed) {
  Unit* owner = MakeFighter({-30, 0, 0});
  Unit* enemy = MakeFighter({12, 0, 0});
  MineObj* m = Lay(owner, {0, 0.5f, 0}, 120);
  Step();
  m->followUnit = enemy;
  Step(20);
  enemy->isAlive = false;
  Step();
  const engine::Vector3 stopped = m->transform().position();
  Step(kSecond);
  EXPECT_EQ(m->followUnit.get(), nullptr);
  EXPECT_TRUE(m->isAlive);
  EXPECT_LT(FlatDist(stopped, m->transform().position()), 0.1f);
  EXPECT_GT(stopped.x, 1.f) << "it had moved towards the enemy";
  // 82 frames have passed since the mine was laid, about 1.4 seconds, so exactly one second has
  // come off the 60.
  EXPECT_EQ(m->life, 59) << "its count runs on";
}

TEST_F(MineTest, OnlyAnEnemyOfTheOwnerClaimsAnArmedFreeMine) {
  Unit* owner = MakeFighter({0, 0, 0}, TeamID::blueTeam);
  Unit* mate = MakeFighter({3, 0, 0}, TeamID::blueTeam);
  Unit* enemy = MakeFighter({-3, 0, 0}, TeamID::redTeam);
  Unit* second = MakeFighter({0, 0, 3}, TeamID::redTeam);
  MineObj* m = Lay(owner, {0, 0.5f, -3}, 100);
  // Owner and team mate are offered first, while the mine is still free, so a refusal can only
  // come from their side.
  m->OfferCatch(*owner);
  m->OfferCatch(*mate);
  EXPECT_EQ(m->followUnit.get(), nullptr);
  m->OfferCatch(*enemy);
  EXPECT_EQ(m->followUnit.get(), enemy);
  m->OfferCatch(*second);
  EXPECT_EQ(m->followUnit.get(), enemy) << "it keeps its first quarry";

  MineObj* spent = Lay(owner, {20, 0.5f, 0}, 100);
  spent->Explosion();
  spent->OfferCatch(*enemy);
  EXPECT_EQ(spent->followUnit.get(), nullptr);
}
