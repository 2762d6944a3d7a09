// Hits, guards, kills and repairs of mechs in battle, in the test map.
#include <algorithm>
#include <memory>
#include <vector>

#include "core/object_pool_manager.h"
#include "engine/physics.h"
#include "support/battle_fixture.h"
#include "units/parts.h"

using namespace engine;

namespace {

// The banners shown so far, oldest first.
std::vector<BattleBanner> Banners(const BattleScene& battle) {
  // A copy in a vector lets a test compare the whole sequence, order included, with a literal
  // list.
  return {battle.shownBanners.begin(), battle.shownBanners.end()};
}

// The unit's defence against dType is exactly def: the items' and the level's shares are cleared.
void SetDefence(Unit* u, DamageType dType, int32_t def) {
  // Only the share of dType is cleared in each of the three blocks. The other two damage types
  // keep their values, so a caller that wants them fixed calls once per type.
  for (ParamData* p : {&u->paramData, &u->addParamData, &u->levelParamData}) {
    switch (dType) {
      case DamageType::gunshot: p->bulletDef = 0; break;
      case DamageType::plasma: p->plasmaDef = 0; break;
      case DamageType::explosion: p->explosionDef = 0; break;
    }
  }
  switch (dType) {
    case DamageType::gunshot: u->paramData.bulletDef = def; break;
    case DamageType::plasma: u->paramData.plasmaDef = def; break;
    case DamageType::explosion: u->paramData.explosionDef = def; break;
  }
}

// Goes straight into the buff list, without a skill being used. The tests here strike before the
// next Step, so no frame passes between the buff and the hit.
void GiveBuff(Unit* u, BuffState state) { u->buffList.push_back(std::make_shared<Buff>(state, 10.f)); }

}  // namespace

// Each case strikes a fresh target once and compares the HP lost, the number shown and the
// recorded attacker with the table. The last row pins the float arithmetic: in double precision
// the same hit would give 400 instead of 399.
TEST_F(BattleTest, DamageIsReducedByDefenceAndRaisedByPowerUpInSinglePrecision) {
  struct Case {
    int64_t dmg;
    DamageType type;
    int32_t def;
    bool powerUp;
    int expected;  // computed by hand
  };
  // The rate is def / (def + 100) x 0.8, so it stays below 0.8 however high the defence. Power-up
  // comes first and rounds up, defence comes second and cuts off the fraction: 7 becomes 10.5,
  // then 11, then 6.6, and costs 6.
  const Case cases[] = {
      {100, DamageType::gunshot, 100, false, 60},   // rate 100/200 x 100 x 0.008 = 0.4
      {100, DamageType::plasma, 0, false, 100},     // no defence
      {100, DamageType::explosion, 50, false, 73},  // rate 0.26666668: 73.33333
      {100, DamageType::gunshot, 900, false, 27},   // rate 0.72: 27.999996, truncated
      {250, DamageType::gunshot, 25, false, 210},   // rate 0.16: 210
      {7, DamageType::gunshot, 0, true, 11},        // ceil(10.5)
      {7, DamageType::plasma, 100, true, 6},        // 11 x 0.6 = 6.6
      {1, DamageType::gunshot, 900, false, 0},      // 0.28: the hit shows 0 and costs nothing
      {1000, DamageType::explosion, 300, false, 399},  // 400 on paper, 399.99997 in single precision
  };
  for (const Case& c : cases) {
    // A new pair for every case, since buffs, defences and lost HP would otherwise carry over into
    // the next row.
    Unit* attacker = Spawn({0.f, 0.f, 0.f}, 0.f, TeamID::redTeam);
    Unit* target = Spawn({0.f, 0.f, 5.f}, 180.f, TeamID::blueTeam);
    if (c.powerUp) GiveBuff(attacker, BuffState::powerUp);
    // The tested type gets the row's value and the other two get 500. Were one of those used by
    // mistake, a hit of 100 would come out as 33.
    SetDefence(target, c.type, c.def);
    // The other defences must not count.
    for (DamageType other : {DamageType::gunshot, DamageType::plasma, DamageType::explosion})
      if (other != c.type) SetDefence(target, other, 500);
    const int64_t hp = target->curHP;
    // Emptied so that the size check below counts this case's hit alone.
    battle->shownDamageNums.clear();
    target->SetDamage(c.dmg, c.type, &attacker->transform(), attacker);
    EXPECT_EQ(hp - target->curHP, c.expected) << c.dmg << " against " << c.def;
    ASSERT_EQ(battle->shownDamageNums.size(), 1u);
    EXPECT_EQ(battle->shownDamageNums.back().damageVal, c.expected);
    EXPECT_EQ(battle->shownDamageNums.back().unit.get(), target);
    EXPECT_EQ(target->lastDamageUnit.get(), attacker);
    Destroy(attacker->gameObject());
    Destroy(target->gameObject());
    // Lets a frame pass after the two Destroy calls, before the next case spawns a pair on the
    // same spots.
    Step();
  }
}

// Four targets that must keep their HP, for two different reasons: three drop the hit without a
// trace, while the protected one takes it as a hit of 0 and still shows a number.
TEST_F(BattleTest, HitsAreDroppedForWrecksFarUnitsAndUnitsOutsideABattle) {
  Unit* attacker = Spawn({0.f, 0.f, 0.f});
  Unit* far = Spawn({0.f, 0.f, 5.f});
  far->isFarDistUnit = true;
  // Made without Spawn and never handed a battle scene, which is what puts it outside the battle.
  Unit* outside = MakeStandardUnit();
  Unit* wreck = Spawn({5.f, 0.f, 0.f});
  // Only the flag is cleared and the HP stays as it was, so a hit that got through would show in
  // the comparison below.
  wreck->isAlive = false;
  Unit* shielded = Spawn({-5.f, 0.f, 0.f});
  GiveBuff(shielded, BuffState::protect);
  for (Unit* u : {far, outside, wreck, shielded}) {
    int64_t hp = u->curHP;
    u->SetDamage(100, DamageType::gunshot, &attacker->transform(), attacker);
    EXPECT_EQ(u->curHP, hp);
  }
  ASSERT_EQ(battle->shownDamageNums.size(), 1u) << "only the protected mech shows a number";
  EXPECT_EQ(battle->shownDamageNums[0].unit.get(), shielded);
  EXPECT_EQ(battle->shownDamageNums[0].damageVal, 0);
  // A protected hit does not record its attacker. That differs from a hit that defence cuts to 0,
  // which does record it in the damage table test.
  EXPECT_FALSE(shielded->lastDamageUnit);
}

TEST_F(BattleTest, BannersFlashForThePlayersHitsAndThePlayersDamage) {
  Unit* player = SpawnPlayer({0.f, 0.f, 0.f}, 0.f, TeamID::blueTeam);
  Unit* enemy = Spawn({0.f, 0.f, 5.f}, 180.f, TeamID::redTeam);
  Unit* other = Spawn({5.f, 0.f, 5.f}, 180.f, TeamID::soloTeam);
  enemy->SetDamage(10, DamageType::gunshot, &player->transform(), player);
  // The order counts: the hit banner comes before the combo banner.
  EXPECT_EQ(Banners(*battle), (std::vector<BattleBanner>{BattleBanner::hit, BattleBanner::combo}));
  battle->shownBanners.clear();
  player->SetDamage(10, DamageType::gunshot, &enemy->transform(), enemy);
  EXPECT_EQ(Banners(*battle), (std::vector<BattleBanner>{BattleBanner::dmg}));
  battle->shownBanners.clear();
  // Neither side is the player here, so no banner may appear.
  other->SetDamage(10, DamageType::gunshot, &enemy->transform(), enemy);
  EXPECT_TRUE(battle->shownBanners.empty());
  EXPECT_EQ(other->recharge_repair, other->check_repair) << "every hit restarts the auto-repair pause";
}

TEST_F(BattleTest, GuardAbsorbsHitsFromTheFrontUpToItsLimitThenBreaks) {
  // Built from explicit part ids because the test needs a shield. The battle scene and the main
  // unit are therefore set by hand.
  Unit* guard = MakeUnit(14001, 12001, 11001, 13001, 16101, 18001, 17001);
  guard->transform().setPosition({0.f, 0.f, 0.f});
  guard->isAIControl = false;
  guard->SetBattleScene(battle);
  battle->mainUnit = guard;
  // With no defence, HP lost equals the damage dealt, so the sums below are exact.
  SetDefence(guard, DamageType::gunshot, 0);
  ASSERT_TRUE(guard->IsEquipShield());
  Unit* front = Spawn({0.f, 0.f, 5.f}, 180.f, TeamID::redTeam);
  Unit* back = Spawn({0.f, 0.f, -5.f}, 0.f, TeamID::redTeam);
  const int64_t hp = guard->curHP;

  // The counter adds up what the guard has absorbed and holds to 999 inclusive. From 300 there is
  // room for 699: 300 + 400 + 299 = 999 still blocks, and the next 20 would make 1019 and breaks
  // it.
  guard->ignoreShieldDef = 300;  // where the guard skill's power starts the counter
  guard->SetAnimation(AniType::guard);
  guard->SetDamage(50, DamageType::gunshot, &back->transform(), back);
  EXPECT_EQ(guard->curHP, hp - 50) << "a hit from behind is not blocked";
  EXPECT_EQ(guard->ignoreShieldDef, 300) << "and does not count";
  guard->SetDamage(400, DamageType::gunshot, &front->transform(), front);
  guard->SetDamage(299, DamageType::gunshot, &front->transform(), front);
  EXPECT_EQ(guard->curHP, hp - 50) << "699 absorbed";
  EXPECT_EQ(guard->ignoreShieldDef, 999);
  EXPECT_EQ(battle->shownDamageNums.back().damageVal, 0);

  guard->SetDamage(20, DamageType::gunshot, &front->transform(), front);
  EXPECT_EQ(guard->curHP, hp - 70) << "the breaking hit is taken in full";
  EXPECT_EQ(guard->ignoreShieldDef, 0);
  EXPECT_EQ(guard->currentAniType, AniType::forceIdle);
  ASSERT_FALSE(battle->shownMessages.empty());
  EXPECT_EQ(battle->shownMessages.back().color, Color32(255, 132, 0, 255));
  EXPECT_EQ(battle->shownSkillIconsUsing, (std::deque<ActiveSkillType>{ActiveSkillType::guard}));

  // The next guard starts from 0 and blocks up to 999.
  guard->SetAnimation(AniType::guard);
  // Exactly 999 from 0 is still absorbed, and a single point more ends the guard.
  guard->SetDamage(999, DamageType::gunshot, &front->transform(), front);
  EXPECT_EQ(guard->curHP, hp - 70);
  guard->SetDamage(1, DamageType::gunshot, &front->transform(), front);
  EXPECT_EQ(guard->curHP, hp - 71);
  EXPECT_EQ(guard->currentAniType, AniType::forceIdle);
}

TEST_F(BattleTest, DestroyedArenaMechDropsOrbsCreditsHalfItsPointsAndGoesAfterFiveSeconds) {
  Unit* player = SpawnPlayer({0.f, 0.f, 0.f}, 0.f, TeamID::blueTeam);
  player->energyPoint = 3;
  Unit* enemy = Spawn({0.f, 0.f, 6.f}, 180.f, TeamID::soloTeam);
  enemy->nickname = "rival";
  enemy->nationFlag = "jp";
  enemy->energyPoint = 25;
  // The second mech must stay in the list, which shows that only the destroyed one is taken out.
  battle->enemyUnitList = {enemy, Spawn({10.f, 0.f, 10.f})};
  // A Ref tests false once the object is gone, while the raw enemy pointer must not be used after
  // that.
  Ref<SceneObject> wreckObject = enemy->gameObject();

  enemy->SetDamage(enemy->curHP / 2, DamageType::plasma, &player->transform(), player);
  EXPECT_TRUE(enemy->isAlive);
  // Read between the two hits: a hit can shift the mech at once, as the shake test shows, and the
  // orbs must lie exactly where it was destroyed.
  const Vector3 at = enemy->transform().position();
  // Defence takes less than 80 percent of a hit, so ten times the remaining HP kills whatever the
  // mech's defence is.
  enemy->SetDamage(enemy->curHP * 10, DamageType::plasma, &player->transform(), player);
  EXPECT_FALSE(enemy->isAlive);
  EXPECT_EQ(enemy->curHP, 0);
  // Half of 25 is 12.5, cut to 12, on top of the player's own 3.
  EXPECT_EQ(player->energyPoint, 3 + 12);
  EXPECT_EQ(player->temp_destroyCount, 1);
  EXPECT_EQ(battle->shownHpInfoPoints.back().get(), player);
  EXPECT_EQ(battle->killCountText, "1");
  ASSERT_EQ(battle->shownKills.size(), 1u);
  EXPECT_EQ(battle->shownKills[0].nickname, "rival");
  EXPECT_EQ(battle->shownKills[0].nationFlag, "jp");
  EXPECT_EQ(battle->retireNicknameList, (std::deque<std::string>{"rival"}));
  EXPECT_EQ(enemy->ai_state, AI_state::destroy);
  EXPECT_EQ(battle->enemyUnitList.size(), 1u);
  EXPECT_NE(battle->enemyUnitList[0].get(), enemy);
  EXPECT_EQ(battle->itemBoxDrops.size(), 1u);

  ASSERT_EQ(battle->energyBallDrops.size(), 10u);
  // Only the range of the points is checked, not each orb's value.
  for (const auto& orb : battle->energyBallDrops) {
    EXPECT_EQ(orb.pos, at);
    EXPECT_GE(orb.point, 2);
    EXPECT_LE(orb.point, 9);
  }
  EXPECT_FALSE(enemy->GetComponent<CapsuleCollider>()->enabled());
  EXPECT_TRUE(enemy->_head->GetComponent<BoxCollider>()->enabled()) << "the parts break off";
  EXPECT_EQ(ObjectPoolManager::instance()->GetCountObjectType("Effect/Explosion_bot"), 1);

  // A wreck is not destroyed again.
  enemy->BreakingUnit(player);
  EXPECT_EQ(battle->energyBallDrops.size(), 10u);
  EXPECT_EQ(battle->shownKills.size(), 1u);

  // 4.9 s and then 5.1 s after the destruction, one check on either side of the 5 s limit.
  StepSeconds(4.9f);
  EXPECT_TRUE(wreckObject);
  StepSeconds(0.2f);
  EXPECT_FALSE(wreckObject) << "the object is removed 5 s after the destruction";
}

TEST_F(BattleTest, TheEndOfAMechEndsTheBattleAsItsModeSays) {
  struct Case {
    BattleType mode;
    bool victimIsAI;
    BattleBanner banner;
    bool endsDefense;
    bool playerUnderAI = false;  // the simulator lets the AI drive the player's mech
  };
  // The last two rows repeat the second and the first with the player's mech under AI: the outcome
  // must depend on whose mech it is, not on who steers it.
  const Case cases[] = {{BattleType::friendly, true, BattleBanner::victory, false},
                        {BattleType::ranking, false, BattleBanner::destroyed, false},
                        {BattleType::friendly, false, BattleBanner::destroyed, false},
                        {BattleType::defense, false, BattleBanner::destroyed, true},
                        {BattleType::ranking, false, BattleBanner::destroyed, false, true},
                        {BattleType::friendly, true, BattleBanner::victory, false, true}};
  for (const Case& c : cases) {
    // All cases share one battle scene, so the state left by the previous ending is set back
    // before new mechs are spawned.
    battle->currentBattleType = c.mode;
    battle->isReadyForBattle = true;
    battle->isEndDefense = false;
    battle->shownBanners.clear();
    Unit* player = SpawnPlayer({0.f, 0.f, 0.f}, 0.f, TeamID::blueTeam);
    player->isAIControl = c.playerUnderAI;
    Unit* enemy = Spawn({0.f, 0.f, 6.f}, 180.f, TeamID::redTeam);
    Unit* victim = c.victimIsAI ? enemy : player;
    Unit* killer = c.victimIsAI ? player : enemy;
    victim->SetDamage(victim->curHP * 10, DamageType::explosion, &killer->transform(), killer);
    // Hit and damage banners may come as well, so only the two ending banners are counted. There
    // must be exactly one, and it must be the last shown.
    auto ends = std::count_if(battle->shownBanners.begin(), battle->shownBanners.end(),
                              [](BattleBanner b) { return b == BattleBanner::victory || b == BattleBanner::destroyed; });
    SCOPED_TRACE(c.playerUnderAI ? "player under AI" : "player steering");
    EXPECT_EQ(ends, 1) << static_cast<int>(c.mode);
    EXPECT_EQ(battle->shownBanners.back(), c.banner) << static_cast<int>(c.mode);
    EXPECT_FALSE(battle->isReadyForBattle);
    EXPECT_EQ(battle->isEndDefense, c.endsDefense);
    if (!c.victimIsAI && c.mode != BattleType::defense) {
      EXPECT_EQ(battle->focusUnit.get(), killer) << "the camera follows the destroyer";
    }
    if (c.victimIsAI) {
      // An arena kill does enter this list. The loop never clears it, so the last row also
      // requires that the player's defeats before it added nothing.
      EXPECT_TRUE(battle->retireNicknameList.empty()) << "a friendly duel's opponent does not retire";
    }
    Destroy(player->gameObject());
    Destroy(enemy->gameObject());
    Step();
  }
}

TEST_F(BattleTest, RepairStopsAtTheMaximumAndShowsOnlyWhatItGave) {
  Unit* u = SpawnPlayer({0.f, 0.f, 0.f});
  u->maxHP = 1000;
  u->curHP = 980;
  // 980 + 50 would pass the maximum: HP stops at 1000 and no number appears, not even for the 20
  // gained.
  u->SetRepairHP(50);
  EXPECT_EQ(u->curHP, 1000);
  EXPECT_TRUE(battle->shownDamageNums.empty());
  u->curHP = 900;
  u->SetRepairHP(50);
  EXPECT_EQ(u->curHP, 950);
  ASSERT_EQ(battle->shownDamageNums.size(), 1u);
  // Repairs are shown as negative damage.
  EXPECT_EQ(battle->shownDamageNums[0].damageVal, -50);
  Step();
  // Both repairs happen before this single Step, and one play is expected in all.
  EXPECT_EQ(audio().CountPlays("se_spark"), 1);
}

TEST_F(BattleTest, AHitShakesTheMechForATenthOfASecond) {
  Unit* attacker = Spawn({0.f, 0.f, 0.f});
  Unit* u = Spawn({0.f, 0.f, 8.f});
  u->isAIControl = true;
  Step();
  const Vector3 rest = u->transform().position();
  u->SetDamage(1, DamageType::gunshot, &attacker->transform(), attacker);
  EXPECT_NE(u->transform().position(), rest) << "the first shake step comes with the hit";
  // Eight frames of 1/60 s are about 0.13 s, just past the 0.1 s shake. Three more frames must
  // then leave the position exactly unchanged.
  Step(8);
  const Vector3 settled = u->transform().position();
  Step(3);
  EXPECT_EQ(u->transform().position(), settled) << "the shake is over";
}
