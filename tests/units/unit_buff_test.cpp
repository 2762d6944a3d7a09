/*
 * Checks how timed buffs on a mech start, count down and end, and what they do meanwhile to
 * health, ammunition, speed and skills. DrawBuffState applies the immediate part of a buff and
 * puts it into the mech's list; a pass once a second then lowers its time, applies the part that
 * repeats and removes it at zero, handing its effect object back to the shared pool. The same pass
 * drives auto-repair and the dash countdown. It runs in game time, while skill recharges run in
 * real time, so the tests that freeze the time scale set it back afterwards.
 */
#include "data/template_manager.h"
#include "engine/time.h"
#include "units/battle_test_support.h"

namespace {

constexpr int kSecond = 60;  // frames

}  // namespace

// The one-second routine runs at 1 s, 2 s, ... after the battle starts; the checks sit half way.
TEST_F(BattleUnitTest, ProtectOfThreePointThreeSecondsLastsFourPassesAndBlocksHits) {
  Unit* u = MakeFighter({0, 0, 0});
  Unit* enemy = MakeFighter({5, 0, 0});
  u->DrawBuffState(BuffState::protect, 3.3f);
  Buff* buff = u->GetBuffObject(BuffState::protect);
  ASSERT_NE(buff, nullptr);
  // The pointer stays usable after the buff has ended, because the shield is returned to the pool
  // and not destroyed.
  engine::SceneObject* fx = buff->buffObject.get();
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->activeSelf());
  // rfind with position 0 is a prefix test, so whatever the pool adds behind the path does not
  // matter.
  EXPECT_EQ(fx->name().rfind("Effect/ProtectShield", 0), 0u);
  EXPECT_EQ(fx->transform().parent(), &u->transform());
  EXPECT_NEAR(fx->transform().position().y, 1.5f, 1e-4f);
  EXPECT_NEAR(fx->transform().lossyScale().x, 3.f, 1e-4f);

  const int64_t hp = u->curHP;
  u->SetDamage(100, DamageType::gunshot, &enemy->transform(), enemy);
  EXPECT_EQ(u->curHP, hp) << "a protected mech takes nothing";

  // Half a second of offset keeps the later checks away from the frame on which a pass runs.
  Step(kSecond / 2);
  for (float left : {2.3f, 1.3f, 0.3f}) {
    Step(kSecond);
    ASSERT_TRUE(u->IsContainsBuff(BuffState::protect));
    EXPECT_NEAR(u->GetBuffObject(BuffState::protect)->time, left, 1e-4f);
  }
  // The fourth pass takes 0.3 below zero, so a fraction of a second costs one more pass and the
  // shield lasts 4 s.
  Step(kSecond);
  EXPECT_FALSE(u->IsContainsBuff(BuffState::protect));
  EXPECT_FALSE(fx->activeSelf()) << "the shield went back to the pool";
  // Back under the pool's object, the shield no longer moves with the mech or depends on it.
  EXPECT_EQ(fx->transform().parent(), &ObjectPoolManager::instance()->transform());

  // The same hit as before now lands, so it was the shield that stopped the first one.
  u->SetDamage(100, DamageType::gunshot, &enemy->transform(), enemy);
  EXPECT_LT(u->curHP, hp);
}

TEST_F(BattleUnitTest, BuffStartShowsItsNameOnceAndRenewalOnlyReplacesTheTime) {
  Unit* u = MakeFighter({0, 0, 0});
  scene->mainUnit = u;
  const int64_t full = u->maxHP;
  u->curHP = full / 2;
  u->ammoCount = 1;
  u->DrawBuffState(BuffState::repair, 10.f);
  u->DrawBuffState(BuffState::infiAmmo, 5.f);
  ASSERT_EQ(scene->shownMessages.size(), 2u);
  EXPECT_EQ(scene->shownMessages[0].msg, TemplateManager::instance().GetText(2004));
  EXPECT_EQ(scene->shownMessages[1].msg, TemplateManager::instance().GetText(2006));
  EXPECT_EQ(scene->shownMessages[0].unit.get(), u);
  EXPECT_EQ(scene->shownMessages[0].color, engine::Color32(0, 255, 96, 255));
  const int64_t healed = u->curHP;
  // The product is cut to a whole number, not rounded: with 1003 hit points the mech goes from 501
  // to 501 + 200 = 701.
  EXPECT_EQ(healed, full / 2 + static_cast<int64_t>(static_cast<float>(full) * 0.2f));
  EXPECT_EQ(u->ammoCount, u->GetMagazineCapacity());
  EXPECT_EQ(scene->ammoText, std::to_string(u->ammoCount) + " / " + std::to_string(u->GetMagazineCapacity()));
  engine::SceneObject* healFx = u->GetBuffObject(BuffState::repair)->buffObject.get();

  // One pass brings the times to 9 and 4, so the 10 and 7 expected below can only come from the
  // renewal.
  Step(kSecond + kSecond / 2);  // one pass
  const int64_t afterPass = u->curHP;
  // A nearly empty magazine makes a second refill visible.
  u->ammoCount = 2;
  u->DrawBuffState(BuffState::repair, 10.f);
  u->DrawBuffState(BuffState::infiAmmo, 7.f);
  EXPECT_EQ(u->buffList.size(), 2u) << "a renewal never stacks";
  EXPECT_EQ(scene->shownMessages.size(), 2u) << "no message for a renewal";
  EXPECT_EQ(u->curHP, afterPass) << "no second 20 % heal";
  EXPECT_EQ(u->ammoCount, 2) << "no second refill";
  EXPECT_FLOAT_EQ(u->GetBuffObject(BuffState::repair)->time, 10.f);
  EXPECT_FLOAT_EQ(u->GetBuffObject(BuffState::infiAmmo)->time, 7.f);
  EXPECT_EQ(u->GetBuffObject(BuffState::repair)->buffObject.get(), healFx);
}

TEST_F(BattleUnitTest, OnlyTheFirstOfTwoBuffsEndingTogetherEndsInThatPass) {
  Unit* u = MakeFighter({0, 0, 0});
  // The order of these two calls matters: protect comes first in the list, so it is the one to end
  // in the first pass.
  u->DrawBuffState(BuffState::protect, 1.f);
  u->DrawBuffState(BuffState::powerUp, 1.f);
  Step(kSecond + kSecond / 2);
  EXPECT_FALSE(u->IsContainsBuff(BuffState::protect));
  ASSERT_TRUE(u->IsContainsBuff(BuffState::powerUp));
  // The pass stops at the first buff it ends, and the ones behind it lose no time. A buff of 1 s
  // can thus last two passes.
  EXPECT_FLOAT_EQ(u->GetBuffObject(BuffState::powerUp)->time, 1.f) << "the walk stopped before it";
  Step(kSecond);
  EXPECT_FALSE(u->IsContainsBuff(BuffState::powerUp));
}

TEST_F(BattleUnitTest, RepairHealsAFifthAtOnceThenEachSecondForNineSeconds) {
  Unit* u = MakeFighter({0, 0, 0});
  GiveActive(u, {{ActiveSkillType::repair, 2}});  // its power is the heal per second
  const int power = u->GetRepairPower();
  ASSERT_GT(power, 0);
  // Starting almost empty leaves room for the heals, so the limit at maxHP does not hide a missing
  // one.
  u->curHP = 10;
  u->DrawBuffState(BuffState::repair, 10.f);
  const int64_t start = u->curHP;
  EXPECT_EQ(start, 10 + static_cast<int64_t>(static_cast<float>(u->maxHP) * 0.2f));
  EXPECT_NE(u->GetBuffObject(BuffState::repair)->buffObject, nullptr);
  Step(kSecond / 2);
  // Nine passes bring the time from 10 down to 1 and heal on each. The tenth reaches 0, where
  // removal comes in place of the heal.
  for (int pass = 1; pass <= 9; ++pass) {
    Step(kSecond);
    EXPECT_EQ(u->curHP, start + pass * power) << "pass " << pass;
  }
  EXPECT_TRUE(u->IsContainsBuff(BuffState::repair));
  Step(kSecond);
  EXPECT_FALSE(u->IsContainsBuff(BuffState::repair));
  EXPECT_EQ(u->curHP, start + 9 * power) << "the tenth pass removes it without healing";
}

TEST_F(BattleUnitTest, RepairAtFullHealthHealsNothingButLastsTenSeconds) {
  Unit* u = MakeFighter({0, 0, 0});
  u->DrawBuffState(BuffState::repair, 10.f);
  // Nine passes have run and one second is left. Having nothing to heal neither ends the buff
  // early nor lifts the health above its maximum.
  Step(kSecond * 9 + kSecond / 2);
  EXPECT_EQ(u->curHP, u->maxHP);
  EXPECT_TRUE(u->IsContainsBuff(BuffState::repair));
  Step(kSecond);
  EXPECT_FALSE(u->IsContainsBuff(BuffState::repair));
}

TEST_F(BattleUnitTest, DashBoostShowsTheBoostersAndSpeedsUpUntilItEnds) {
  Unit* player = MakeFighter({0, 0, 0});
  Unit* ai = MakeFighter({10, 0, 0}, TeamID::soloTeam, 0.f, true);
  for (Unit* u : {player, ai})
    for (auto& eff : u->dashBoostEff) {
      // The boosters are made here and start switched off, so finding them active later shows that
      // the buff turned them on.
      eff = world->CreateObject("Booster", &u->transform());
      eff->SetActive(false);
    }
  const float aiSpeed = ai->speed;
  player->DrawBuffState(BuffState::boost, 2.f);
  ai->DrawBuffState(BuffState::boost, 2.f);
  for (Unit* u : {player, ai}) {
    EXPECT_FLOAT_EQ(u->boostSpeed, 5.f);
    EXPECT_TRUE(u->dashBoostEff[0]->activeSelf());
    EXPECT_TRUE(u->dashBoostEff[1]->activeSelf());
    EXPECT_EQ(u->GetBuffObject(BuffState::boost)->buffObject, nullptr) << "no effect object of its own";
  }
  // An AI mech is moved by its agent, so the bonus must reach the agent's speed as well as
  // boostSpeed, and be taken off again at the end.
  EXPECT_FLOAT_EQ(ai->agent->speed, aiSpeed + 5.f);
  EXPECT_EQ(audio().CountPlays("se_boostStart"), 1) << "the player's mech only";

  Step(kSecond * 2 + kSecond / 2);
  for (Unit* u : {player, ai}) {
    EXPECT_FALSE(u->IsContainsBuff(BuffState::boost));
    EXPECT_FLOAT_EQ(u->boostSpeed, 0.f);
    EXPECT_FALSE(u->dashBoostEff[0]->activeSelf());
  }
  EXPECT_FLOAT_EQ(ai->agent->speed, aiSpeed);
}

TEST_F(BattleUnitTest, EmpStopsThePlayersMech) {
  Unit* u = MakeFighter({0, 0, 0});
  // The mech is put into the gun pose and marked as boosting first, so that the buff has something
  // to undo.
  u->SetAnimation(AniType::gunshot);
  u->isBoostMove = true;
  u->DrawBuffState(BuffState::emp, 5.f);
  EXPECT_EQ(u->currentAniType, AniType::forceIdle);
  EXPECT_FALSE(u->isBoostMove) << "move speed 0";
  ASSERT_NE(u->GetBuffObject(BuffState::emp)->buffObject, nullptr);
  EXPECT_EQ(u->GetBuffObject(BuffState::emp)->buffObject->name().rfind("Effect/ParalysisEffect", 0), 0u);
  Step(kSecond * 5 + kSecond / 2);
  EXPECT_FALSE(u->IsContainsBuff(BuffState::emp));
}

TEST_F(BattleUnitTest, HackedPlayerLosesItsMagazineAndEverySkillButtonRecharges) {
  Unit* u = MakeFighter({0, 0, 0});
  scene->mainUnit = u;
  GiveActive(u, {{ActiveSkillType::gunshot, 1}, {ActiveSkillType::missile, 1}, {ActiveSkillType::protect, 1}});
  u->ammoCount = 7;
  u->DrawBuffState(BuffState::hacking, 5.f);
  EXPECT_EQ(u->ammoCount, 0);
  // Each equipped skill appears once, in the order it was equipped.
  EXPECT_EQ(std::vector<ActiveSkillType>(scene->shownSkillIconsUsing.begin(), scene->shownSkillIconsUsing.end()),
            (std::vector<ActiveSkillType>{ActiveSkillType::gunshot, ActiveSkillType::missile, ActiveSkillType::protect}));
  EXPECT_EQ(scene->ammoText, "0 / " + std::to_string(u->GetMagazineCapacity()));
  EXPECT_EQ(scene->attackReloadCount, 1) << "the magazine reloads from empty";
  EXPECT_NE(u->GetBuffObject(BuffState::hacking)->buffObject, nullptr);
}

TEST_F(BattleUnitTest, HackedAiMechRechargesEverySkillForItsCatalogueTime) {
  Unit* u = MakeFighter({0, 0, 0}, TeamID::soloTeam, 0.f, true);
  GiveActive(u, {{ActiveSkillType::dash, 1}, {ActiveSkillType::repair, 1}, {ActiveSkillType::emp, 1}});
  u->DrawBuffState(BuffState::hacking, 5.f);
  EXPECT_EQ(u->ammoCount, 0);
  // The skills are locked at once, before any frame has run.
  for (const ActiveSkill& s : u->equipActiveSkillList) EXPECT_FALSE(s.isUseAble);
  // Recharges run in real time: they go on while the game is paused.
  engine::Time::setTimeScale(0.f);
  // The rows must be in rising order of time, because the loop steps forward from one to the next.
  struct Case {
    ActiveSkillType type;
    float seconds;
  } cases[] = {{ActiveSkillType::dash, 12.f}, {ActiveSkillType::repair, 15.f}, {ActiveSkillType::emp, 18.f}};
  float elapsed = 0.f;
  for (const Case& c : cases) {
    // Runs to half a second before the recharge is due, and the step below to half a second after.
    // The first row checks at 11.5 and 12.5 s; the second then needs only 2 s more to reach 14.5.
    Step(static_cast<int>((c.seconds - elapsed - 0.5f) * kSecond));
    EXPECT_FALSE(u->GetEquipActiveSkill(c.type)->isUseAble) << static_cast<int>(c.type);
    Step(kSecond);
    EXPECT_TRUE(u->GetEquipActiveSkill(c.type)->isUseAble) << static_cast<int>(c.type);
    elapsed = c.seconds + 0.5f;
  }
  engine::Time::setTimeScale(1.f);
  // More than 18 s of real time have gone by, far beyond the buff's 5 s, and none of it counted.
  EXPECT_TRUE(u->IsContainsBuff(BuffState::hacking)) << "the buff itself waits in game time";
}

TEST_F(BattleUnitTest, BuffsCountInGameTime) {
  Unit* u = MakeFighter({0, 0, 0});
  u->DrawBuffState(BuffState::powerUp, 2.f);
  engine::Time::setTimeScale(0.f);
  // Five seconds of frames at time scale 0 would have used up the 2 s buff twice over if it
  // counted real time.
  Step(kSecond * 5);
  engine::Time::setTimeScale(1.f);
  EXPECT_FLOAT_EQ(u->GetBuffObject(BuffState::powerUp)->time, 2.f);
}

TEST_F(BattleUnitTest, AutoRepairHealsEverySecondOnceFiveSecondsPassWithoutDamage) {
  Unit* u = MakeFighter({0, 0, 0});
  Unit* enemy = MakeFighter({5, 0, 0});
  GivePassive(u, {{PassiveSkillType::autoRepair, 1}});
  const int pow = u->autoRepairPow;
  ASSERT_GT(pow, 0);
  u->curHP = u->maxHP / 2;
  // One point of damage is enough to start the pause, and the health is read after it as the base
  // for the heals.
  u->SetDamage(1, DamageType::gunshot, &enemy->transform(), enemy);  // recharge_repair = 5
  const int64_t hit = u->curHP;
  Step(kSecond * 4 + kSecond / 2);
  EXPECT_EQ(u->curHP, hit) << "passes 1 to 4 count the pause down";
  EXPECT_FLOAT_EQ(u->recharge_repair, 1.f);
  // The pass that brings the pause from 1 to 0 also heals, so the first repair comes 5 s after the
  // hit and not 6.
  Step(kSecond);
  EXPECT_EQ(u->curHP, hit + pow) << "the fifth pass reaches 0 and heals";
  Step(kSecond);
  EXPECT_EQ(u->curHP, hit + 2 * pow);

  // The paralysis has 2 s left after the next pass, so it covers that pass fully and the skipped
  // heal is due to it.
  u->DrawBuffState(BuffState::emp, 3.f);
  Step(kSecond);
  EXPECT_EQ(u->curHP, hit + 2 * pow) << "no auto-repair while paralysed";
}

TEST_F(BattleUnitTest, OneSecondPassCountsTheDashDown) {
  Unit* u = MakeFighter({0, 0, 0});
  u->avoidTime = 3;
  Step(kSecond * 2 + kSecond / 2);
  EXPECT_EQ(u->avoidTime, 1);
  // Three more passes meet a count of 1, so the value stops at 0 and does not go negative.
  Step(kSecond * 3);
  EXPECT_EQ(u->avoidTime, 0);
}

TEST_F(BattleUnitTest, RemovingEveryBuffReturnsEveryEffect) {
  Unit* u = MakeFighter({0, 0, 0});
  for (BuffState s : {BuffState::protect, BuffState::powerUp, BuffState::infiAmmo, BuffState::repair})
    u->DrawBuffState(s, 8.f);
  // Shows that the effects are really out of the pool before the removal; no frame has run, so
  // none of the buffs has ended by itself.
  ASSERT_EQ(InUse("Effect/ProtectShield"), 1);
  u->AllRemoveBuffList();
  EXPECT_TRUE(u->buffList.empty());
  // The list of buffs waiting for removal must be emptied too, or a later pass could work on buffs
  // that are already gone.
  EXPECT_TRUE(u->removeBuffList.empty());
  for (const char* path : {"Effect/ProtectShield", "Effect/PowUpEffect", "Effect/InfiAmmoEffect", "Effect/HealEffect"})
    EXPECT_EQ(InUse(path), 0) << path;
  u->RemoveBuffState(BuffState::emp);  // none: nothing happens
}
