// Bots in the test map: the defense attackers and core, the beam bot and the ranking fighter.
#include <string>

#include "core/object_pool_manager.h"
#include "engine/animation.h"
#include "engine/navigation.h"
#include "engine/random.h"
#include "support/battle_fixture.h"
#include "units/unit_bot.h"

using namespace engine;

namespace {

// Bots are drawn from the pool and entered in the battle's bot list, so a test can follow one from
// its hand-out until it is broken, leaves the list and goes inactive.
class BotTest : public BattleTest {
 protected:
  // A bot from the pool (reset by its hand-out), placed and given the battle (reset again).
  UnitBot* SpawnBot(const std::string& path, Vector3 pos, int level = 1) {
    SceneObject* obj = ObjectPoolManager::instance()->GetObject(path, true);
    if (!obj) return nullptr;
    UnitBot* bot = obj->GetComponent<UnitBot>();
    if (!bot) return nullptr;
    // The agent is moved as well as the transform, so that path finding starts from the new place.
    // A bot without an agent gets by with the transform alone.
    if (bot->agent) bot->agent->Warp(pos);
    obj->transform().setPosition(pos);
    bot->SetBattleScene(battle);
    // The level is set after both resets, so neither of them can undo the hit points it gives.
    bot->SetBotLevel(level);
    battle->unitBotList.push_back(bot);
    // Without this, physics queries made before the next simulation step would still see the bot
    // at its old place.
    Physics::SyncTransforms();
    return bot;
  }

  // Turns the battle into a defense battle with this bot as its core. The tests call it before
  // they spawn attackers, so SetBattleScene hands those a battle that already has its core.
  UnitBot* SpawnCore(Vector3 pos) {
    UnitBot* core = SpawnBot("Unit/CoreUnit", pos);
    battle->coreUnit = core;
    battle->core_start = core->gameObject();
    battle->currentBattleType = BattleType::defense;
    return core;
  }

  // The condition is tested before each step, so one that already holds returns 0. Reaching
  // maxFrames counts as a timeout, even if the last step fulfilled the condition, so callers check
  // for a result below it.
  template <typename F>
  int StepUntil(F&& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return i;
      Step();
    }
    return maxFrames;
  }
};

}  // namespace

TEST_F(BotTest, EachDefenseBotWalksToTheCoreAndCrashesIntoIt) {
  struct Case {
    const char* path;
    UnitBotType type;
    int level;
    int64_t hp;  // base + 54 per level above 1
  };
  const Case cases[] = {{"Unit/BotUnit_Valcan", UnitBotType::defense_valcan, 1, 120},
                        {"Unit/BotUnit_Plasma", UnitBotType::defense_plasma, 2, 174},
                        {"Unit/BotUnit_Rocket", UnitBotType::defense_rocket, 3, 228},
                        {"Unit/BotUnit_Beam", UnitBotType::defense_beam, 1, 120},
                        {"Unit/BotUnit_Bomb", UnitBotType::defense_bomb, 1, 80}};
  UnitBot* core = SpawnCore({0.f, 0.f, -30.f});
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->curHP, 10000);
  // The core is not healed between cases, so its hit points are carried along: 10000, then 9880,
  // 9706 and 9478 after the first three crashes.
  int64_t coreHP = core->curHP;
  for (const Case& c : cases) {
    UnitBot* bot = SpawnBot(c.path, {-30.f, 0.f, 25.f}, c.level);
    ASSERT_NE(bot, nullptr) << c.path;
    EXPECT_EQ(bot->botType, c.type);
    EXPECT_EQ(bot->curHP, c.hp) << c.path;
    bot->agent->SetDestination(core->transform().position());
    const Vector3 start = bot->transform().position();
    // The crash takes the bot out of play, so going inactive marks the end of the walk. The limit
    // is 40 seconds.
    const int frames = StepUntil([&] { return !bot->gameObject()->activeSelf(); }, 60 * 40);
    EXPECT_LT(frames, 60 * 40) << c.path << " never reached the core";
    // The start is about 62.6 units from the core, so more than 50 shows that the bot got there
    // and did not drop out on the way.
    EXPECT_GT(Vector3::Distance(start, bot->transform().position()), 50.f) << c.path;
    EXPECT_FALSE(bot->isAlive);
    if (c.type == UnitBotType::defense_beam)  // the beam strikes any enemy in reach, the core too
      EXPECT_LT(core->curHP, coreHP - c.hp) << c.path;
    else
      EXPECT_EQ(core->curHP, coreHP - c.hp) << c.path << ": the crash costs the core the bot's hit points, and nothing else";
    coreHP = core->curHP;
    // Spawning had added the bot to this list. A broken bot must leave it again, with the core as
    // the one entry left.
    EXPECT_TRUE(battle->unitBotList.size() == 1u && battle->unitBotList[0].get() == core) << c.path;
    EXPECT_TRUE(core->isAlive);
  }
}

TEST_F(BotTest, BeamBotStrikesATargetInRangeTwicePerHalfSecond) {
  SpawnCore({0.f, 0.f, -40.f});
  UnitBot* bot = SpawnBot("Unit/BotUnit_Beam", {-10.f, 0.f, 20.f});
  ASSERT_NE(bot, nullptr);
  // The bot is held 8 units from the enemy, so range plays no part in the hit count.
  bot->agent->Stop();
  Unit* enemy = Spawn({-10.f, 0.f, 28.f}, 0.f, TeamID::blueTeam, false);
  const int64_t hp = enemy->curHP;
  StepSeconds(0.6f);  // the first pass only picks the target
  battle->shownDamageNums.clear();
  // From 0.6 s to 2.1 s the passes at 1.0, 1.5 and 2.0 s fall inside the window; earlier numbers
  // were cleared just before.
  StepSeconds(1.5f);
  int hits = 0;
  for (const auto& shown : battle->shownDamageNums)
    if (shown.unit.get() == enemy) ++hits;
  // Reset on hand-out and again with the battle: two beam timers, three passes each.
  EXPECT_EQ(hits, 6);
  EXPECT_LT(enemy->curHP, hp);
  EXPECT_EQ(enemy->lastDamageUnit.get(), bot);
  ASSERT_TRUE(bot->muzzles[0]);
  EXPECT_TRUE(bot->muzzles[0]->activeSelf()) << "the beam shows while it has its target";

  // This puts the enemy 25 units from the bot, which stays where it was stopped.
  enemy->transform().setPosition({-10.f, 0.f, 45.f});
  Physics::SyncTransforms();
  const int64_t after = enemy->curHP;
  StepSeconds(1.f);
  EXPECT_EQ(enemy->curHP, after) << "out of range";
}

TEST_F(BotTest, FighterWandersAndShootsTheFocusedUnitOnlyWhenClose) {
  // Wandering draws random points, so a fixed seed makes the run repeatable.
  Random::InitState(11);
  Unit* player = SpawnPlayer({-30.f, 0.f, -40.f});
  UnitBot* bot = SpawnBot("Unit/BotUnit_Fighter", {-10.f, 0.f, 20.f});
  ASSERT_NE(bot, nullptr);
  ASSERT_TRUE(bot->ani);
  EXPECT_EQ(bot->curHP, 800);
  bot->SetActivateAIControl(true);
  ASSERT_EQ(bot->ai_state, AI_state::seachingTarget);
  const Vector3 start = bot->transform().position();
  StepSeconds(3.f);
  EXPECT_GT(Vector3::Distance(start, bot->transform().position()), 3.f) << "wanders";
  EXPECT_FALSE(bot->ani->GetBool("act_gunshot"));
  EXPECT_EQ(player->curHP, player->maxHP);

  // Control is switched off while the player is placed, so that the position read here still holds
  // when the AI starts again.
  bot->SetActivateAIControl(false);
  Step();
  const Vector3 p = bot->transform().position();
  // The player lands on the ground 5 units to the side. The squared distance is about 25, well
  // under the 60 within which a focused unit counts.
  player->transform().setPosition(p + Vector3(5.f, -p.y, 0.f));
  Physics::SyncTransforms();
  bot->SetActivateAIControl(true);
  bot->agent->Stop();  // it would wander off while it shoots
  StepSeconds(2.f);
  EXPECT_EQ(bot->targetUnit.get(), player);
  EXPECT_TRUE(bot->ani->GetBool("act_gunshot"));
  EXPECT_LT(player->curHP, player->maxHP) << "the shooting clip's Shot events fire bullets";
}

TEST_F(BotTest, LevelsSetHitPointsAndCappedAttackValues) {
  UnitBot* bot = SpawnBot("Unit/BotUnit_Rocket", {-10.f, 0.f, 20.f}, 3);
  ASSERT_NE(bot, nullptr);
  EXPECT_EQ(bot->curHP, 228);
  EXPECT_EQ(bot->GetRocketAtt(), 71);
  EXPECT_EQ(bot->GetBulletAtt(true, true), 42);
  // The field is written directly, which leaves the hit points at 228 for the damage checks below.
  // The attack values follow the level at once.
  bot->level = 120;
  EXPECT_EQ(bot->GetBulletAtt(false, false), 500);
  EXPECT_EQ(bot->GetPlasmaAtt(), 500);
  EXPECT_EQ(bot->GetAirBeamDmg(), 500);
  // Rocket damage grows by 7 a level: 71 at level 3 and 71 + 117 * 7 = 890 at level 120. Level 300
  // would give 2150 and is capped at 1200.
  EXPECT_EQ(bot->GetRocketAtt(), 890);
  bot->level = 300;
  EXPECT_EQ(bot->GetRocketAtt(), 1200);

  // A player's hit is taken in full, power-up included; the kill credits the player.
  Unit* player = SpawnPlayer({-10.f, 0.f, 30.f});
  player->DrawBuffState(BuffState::powerUp, 10.f);
  // With the power-up the 7 points of damage arrive as 11.
  bot->SetDamage(7, DamageType::gunshot, &player->transform(), player);
  EXPECT_EQ(bot->curHP, 228 - 11);
  // Far more than the 217 points left; the surplus is lost, and the player is credited with one
  // kill.
  bot->SetDamage(1000, DamageType::gunshot, &player->transform(), player);
  EXPECT_FALSE(bot->gameObject()->activeSelf());
  EXPECT_EQ(player->temp_destroyCount, 1);

  // The focused unit counts only closer than squared distance 60, whatever its team.
  UnitBot* fighter = SpawnBot("Unit/BotUnit_Fighter", {0.f, 0.f, 20.f});
  // The limit is compared with the squared distance: 59 is inside it and 60.5 outside, though the
  // two places are only about a tenth of a unit apart.
  player->transform().setPosition(fighter->transform().position() + Vector3(0.f, 0.f, std::sqrt(59.f)));
  EXPECT_EQ(fighter->GetNearFocusUnit(60.f), player);
  player->transform().setPosition(fighter->transform().position() + Vector3(0.f, 0.f, std::sqrt(60.5f)));
  EXPECT_EQ(fighter->GetNearFocusUnit(60.f), nullptr);
}

TEST_F(BotTest, EveryBotTemplateLoadsWithItsAnimatorStates) {
  for (const char* path : {"Unit/BotUnit_Fighter", "Unit/BotUnit_Valcan", "Unit/BotUnit_Plasma", "Unit/BotUnit_Rocket",
                           "Unit/BotUnit_Beam", "Unit/BotUnit_Bomb", "Unit/CoreUnit", "Unit/BotUnit_Dummy"}) {
    UnitBot* bot = SpawnBot(path, {10.f, 0.f, 30.f});
    ASSERT_NE(bot, nullptr) << path;
    ASSERT_TRUE(bot->ani) << path;
    for (const char* param : {"act_gunshot", "act_forceIdle", "speed"}) EXPECT_TRUE(bot->ani->HasParameter(param)) << path;
    EXPECT_TRUE(bot->ani->HasState("Start")) << path;
    // The bot is broken before the next template is spawned on the same spot.
    bot->BreakingUnit();
    Step();
  }
}

TEST_F(BotTest, EmpHaltsADefenseBotForHalfItsTimeThenItWalksOnToTheCore) {
  UnitBot* core = SpawnCore({0.f, 0.f, -30.f});
  UnitBot* bot = SpawnBot("Unit/BotUnit_Plasma", {-30.f, 0.f, 25.f});
  ASSERT_NE(bot, nullptr);
  bot->agent->SetDestination(core->transform().position());
  // Starting midway between passes means that the first countdown of the buff comes half a second
  // later and not at an uncertain frame.
  StepSeconds(1.5f);  // between two passes of the per-second timers
  bot->DrawBuffState(BuffState::emp, 4.f);
  EXPECT_EQ(bot->ai_state, AI_state::ready);
  StepSeconds(0.3f);  // the agent comes to rest
  const Vector3 halted = bot->transform().position();
  StepSeconds(1.f);
  EXPECT_LT(Vector3::Distance(halted, bot->transform().position()), 0.05f);
  // Two per-second timers (reset on hand-out and with the battle) count the buff down together.
  ASSERT_TRUE(bot->IsContainsBuff(BuffState::emp));
  // The pass at 2 s takes one second off in each timer, 4 to 3 to 2. The pass at 3 s takes off the
  // other two, so the 4 s buff lasts about 1.5 s here.
  EXPECT_FLOAT_EQ(bot->GetBuffObject(BuffState::emp)->time, 2.f);
  StepSeconds(1.f);
  EXPECT_FALSE(bot->IsContainsBuff(BuffState::emp));
  const Vector3 resumed = bot->transform().position();
  StepSeconds(1.f);
  EXPECT_GT(Vector3::Distance(resumed, bot->transform().position()), 2.f) << "walks on";
  // The halt must not lose the order: the agent still heads for the core without being given the
  // destination again.
  EXPECT_LT(Vector3::Distance(bot->agent->destination(), core->transform().position()), 0.5f);
}

TEST_F(BotTest, GunBotShootsTheNearestEnemyWithinThirtyButNeverTheCore) {
  UnitBot* core = SpawnCore({-10.f, 0.f, 34.f});
  UnitBot* bot = SpawnBot("Unit/BotUnit_Valcan", {-10.f, 0.f, 20.f});
  ASSERT_NE(bot, nullptr);
  bot->agent->Stop();
  StepSeconds(1.f);
  // The core is 14 units away. A bot may hold it as its target and still keep its gun down.
  EXPECT_EQ(bot->targetUnit.get(), core) << "the core is the only enemy in reach";
  EXPECT_FALSE(bot->ani->GetBool("act_gunshot"));
  EXPECT_EQ(core->curHP, 10000);

  // At 8 units this enemy is nearer than the core, so the bot must drop the target it already has.
  Unit* enemy = Spawn({-2.f, 0.f, 20.f}, 0.f, TeamID::blueTeam, false);
  StepSeconds(2.f);
  EXPECT_EQ(bot->targetUnit.get(), enemy);
  EXPECT_TRUE(bot->ani->GetBool("act_gunshot"));
  EXPECT_LT(enemy->curHP, enemy->maxHP);
  EXPECT_EQ(enemy->lastDamageUnit.get(), bot);
  EXPECT_EQ(bot->ammoCount, 500) << "bots never run dry";
}
