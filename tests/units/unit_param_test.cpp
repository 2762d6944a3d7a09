/*
 * Checks the numbers a unit derives from its items, level and skills, such as hit points,
 * ammunition, weight, speed and attack. A test builds a unit through the fixture, changes its
 * saved items or hands in skill lists, and calls ResetParamData where derived values are read.
 * Expected values come from the fixture item table or are looked up in the skill catalogue.
 */
#include "engine/navigation.h"
#include "units/unit_test_support.h"
#include "units/weapons.h"

namespace {

SkillInfoPtr Skill(int index, int level) { return std::make_shared<SkillInfo>(index, level, 0); }

}  // namespace

// Zero ids leave all the slots empty, so these are the values of the unit itself. Speed 6 goes
// with speed point 1: the two getters use different scales.
TEST_F(UnitTest, LevelOneUnitWithoutItems) {
  Unit* u = MakeUnit(0, 0, 0, 0, 0, 0);
  u->ResetParamData();
  EXPECT_EQ(u->maxHP, 200);
  EXPECT_EQ(u->curHP, 200);
  EXPECT_EQ(u->GetMagazineCapacity(), 100);
  EXPECT_EQ(u->ammoCount, 100);
  EXPECT_FLOAT_EQ(u->GetMoveSpeed(), 6.f);
  EXPECT_EQ(u->GetMissileDmg(), 10);
  EXPECT_EQ(u->GetMineDmg(), 10);
  EXPECT_EQ(u->GetAirBeamDmg(), 10);
  EXPECT_EQ(u->GetSwordAtt(), 10);
  EXPECT_EQ(u->GetMoveSpeedPoint(), 1);
  EXPECT_EQ(u->GetMagazineCapacityPoint(), 0);
}

// The limits belong to the lighter side: 380 still costs nothing and 381 costs 1, 450 costs 1 and
// 451 costs 2, which stays the same up to 700.
TEST_F(UnitTest, WeightSlowsTheMechPastEachThreshold) {
  struct Case {
    int weight;
    float penalty;
  } cases[] = {{380, 0.f}, {381, 1.f}, {450, 1.f}, {451, 2.f}, {700, 2.f}};
  for (const auto& c : cases) {
    Unit* u = MakeUnit(0, 0, 0, 0, 0, 0);
    auto heavy = std::make_shared<InvenData>(14001);
    heavy->paramData.weight = c.weight;
    // With the leg's own speed at zero the base of 6 is left, so weight 451 must give 6 - 2 = 4.
    heavy->paramData.moveSpeed = 0;
    u->unitSaveData->inven_leg = heavy;
    u->ResetParamData();
    EXPECT_EQ(u->GetTotalWeight(), c.weight);
    EXPECT_FLOAT_EQ(u->GetMoveSpeed(), 6.f - c.penalty) << c.weight;
    EXPECT_FLOAT_EQ(u->speed, u->GetMoveSpeed());
  }
}

// The bonus depends on the gun's fixture row: the rifle 16101 and the shotgun 16103 have
// bulletAtt, while 16104 has plasmaAtt instead and gains nothing.
TEST_F(UnitTest, GunshotSkillFollowsTheMainGunsShot) {
  struct Case {
    int gun;
    bool addsBullet;
  } cases[] = {{16101, true}, {16103, true}, {16104, false}};
  for (const auto& c : cases) {
    Unit* u = MakeUnit(14001, 12001, 11001, 13001, c.gun, 18001);
    u->unitSaveData->equipActiveSkillList = {ActiveSkillType::gunshot};
    int32_t before = u->addParamData.bulletAtt;
    u->SetActiveSkillList({Skill(static_cast<int>(ActiveSkillType::gunshot), 3)});
    u->ResetParamData();
    // Level 3 sits at index 2, and its power loses its fraction before it is compared.
    int32_t power = static_cast<int32_t>(ActiveSkill(ActiveSkillType::gunshot).skillPower.at(2));
    EXPECT_EQ(u->addParamData.bulletAtt - before, c.addsBullet ? power : 0) << c.gun;
    const auto& gun = *u->unitSaveData->inven_weapon;
    EXPECT_EQ(u->GetBulletAtt(true, true),
              gun.paramData.bulletAtt + gun.addParamData.bulletAtt + u->levelParamData.bulletAtt)
        << "the skill bonus never reaches the bullets' own damage";
  }
}

// Swing is equipped first yet missile comes out first, because the result follows the learned
// list. Swing at level 0 stays in that list, but the lookup by type skips it.
TEST_F(UnitTest, OnlyEquippedLearnedActiveSkillsCount) {
  Unit* u = MakeStandardUnit();
  u->unitSaveData->equipActiveSkillList = {ActiveSkillType::swing, ActiveSkillType::missile};
  u->SetActiveSkillList({Skill(static_cast<int>(ActiveSkillType::missile), 2), Skill(static_cast<int>(ActiveSkillType::dash), 4),
                         Skill(static_cast<int>(ActiveSkillType::swing), 0)});
  ASSERT_EQ(u->equipActiveSkillList.size(), 2u) << "the dash is not equipped";
  EXPECT_EQ(u->equipActiveSkillList[0].skillIndex, ActiveSkillType::missile) << "order of the saved skills";
  EXPECT_NE(u->GetEquipActiveSkill(ActiveSkillType::missile), nullptr);
  EXPECT_EQ(u->GetEquipActiveSkill(ActiveSkillType::swing), nullptr) << "level 0 counts as absent";
}

TEST_F(UnitTest, PassivePowersAreTruncatedBeforeTheyAdd) {
  const auto& table = PassiveSkill(PassiveSkillType::addSpeed).skillPower;
  int64_t base = 0;
  // Level 0 has to run first, as it supplies the base the later levels are compared with.
  for (int level = 0; level <= static_cast<int>(table.size()); ++level) {
    Unit* u = MakeStandardUnit();
    u->SetPassiveSkillList({Skill(static_cast<int>(PassiveSkillType::addSpeed), level)});
    u->ResetParamData();
    if (level == 0) base = u->GetMoveSpeedPoint();  // level 0 counts as absent
    int expected = level == 0 ? 0 : static_cast<int>(table[static_cast<size_t>(level - 1)]);
    EXPECT_EQ(u->GetMoveSpeedPoint(), base + expected) << "level " << level;
  }
  // The catalogue's addSpeed powers: 0.75 at level 3 adds nothing, 1.0 at level 4 adds 1.
  ASSERT_GE(table.size(), 4u);
  EXPECT_FLOAT_EQ(table[2], 0.75f);
  EXPECT_FLOAT_EQ(table[3], 1.f);
}

// The two passives differ once they are gone: the missile count returns to 1, while check_emp
// holds its last value through the reset.
TEST_F(UnitTest, CountPassivesAndIgnoreTimersKeepEarlierValuesWhenAbsent) {
  Unit* u = MakeStandardUnit();
  u->SetPassiveSkillList({Skill(static_cast<int>(PassiveSkillType::addMissile), 2),
                          Skill(static_cast<int>(PassiveSkillType::ignoreEMP), 1)});
  u->ResetParamData();
  EXPECT_EQ(u->missileCnt, static_cast<int>(PassiveSkill(PassiveSkillType::addMissile).skillPower[1]));
  float emp = u->check_emp;
  EXPECT_FLOAT_EQ(emp, PassiveSkill(PassiveSkillType::ignoreEMP).skillPower[0]);
  u->SetPassiveSkillList({});
  u->ResetParamData();
  EXPECT_EQ(u->missileCnt, 1);
  EXPECT_FLOAT_EQ(u->check_emp, emp) << "an absent passive leaves the timer as it was";
}

TEST_F(UnitTest, ResetRefillsHpAndAmmoAndClearsPoints) {
  Unit* u = MakeStandardUnit();
  u->curHP = 5;
  u->ammoCount = 0;
  u->energyPoint = 77;
  u->ResetParamData();
  EXPECT_EQ(u->curHP, u->maxHP);
  // Leg, body, head and arms add up to 1000; the rifle and saber rows have no durability.
  EXPECT_EQ(u->maxHP, 300 + 400 + 100 + 200 + u->levelParamData.durability);
  EXPECT_EQ(u->ammoCount, u->GetMagazineCapacity());
  EXPECT_EQ(u->energyPoint, 0);
  EXPECT_GT(u->agent->speed, 0.f);
  EXPECT_FLOAT_EQ(u->agent->speed, u->speed);
}
