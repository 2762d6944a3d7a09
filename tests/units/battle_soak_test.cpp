// Twenty AI mechs and twenty fighter bots on the test map for five simulated minutes.
#include "core/object_pool_manager.h"
#include "field/bullet_obj.h"
#include "field/missile_obj.h"
#include "field/particle_life.h"
#include "support/battle_fixture.h"
#include "units/unit_bot.h"

using namespace engine;

TEST_F(BattleTest, TwentyMechsAndTwentyBotsFightFiveMinutesWithoutLeaksOrStuckUnits) {
  Random::InitState(7);
  std::vector<Ref<Unit>> mechs;
  for (int i = 0; i < 20; ++i) {
    float x = -40.f + static_cast<float>(i % 5) * 15.f, z = -35.f + static_cast<float>(i / 5) * 20.f;
    Unit* u = Spawn({x, 0.f, z}, static_cast<float>(i * 37 % 360), i % 2 ? TeamID::redTeam : TeamID::blueTeam);
    u->SetActivateAIControl(true);
    mechs.emplace_back(u);
  }
  battle->focusUnit = mechs[0].get();
  std::vector<Ref<UnitBot>> bots;
  for (int i = 0; i < 20; ++i) {
    SceneObject* obj = ObjectPoolManager::instance()->GetObject("Unit/BotUnit_Fighter", true);
    ASSERT_NE(obj, nullptr);
    UnitBot* bot = obj->GetComponent<UnitBot>();
    Vector3 pos{-45.f + static_cast<float>(i % 10) * 9.f, 0.f, i < 10 ? 44.f : -44.f};
    if (bot->agent) bot->agent->Warp(pos);
    obj->transform().setPosition(pos);
    bot->SetBattleScene(battle);
    battle->unitBotList.push_back(bot);
    bots.emplace_back(bot);
  }

  int stuckDashFrames = 0;
  for (int second = 0; second < 300; ++second) {
    for (int f = 0; f < 60; ++f) {
      Step();
      // The test mechs' arm clips carry no shot events: pull the trigger six times a second for
      // every mech holding its gun pose, as the real clips do.
      if (f % 10 == 0)
        for (auto& m : mechs)
          if (Unit* u = m.get(); u && u->isAlive && u->currentAniType == AniType::gunshot) u->GunShotImpact(1);
    }
    for (auto& m : mechs) {
      Unit* u = m.get();
      if (!u || !u->isAlive) continue;
      // A dash without time left is a state the unit would never leave.
      if (u->currentMovType == MovingType::avoid && u->avoidTime <= 0) ++stuckDashFrames;
      EXPECT_GE(u->curHP, 0);
      EXPECT_LE(u->curHP, u->maxHP);
      EXPECT_TRUE(std::isfinite(u->transform().position().x) && std::isfinite(u->transform().position().z));
    }
  }
  EXPECT_EQ(stuckDashFrames, 0);
  int destroyed = 0;
  for (auto& m : mechs)
    if (!m || !m->isAlive) ++destroyed;
  EXPECT_GT(destroyed, 0) << "in five minutes somebody should have lost";

  // Clear the fight: every unit and bot off the field, then let the shots and effects play out.
  for (auto& m : mechs)
    if (m) Destroy(m->gameObject());
  for (auto& b : bots)
    if (b) b->gameObject()->SetActive(false);
  StepSeconds(5.f);
  EXPECT_TRUE(world->FindObjectsOfType<BulletObj>().empty()) << "every shot went back to its pool";
  EXPECT_TRUE(world->FindObjectsOfType<MissileObj>().empty());
  EXPECT_TRUE(world->FindObjectsOfType<ParticleLife>().empty()) << "every one-shot effect went back to its pool";
  EXPECT_EQ(world->routineCount(), 0u) << "no routine outlives its unit";
}
