/*
 * Checks the two ways a pooled missile flies: homing on a target or a point ahead, and straight as
 * a rocket. Take activates a missile, then a release call gives it its shooter, its damage and its
 * mode. While homing, its collider is off and it explodes by closeness; once it flies straight the
 * collider is on and contact decides what it hits, passes or breaks. An explosion returns it to
 * the pool, so the tests read an inactive object as a finished flight.
 */
#include <cmath>

#include "data/template_manager.h"
#include "engine/physics.h"
#include "field/field_item.h"
#include "field/missile_obj.h"
#include "units/battle_test_support.h"
#include "units/weapons.h"

namespace {

constexpr int kSecond = 60;  // frames

// An item box as the missiles see one.
class BoxStub : public engine::Component, public ItemDamageable {
 public:
  // Keeps every hit in order, so a test can check both the amount and that there was only one. The
  // object carries no real item box, so the missile has to reach it through the ItemDamageable
  // interface.
  void SetDamage(int64_t dmg) override { taken.push_back(dmg); }
  std::vector<int64_t> taken;
};

}  // namespace

class MissileTest : public BattleUnitTest {
 protected:
  // A missile from the pool at `pos`, facing along `dir`, activated and not yet released.
  MissileObj* Take(engine::Vector3 pos, engine::Vector3 dir) {
    engine::SceneObject* o = ObjectPoolManager::instance()->GetObject("Prefabs/MissileObj", false);
    if (!o) return nullptr;
    // The pose is set before activation, so the missile never spends a moment active at the place
    // where it was last used.
    o->transform().setPosition(pos);
    o->transform().setRotation(engine::Quaternion::LookRotation(dir));
    o->SetActive(true);
    return o->GetComponent<MissileObj>();
  }
  static engine::Collider* ColliderOf(const engine::Component* c) { return c->gameObject()->GetComponent<engine::Collider>(); }
  static bool Flying(const MissileObj* m) { return m->gameObject()->activeSelf(); }
};

TEST_F(MissileTest, HomingMissileExplodesOnceOnItsTargetAndTouchesNothingOnTheWay) {
  Unit* shooter = MakeFighter({0, 0, 0});
  // Stands almost on the line to the target, so a missile that collided while homing would strike
  // it first.
  Unit* bystander = MakeFighter({0, 0, 7});
  Unit* target = MakeFighter({2, 0, 16});
  MissileObj* m = Take({0, 1.5f, 0}, {0, 0, 1});
  ASSERT_NE(m, nullptr);
  m->ReleaseMissile(shooter, target);
  EXPECT_FALSE(ColliderOf(m)->enabled()) << "a homing missile does not collide";
  const int64_t dmg = m->damageValue;
  ASSERT_EQ(dmg, shooter->GetMissileDmg());
  // If defence swallowed the whole hit, the health check below would pass even when the missile
  // missed.
  ASSERT_GT(AfterDefence(target, dmg, DamageType::explosion), 0);

  int frames = StepUntil([&] { return !Flying(m); }, 5 * kSecond);
  EXPECT_LT(frames, 3 * kSecond);
  EXPECT_EQ(target->curHP, target->maxHP - AfterDefence(target, dmg, DamageType::explosion));
  EXPECT_EQ(bystander->curHP, bystander->maxHP);
  EXPECT_EQ(shooter->curHP, shooter->maxHP);
  EXPECT_EQ(InUse("Effect/Explosion_missile"), 1);
  // One more second gives a second explosion the time to show, if there were one.
  Step(kSecond);
  EXPECT_EQ(target->curHP, target->maxHP - AfterDefence(target, dmg, DamageType::explosion)) << "once";
}

TEST_F(MissileTest, MissileWithoutTargetFliesToAPointAheadThenStraightAtFifteen) {
  Unit* shooter = MakeFighter({0, 0, 0}, TeamID::soloTeam, 0.f);
  const engine::Vector3 start{0, 1, 1};
  MissileObj* m = Take(start, {0, 0, 1});
  m->ReleaseMissile(shooter, nullptr);
  EXPECT_EQ(m->targetUnit.get(), nullptr);
  const engine::Vector3 goal = m->noTargetGoal;
  EXPECT_NEAR(Dist(goal, start), 20.f, 1e-3f);
  // The arguments are x then z, so the angle is measured from the forward axis; 57.29578 turns
  // radians into degrees.
  const float off = std::atan2(goal.x - start.x, goal.z - start.z) * 57.29578f;
  // The offset must be a multiple of ten degrees: 9.995 passes, while 5 rounds to 10 and misses by
  // 5.
  EXPECT_NEAR(off, 10.f * std::round(off / 10.f), 1e-2f) << "0, 10 or 20 degrees off the facing";
  EXPECT_LE(std::fabs(off), 20.01f);

  StepUntil([&] { return m->isFollowEnd; }, 4 * kSecond);
  ASSERT_TRUE(m->isFollowEnd);
  // detonationDistance is compared with a squared length, so a value of 4 would stand for 2 units.
  EXPECT_LE((m->transform().position() - goal).sqrMagnitude(), m->detonationDistance + 0.05f);
  EXPECT_TRUE(ColliderOf(m)->enabled()) << "collides from the goal on";
  const engine::Vector3 a = m->transform().position();
  const engine::Vector3 facing = m->transform().forward();
  Step(kSecond);
  // 60 frames at 15 units per second cover 15 units.
  EXPECT_NEAR(Dist(a, m->transform().position()), 15.f, 0.05f);
  // A dot product above 0.9999 allows less than one degree of turn.
  EXPECT_GT(engine::Vector3::Dot((m->transform().position() - a).normalized(), facing), 0.9999f) << "straight";

  // A target that comes within 60 is found by the search and taken.
  const engine::Vector3 p = m->transform().position();
  // The goal's angle varies, so the enemy is placed 8 beyond wherever the missile is, within fixed
  // bounds: a missile at z 36 gives 44, one at z 40 gives 45 instead of 48.
  Unit* enemy = MakeFighter({std::clamp(p.x, -40.f, 40.f), 0, std::clamp(p.z + 8.f, -40.f, 45.f)});
  // Seven frames, a little over a tenth of a second, must be enough for the search to notice the
  // new unit.
  Step(7);
  EXPECT_EQ(m->targetUnit.get(), enemy);
  StepUntil([&] { return !Flying(m); }, 3 * kSecond);
  EXPECT_LT(enemy->curHP, enemy->maxHP);
}

TEST_F(MissileTest, RocketPassesFriendsAndEvadersAndExplodesOnTheFirstEnemy) {
  // The units stand in line at 5, 10, 15 and 20, so the rocket meets the friend and the evader
  // before the enemy it should hit.
  Unit* shooter = MakeFighter({0, 0, 0}, TeamID::blueTeam);
  Unit* mate = MakeFighter({0, 0, 5}, TeamID::blueTeam);
  Unit* evader = MakeFighter({0, 0, 10}, TeamID::redTeam);
  // Held mid-dash: with its frame update off the dash cannot end (or carry it off the path).
  evader->setEnabled(false);
  evader->currentMovType = MovingType::avoid;
  Unit* enemy = MakeFighter({0, 0, 15}, TeamID::redTeam);
  Unit* behind = MakeFighter({0, 0, 20}, TeamID::redTeam);
  MissileObj* m = Take({0, 1, 1.5f}, {0, 0, 1});
  m->ReleaseMissileStraight(shooter);
  EXPECT_TRUE(m->isRocket);
  EXPECT_TRUE(ColliderOf(m)->enabled());
  EXPECT_EQ(m->damageValue, shooter->GetRocketAtt());
  // Set after the release, because the release itself writes the shooter's rocket attack into this
  // field.
  m->damageValue = 200;

  StepUntil([&] { return !Flying(m); }, 3 * kSecond);
  EXPECT_EQ(mate->curHP, mate->maxHP);
  EXPECT_EQ(evader->curHP, evader->maxHP);
  EXPECT_EQ(enemy->curHP, enemy->maxHP - AfterDefence(enemy, 200, DamageType::explosion));
  EXPECT_EQ(behind->curHP, behind->maxHP);
  // Contact is with the enemy's collider, not its centre, hence the tolerance of 1.6 around 15.
  EXPECT_NEAR(m->transform().position().z, 15.f, 1.6f);

  // Back in the pool, the rocket collides with the mate again.
  EXPECT_TRUE(m->ignoreColliderList.empty());
  EXPECT_FALSE(engine::Physics::GetIgnoreCollision(ColliderOf(mate), ColliderOf(m)));
  MissileObj* again = Take({0, 1, 0}, {0, 0, 1});
  // The reset checks below mean something only if the pool hands back the very missile that was
  // just used.
  ASSERT_EQ(again, m) << "the same pooled missile";
  EXPECT_FLOAT_EQ(again->lifeTime, 10.f);
  // An activated missile counts as finished until a release call starts it.
  EXPECT_TRUE(again->isFinish);
  EXPECT_FALSE(ColliderOf(again)->enabled());
}

TEST_F(MissileTest, RocketBreaksIntoAnItemBox) {
  Unit* shooter = MakeFighter({0, 0, 0});
  engine::SceneObject* box = world->CreateObject("Box");
  box->setTag("ItemBox");
  box->setLayer(engine::Layers::NameToLayer("Item"));
  box->transform().setPosition({0, 1, 6});
  box->AddComponent<engine::BoxCollider>();
  auto* stub = box->AddComponent<BoxStub>();
  // The box was moved by hand, so physics needs the new position before the rocket flies.
  engine::Physics::SyncTransforms();
  MissileObj* m = Take({0, 1, 1.5f}, {0, 0, 1});
  m->ReleaseMissileStraight(shooter);
  m->damageValue = 70;
  StepUntil([&] { return !Flying(m); }, 2 * kSecond);
  // One entry of 70: the box is struck once, with the damage unreduced.
  EXPECT_EQ(stub->taken, (std::vector<int64_t>{70}));
}

TEST_F(MissileTest, RocketExplodesOnAWallWithoutDamage) {
  Unit* shooter = MakeFighter({0, 0, 0});
  AddWall({0, 1, 8}, {10, 4, 1});
  Unit* enemy = MakeFighter({0, 0, 14});
  MissileObj* m = Take({0, 1, 1.5f}, {0, 0, 1});
  m->ReleaseMissileStraight(shooter);
  m->damageValue = 200;
  StepUntil([&] { return !Flying(m); }, 3 * kSecond);
  EXPECT_LT(m->transform().position().z, 8.f);
  EXPECT_EQ(enemy->curHP, enemy->maxHP);
  EXPECT_EQ(InUse("Effect/Explosion_missile"), 1);
}

TEST_F(MissileTest, IgnoreMissileLetsAMissileThroughButNotARocket) {
  Unit* shooter = MakeFighter({0, 0, 0});
  Unit* guarded = MakeFighter({0, 0, 10});
  GivePassive(guarded, {{PassiveSkillType::ignoreMissile, 1}});
  // A missile that reached its goal and flies straight, colliding.
  MissileObj* m = Take({0, 1, 1.5f}, {0, 0, 1});
  m->ReleaseMissile(shooter, nullptr);
  m->StopAllRoutines();  // no search: it must meet the unit by contact
  m->isFollowEnd = true;
  ColliderOf(m)->setEnabled(true);
  m->damageValue = 200;
  // From 1.5 the missile covers 15 in this second and ends near 16.5, well past the unit at 10.
  Step(kSecond);
  EXPECT_TRUE(Flying(m)) << "flies on";
  EXPECT_GT(m->transform().position().z, 12.f);
  EXPECT_EQ(guarded->curHP, guarded->maxHP);
  EXPECT_EQ(guarded->ignoreMissileCount, 1);
  ASSERT_FALSE(scene->shownMessages.empty());
  EXPECT_EQ(scene->shownMessages.back().msg, TemplateManager::instance().GetText(320004));
  EXPECT_EQ(scene->shownMessages.back().unit.get(), guarded);

  MissileObj* rocket = Take({0, 1, 1.5f}, {0, 0, 1});
  rocket->ReleaseMissileStraight(shooter);
  rocket->damageValue = 200;
  StepUntil([&] { return !Flying(rocket); }, 2 * kSecond);
  // The passive still has its charge here, so the damage shows that the rocket ignores it.
  EXPECT_EQ(guarded->curHP, guarded->maxHP - AfterDefence(guarded, 200, DamageType::explosion));
  EXPECT_EQ(guarded->ignoreMissileCount, 1) << "a rocket does not spend the passive";
}

TEST_F(MissileTest, MissileBurnsOutAfterTenSecondsWithAnExplosionAndNoDamage) {
  Unit* shooter = MakeFighter({0, 0, 0});
  MissileObj* m = Take({0, 30, 0}, {0, 1, 0});  // climbs away from everyone
  m->ReleaseMissileStraight(shooter);
  // 590 frames are about 9.8 seconds; the 15 that follow carry the flight past its 10 second life.
  Step(10 * kSecond - 10);
  EXPECT_TRUE(Flying(m));
  // The pool count is expected to read -1, not 0, as long as no explosion has been taken.
  EXPECT_EQ(InUse("Effect/Explosion_missile"), -1);
  Step(15);
  EXPECT_FALSE(Flying(m));
  EXPECT_EQ(InUse("Effect/Explosion_missile"), 1);
  EXPECT_EQ(shooter->curHP, shooter->maxHP);
}

TEST_F(MissileTest, MissileDropsATargetThatEvadesAndFliesOnStraight) {
  Unit* shooter = MakeFighter({0, 0, 0});
  Unit* target = MakeFighter({0, 0, 20});
  MissileObj* m = Take({0, 1, 1}, {0, 0, 1});
  m->ReleaseMissile(shooter, target);
  Step(20);
  target->setEnabled(false);  // held mid-dash, as above
  target->currentMovType = MovingType::avoid;
  // A single frame must both drop the target and switch to straight flight.
  Step();
  EXPECT_EQ(m->targetUnit.get(), nullptr);
  EXPECT_TRUE(m->isFollowEnd);
  StepUntil([&] { return !Flying(m); }, 4 * kSecond);
  EXPECT_EQ(target->curHP, target->maxHP) << "an evading unit is passed through";
}

TEST_F(MissileTest, RocketLauncherFiresAStraightRocketFromThePool) {
  Unit* u = MakeUnit(14001, 12001, 11001, 13001, 16102, 18001);
  u->ResetParamData();
  u->SetBattleScene(scene);
  ASSERT_NE(u->_weapon_main, nullptr);
  u->isShotReady = true;
  u->_weapon_main->Fire();
  ASSERT_EQ(InUse("Prefabs/MissileObj"), 1);
  MissileObj* rocket = nullptr;
  engine::Transform& pool = ObjectPoolManager::instance()->transform();
  // Fire hands nothing back here, so the rocket is looked up among the pool's children, where a
  // missile in use is the active one.
  for (int i = 0; i < pool.childCount(); ++i)
    if (auto* m = pool.GetChild(i)->gameObject()->GetComponent<MissileObj>(); m && m->gameObject()->activeSelf()) rocket = m;
  ASSERT_NE(rocket, nullptr);
  EXPECT_TRUE(rocket->isRocket);
  EXPECT_FALSE(rocket->isFinish);
  EXPECT_EQ(rocket->masterUnit.get(), u);
  EXPECT_EQ(rocket->damageValue, u->GetRocketAtt());
}
