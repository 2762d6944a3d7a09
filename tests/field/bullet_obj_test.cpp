// Gun shots in the test map: what they hit, what they pass through, and how they go back to the pool.
#include <string>
#include <vector>

#include "core/object_pool_manager.h"
#include "engine/layers.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "field/bullet_obj.h"
#include "field/field_item.h"
#include "support/battle_fixture.h"
#include "units/weapons.h"

using namespace engine;

namespace {

// Zeroes the three defences in each of the unit's three parameter blocks, so that no block still
// reduces a hit. The tests can then compare lost HP with the attack value exactly.
void ClearDefence(Unit* u) {
  for (ParamData* p : {&u->paramData, &u->addParamData, &u->levelParamData}) p->bulletDef = p->plasmaDef = p->explosionDef = 0;
}

class BulletTest : public BattleTest {
 protected:
  // Counts the recorded plays whose clip name starts with the prefix: rfind with position 0 can
  // match nowhere but at the beginning. The count covers everything since the log was last
  // cleared, so tests clear it before they fire.
  int HitSounds(const std::string& prefix) {
    int n = 0;
    for (const auto& p : audio().plays())
      if (p.clip.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  // Steps until the shot has hit something or flown out, at most `seconds`.
  void FlyUntilFinished(BulletObj* shot, float seconds = 2.5f) {
    // 2.5 s give at most 150 steps, a little more than the 2 s a shot flies when it hits nothing.
    // The loop can also end without a hit, so callers check isFinish where it matters.
    for (int i = 0; i < static_cast<int>(seconds * 60.f) && !shot->isFinish; ++i) Step();
  }

  // A started shot of the shooter at `pos`, flying along +x.
  BulletObj* LaunchAt(Unit* shooter, Vector3 pos, const char* path = "Prefabs/BulletObj") {
    // Fetched inactive so that it is posed before it is switched on; otherwise a reused shot could
    // be active where it last stood. The shooter is set before ShotStart, whose true argument
    // makes this a main-gun shot.
    SceneObject* o = ObjectPoolManager::instance()->GetObject(path, false);
    o->transform().setPosition(pos);
    o->transform().setEulerAngles({0.f, 90.f, 0.f});
    o->SetActive(true);
    auto* shot = o->GetComponent<BulletObj>();
    shot->masterUnit = shooter;
    shot->ShotStart(true);
    return shot;
  }
};

// Returns the last shot in the world's search order, or null if there is none. That is the shot
// just fired as long as no other one is active, so callers ask right after Fire.
BulletObj* LastShot(World& world) {
  auto shots = world.FindObjectsOfType<BulletObj>();
  return shots.empty() ? nullptr : shots.back();
}

}  // namespace

TEST_F(BulletTest, ShotsDealTheShootersBulletOrPlasmaAttackAsTheirOwnDamageType) {
  struct Case {
    ShotType gun;
    BulletType expectedType;
    const char* hitSound;
  };
  for (const Case& c : {Case{ShotType::valcan, BulletType::bullet, "se_metal_"},
                        Case{ShotType::plasma, BulletType::plasma, "se_plasma_"}}) {
    Unit* shooter = SpawnPlayer({0.f, 0.f, 0.f});
    Unit* target = Spawn({0.f, 0.f, 8.f}, 180.f, TeamID::redTeam);
    ClearDefence(target);
    // Only the right damage type meets no defence.
    if (c.expectedType == BulletType::bullet) target->paramData.plasmaDef = 900;
    else target->paramData.bulletDef = 900;
    // The gun's type is replaced on the unit's own main weapon, so both cases run with the same
    // kind of shooter and differ just in the shot.
    shooter->_weapon_main->shotType = c.gun;
    shooter->isShotReady = true;
    ListenAt(target->transform().position());
    audio().Clear();
    const int64_t hp = target->curHP;
    shooter->_weapon_main->Fire();
    BulletObj* shot = LastShot(*world);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->bulletType, c.expectedType);
    EXPECT_TRUE(shot->isMainBullet);
    FlyUntilFinished(shot);
    // The second argument picks the bullet attack when true and the plasma attack when false. With
    // the matching defence at 0 and the other at 900, a hit counted under the wrong type would not
    // take exactly this much HP.
    const int64_t att = shooter->GetBulletAtt(true, c.expectedType == BulletType::bullet);
    EXPECT_EQ(hp - target->curHP, att);
    EXPECT_TRUE(shot->impactPart->gameObject()->activeSelf());
    EXPECT_FALSE(shot->projectile->activeSelf());
    // The sound is counted one frame after the hit, once the queued play has reached the log.
    Step();
    EXPECT_EQ(HitSounds(c.hitSound), 1);
    StepSeconds(0.25f);
    EXPECT_FALSE(shot->gameObject()->activeSelf()) << "back in the pool 0.2 s after the hit";
    // Both units must go before the next case spawns new ones at the same places. Destroy is
    // deferred, so the Step is needed to carry it out.
    Destroy(shooter->gameObject());
    Destroy(target->gameObject());
    Step();
  }
}

TEST_F(BulletTest, TheProjectileShowsATenthOfASecondAfterTheShot) {
  Unit* shooter = SpawnPlayer({0.f, 0.f, -40.f});
  shooter->isShotReady = true;
  shooter->_weapon_main->Fire();
  BulletObj* shot = LastShot(*world);
  EXPECT_FALSE(shot->projectile->activeSelf());
  // Five frames are 0.083 s and seven are 0.117 s, so the two checks enclose the tenth of a
  // second.
  Step(5);
  EXPECT_FALSE(shot->projectile->activeSelf());
  Step(2);
  EXPECT_TRUE(shot->projectile->activeSelf());
}

TEST_F(BulletTest, ShotsPassThroughFriendsEvadersOtherShotsAndOrbsAndCollideAgainWhenReused) {
  enum class Obstacle { friendUnit, evader, otherShot, orb, enemy };
  for (Obstacle kind : {Obstacle::friendUnit, Obstacle::evader, Obstacle::otherShot, Obstacle::orb, Obstacle::enemy}) {
    // Clear of Wall_Center: the shot flies on along +x for its 40 units.
    Unit* shooter = Spawn({-10.f, 0.f, 20.f}, 90.f, TeamID::blueTeam);
    Collider* obstacle = nullptr;
    Unit* unit = nullptr;
    // The shot starts on top of the obstacle, so they touch at once and two frames are enough to
    // tell a hit from a pass.
    const Vector3 at{0.f, 2.f, 20.f};
    switch (kind) {
      case Obstacle::friendUnit:
      case Obstacle::evader:
      case Obstacle::enemy:
        unit = Spawn({0.f, 0.f, 20.f}, 0.f, kind == Obstacle::friendUnit ? TeamID::blueTeam : TeamID::redTeam);
        // This is what sets the evader apart from the plain enemy: same team, same place, but the
        // shot must go through it.
        if (kind == Obstacle::evader) unit->SearchNewAvoidPosList(3);
        obstacle = unit->GetComponent<Collider>();
        break;
      case Obstacle::otherShot: {
        // The second shot is placed but not started with ShotStart, so it waits where the first
        // one comes by.
        SceneObject* waiting = ObjectPoolManager::instance()->GetObject("Prefabs/PlasmaObj");
        waiting->transform().setPosition(at);
        obstacle = waiting->GetComponent<Collider>();
        break;
      }
      case Obstacle::orb: {
        SceneObject* orb = world->CreateObject("Orb");
        orb->setTag("EnergyOrb");
        orb->setLayer(Layers::NameToLayer("Item"));
        orb->transform().setPosition(at);
        obstacle = orb->AddComponent<SphereCollider>();
        break;
      }
    }
    // The obstacle was moved through its transform. Syncing hands the new position to the physics
    // before the shot is launched.
    Physics::SyncTransforms();
    const int64_t hp = unit ? unit->curHP : 0;
    BulletObj* shot = LaunchAt(shooter, at);
    Collider* shotCollider = shot->GetComponent<Collider>();
    Step(2);
    const int label = static_cast<int>(kind);
    if (kind == Obstacle::enemy) {
      EXPECT_TRUE(shot->isFinish) << label;
      EXPECT_LT(unit->curHP, hp);
      // Skips the clean-up at the end of the loop. That is fine because this kind comes last; a
      // kind added after it would find these units still in the map.
      continue;
    }
    EXPECT_FALSE(shot->isFinish) << label;
    if (unit) {
      EXPECT_EQ(unit->curHP, hp) << label;
    }
    // Passing through works by telling the physics to ignore this pair of colliders, and the shot
    // keeps its own list of them to undo it later.
    EXPECT_TRUE(Physics::GetIgnoreCollision(shotCollider, obstacle)) << label;
    FlyUntilFinished(shot);
    Step(2);
    EXPECT_FALSE(shot->gameObject()->activeSelf()) << label;
    // The pair must collide again once the shot is back in the pool. If the ignore outlived the
    // flight, a later shooter who got this same shot could not hit that obstacle.
    EXPECT_FALSE(Physics::GetIgnoreCollision(shotCollider, obstacle)) << "the pool's shot starts afresh " << label;
    EXPECT_TRUE(shot->ignoreColliderList.empty());
    Destroy(shooter->gameObject());
    if (unit) Destroy(unit->gameObject());
    Step();
  }
}

TEST_F(BulletTest, AShotIntoAWallShowsItsImpactAndSoundButHurtsNobody) {
  Unit* shooter = SpawnPlayer({10.f, 0.f, 0.f}, 90.f);
  // The target stands in the line of fire behind the wall, so a shot that got through would cost
  // it HP.
  Unit* beyond = Spawn({25.f, 0.f, 0.f}, 270.f, TeamID::redTeam);
  const int64_t hp = beyond->curHP;
  shooter->isShotReady = true;
  ListenAt({18.f, 0.f, 0.f});
  audio().Clear();
  shooter->_weapon_main->Fire();
  BulletObj* shot = LastShot(*world);
  FlyUntilFinished(shot);
  ASSERT_TRUE(shot->isFinish);
  EXPECT_LT(shot->transform().position().x, 19.5f) << "stopped by Wall_Center";
  EXPECT_TRUE(shot->impactPart->gameObject()->activeSelf());
  EXPECT_EQ(beyond->curHP, hp);
  Step();
  EXPECT_EQ(HitSounds("se_metal_"), 1);
}

TEST_F(BulletTest, AShotThatHitsNothingVanishesAfterTwoSecondsUnheard) {
  Unit* shooter = SpawnPlayer({0.f, 0.f, -40.f});
  shooter->isShotReady = true;
  ListenAt({0.f, 0.f, -20.f});
  audio().Clear();
  shooter->_weapon_main->Fire();
  BulletObj* shot = LastShot(*world);
  const Vector3 start = shot->transform().position();
  // 1.95 s at 20 units per second are 39 units. The next 0.1 s takes the shot past its 2 s life.
  StepSeconds(1.95f);
  EXPECT_TRUE(shot->gameObject()->activeSelf());
  EXPECT_NEAR(Vector3::Distance(start, shot->transform().position()), 39.f, 0.5f) << "20 units per second";
  StepSeconds(0.1f);
  EXPECT_FALSE(shot->gameObject()->activeSelf());
  EXPECT_FALSE(shot->impactPart->gameObject()->activeSelf());
  EXPECT_EQ(HitSounds("se_metal_") + HitSounds("se_plasma_"), 0);
}

TEST_F(BulletTest, ShotgunPelletsFromTheSecondGunCountAsMainGunShots) {
  struct Case {
    int subGun;
    bool countsAsMain;
  };
  // Both guns sit in the second slot, but the first case expects its hits to use the main-gun
  // attack and the other the second-gun attack.
  for (const Case& c : {Case{16103, true}, Case{16105, false}}) {
    Unit* shooter = MakeUnit(14001, 12001, 11001, 13001, 16101, 18001, c.subGun);
    shooter->isAIControl = false;
    shooter->SetBattleScene(battle);
    shooter->isShotReady = true;
    Unit* target = Spawn({0.f, 0.f, 5.f}, 180.f, TeamID::redTeam);
    ClearDefence(target);
    const int64_t hp = target->curHP;
    const int64_t perHit = shooter->GetBulletAtt(c.countsAsMain, true);
    // Guards the test itself: if both attack values were equal, the remainder check below could
    // not tell which one was used.
    ASSERT_NE(shooter->GetBulletAtt(true, true), shooter->GetBulletAtt(false, true));
    shooter->GunShotImpact(0);
    StepSeconds(0.5f);
    const int64_t lost = hp - target->curHP;
    EXPECT_GT(lost, 0) << c.subGun;
    // How many pellets land is left open, so the loss just has to be a whole number of hits: three
    // pellets cost 3 * perHit and leave no remainder.
    EXPECT_EQ(lost % perHit, 0) << c.subGun;
    Destroy(shooter->gameObject());
    Destroy(target->gameObject());
    Step();
  }
}

namespace {

// A field box that remembers the damage it was dealt.
class DamageRecorder : public Component, public ItemDamageable {
 public:
  // Keeps every amount in order, so a test can check both how often the box was hit and how hard.
  void SetDamage(int64_t dmg) override { hits.push_back(dmg); }
  std::vector<int64_t> hits;
};

DamageRecorder* PlaceBox(World& world, Vector3 pos) {
  SceneObject* o = world.CreateObject("Box");
  o->setTag("ItemBox");
  o->setLayer(Layers::NameToLayer("Item"));
  o->transform().setPosition(pos);
  // With a height of 10 the box reaches 5 units above its position, so a box placed on the ground
  // still stands in the way of shots flying higher up.
  o->AddComponent<BoxCollider>()->size = {2.f, 10.f, 2.f};
  return o->AddComponent<DamageRecorder>();
}

}  // namespace

TEST_F(BulletTest, ShotsAndSwordStrikesBreakItemBoxes) {
  Unit* u = SpawnPlayer({0.f, 0.f, 0.f});
  DamageRecorder* ahead = PlaceBox(*world, {0.f, 0.f, 8.f});
  Physics::SyncTransforms();
  u->isShotReady = true;
  u->_weapon_main->Fire();
  FlyUntilFinished(LastShot(*world));
  EXPECT_EQ(ahead->hits, (std::vector<int64_t>{u->GetBulletAtt(true, true)}));

  // Placed after the shot has landed. Standing at 3 units it would otherwise have caught the shot
  // meant for the box at 8.
  DamageRecorder* close = PlaceBox(*world, {0.f, 0.f, 3.f});
  Physics::SyncTransforms();
  u->SwingImpact();
  EXPECT_EQ(close->hits, (std::vector<int64_t>{u->GetSwordAtt()}));
  EXPECT_EQ(ahead->hits.size(), 1u) << "8 units away is out of the sword's reach";
}
