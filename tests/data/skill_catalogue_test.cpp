/*
 * Pins the skill tables, icon names, explain texts and experience rules to fixed numbers and
 * strings. The table tests look up each skill by its number, which starts at 1, while lists and
 * arrays are indexed from 0, hence the subtraction of 1. Numbers outside the range get a fallback
 * value instead of an error. The text test works on the shared TemplateManager instance, so it
 * resets it before loading and again at the end.
 */
#include <gtest/gtest.h>

#include "data/active_skill.h"
#include "data/game_temp_data.h"
#include "data/passive_skill.h"
#include "data/skill_info.h"
#include "data/template_manager.h"

namespace {

// Only the two ends of a power curve are listed, so a wrong value in between passes.
struct PowerCase {
  int type;
  int maxLevel;
  float atFirst;  // power at level 1
  float atMax;    // power at maxLevel
};

TEST(SkillCatalogueTest, ActiveSkillTables) {
  const PowerCase cases[] = {
      {1, 20, 0.f, 19.f},    {2, 20, 0.f, 76.f},    {3, 20, 300.f, 2200.f}, {4, 10, 3.f, 12.f},  {5, 10, 3.f, 12.f},
      {6, 40, 20.f, 29.75f}, {7, 40, 20.f, 29.75f}, {8, 20, 40.f, 116.f},   {9, 20, 3.f, 8.7f},  {10, 40, 40.f, 430.f},
      {11, 20, 80.f, 232.f}, {12, 20, 4.f, 23.f},   {13, 20, 5.f, 10.7f},   {14, 10, 5.f, 9.5f},
  };
  // Ordered by skill number: entry 0 is for type 1, and the single 18 at entry 5 is for type 6.
  const float recharge[] = {0, 0, 0, 12, 12, 18, 12, 12, 15, 15, 15, 15, 15, 15};
  GameTempData temp;
  ASSERT_EQ(temp.all_activeSkillList.size(), 14u);
  for (const PowerCase& c : cases) {
    const ActiveSkill& s = temp.all_activeSkillList[static_cast<size_t>(c.type - 1)];
    EXPECT_EQ(static_cast<int>(s.skillIndex), c.type);
    EXPECT_EQ(s.level, 0);
    EXPECT_EQ(s.maxExp, 100);
    EXPECT_TRUE(s.isUseAble);
    EXPECT_EQ(temp.GetActiveSkillMaxLevel(c.type), c.maxLevel) << c.type;
    EXPECT_FLOAT_EQ(temp.GetActiveSkillPower(c.type, 1), c.atFirst) << c.type;
    EXPECT_FLOAT_EQ(temp.GetActiveSkillPower(c.type, c.maxLevel), c.atMax) << c.type;
    // Past the maximum the power drops to 0 and is not held at the last value: type 10 gives 430
    // at level 40 and 0 at 41.
    EXPECT_EQ(temp.GetActiveSkillPower(c.type, c.maxLevel + 1), 0.f) << c.type;
    EXPECT_EQ(temp.GetActiveSkillRechargeTime(c.type), recharge[c.type - 1]) << c.type;
  }
  // An unknown type has maximum level -1, while its power and recharge time are 0, which known
  // skills can return as well.
  EXPECT_EQ(temp.GetActiveSkillMaxLevel(15), -1);
  EXPECT_EQ(temp.GetActiveSkillMaxLevel(0), -1);
  EXPECT_EQ(temp.GetActiveSkillPower(15, 1), 0.f);
  EXPECT_EQ(temp.GetActiveSkillRechargeTime(15), 0.f);
}

TEST(SkillCatalogueTest, PassiveSkillTables) {
  // Types 2 to 4 fall as the level rises, from 20 to 11 over ten levels, so atMax can be smaller
  // than atFirst.
  const PowerCase cases[] = {
      {1, 20, 1.f, 20.f},  {2, 10, 20.f, 11.f},       {3, 10, 20.f, 11.f},   {4, 10, 20.f, 11.f}, {5, 50, 4.f, 102.f},
      {6, 50, 1.f, 50.f},  {7, 50, 1.f, 50.f},        {8, 50, 1.f, 50.f},    {9, 50, 1.f, 50.f},  {10, 50, 1.f, 50.f},
      {11, 50, 1.f, 50.f}, {12, 20, 0.25f, 5.f},      {13, 50, 10.f, 500.f}, {14, 8, 2.f, 9.f},   {15, 8, 2.f, 9.f},
      {16, 4, 2.f, 5.f},   {17, 100, 100.f, 10000.f},
  };
  GameTempData temp;
  ASSERT_EQ(temp.all_passiveSkillList.size(), 17u);
  for (const PowerCase& c : cases) {
    EXPECT_EQ(static_cast<int>(temp.all_passiveSkillList[static_cast<size_t>(c.type - 1)].skillIndex), c.type);
    EXPECT_EQ(temp.GetPassiveSkillMaxLevel(c.type), c.maxLevel) << c.type;
    EXPECT_FLOAT_EQ(temp.GetPassiveSkillPower(c.type, 1), c.atFirst) << c.type;
    EXPECT_FLOAT_EQ(temp.GetPassiveSkillPower(c.type, c.maxLevel), c.atMax) << c.type;
    EXPECT_EQ(temp.GetPassiveSkillPower(c.type, c.maxLevel + 1), 0.f) << c.type;
  }
  EXPECT_EQ(temp.GetPassiveSkillMaxLevel(18), -1);
}

TEST(SkillCatalogueTest, PowerAtOwnLevel) {
  ActiveSkill gunshot(ActiveSkillType::gunshot);
  EXPECT_EQ(gunshot.GetSkillPower(), 0.f);  // level 0
  gunshot.level = 1;
  // Also 0, but from the table: gunshot starts at 0 and reaches 19 at level 20.
  EXPECT_EQ(gunshot.GetSkillPower(), 0.f);
  gunshot.level = 20;
  EXPECT_EQ(gunshot.GetSkillPower(), 19.f);
  gunshot.level = 21;
  EXPECT_EQ(gunshot.GetSkillPower(), 0.f);

  PassiveSkill ignore(PassiveSkillType::ignoreEMP);
  ignore.level = 1;
  EXPECT_EQ(ignore.GetSkillPower(), 20.f);
  ignore.level = 10;
  EXPECT_EQ(ignore.GetSkillPower(), 11.f);  // a higher level gives a smaller number

  ActiveSkill empty;
  EXPECT_EQ(empty.maxExp, 100);
  EXPECT_TRUE(empty.isUseAble);
  EXPECT_EQ(empty.GetSkillPower(), 0.f);
}

TEST(SkillCatalogueTest, IconNames) {
  const char* names[] = {"skill_shot",    "skill_melee",   "skill_guard",   "skill_avoid",   "skill_dash",
                         "skill_emp",     "skill_hacking", "skill_missile", "skill_protect", "skill_repair",
                         "skill_setMine", "skill_airBeam", "skill_powUp",   "skill_infi"};
  for (int t = 1; t <= 14; ++t) {
    EXPECT_EQ(SkillInfo::GetSkillIconImageName(static_cast<ActiveSkillType>(t)), names[t - 1]);
  }
  EXPECT_EQ(SkillInfo::GetSkillIconImageName(ActiveSkillType::none), "");
  EXPECT_EQ(SkillInfo::GetSkillIconImageName(ActiveSkillType::max), "");
}

TEST(SkillCatalogueTest, ExplainTextsComeFromTheTextTable) {
  TemplateManager::ResetInstance();
  // Three texts are enough: gunshot and dualShot both use index 30, ignoreHacking 5 and airBeam
  // 58. The {0} comes back unfilled.
  ASSERT_TRUE(TemplateManager::instance()
                  .LoadLocalStringText(R"({"localStringList":[
    {"index":30,"ko":"추가공격력 +{0}"},{"index":5,"ko":"{0}초"},{"index":58,"ko":"에어빔 {0}"}]})",
                                       "texts")
                  .ok);
  TemplateManager::instance().SetLocalIndex(0);
  EXPECT_EQ(ActiveSkill::GetSkillPowerExplain(ActiveSkillType::gunshot), "추가공격력 +{0}");
  EXPECT_EQ(ActiveSkill::GetSkillPowerExplain(ActiveSkillType::airBeam), "에어빔 {0}");
  EXPECT_EQ(PassiveSkill::GetSkillPowerExplain(PassiveSkillType::dualShot), "추가공격력 +{0}");
  EXPECT_EQ(PassiveSkill::GetSkillPowerExplain(PassiveSkillType::ignoreHacking), "{0}초");
  EXPECT_EQ(ActiveSkill::GetSkillPowerExplain(ActiveSkillType::none), "");
  EXPECT_EQ(PassiveSkill::GetSkillPowerExplain(PassiveSkillType::max), "");
  TemplateManager::ResetInstance();
}

TEST(SkillInfoTest, ExperienceRaisesLevelsAndStopsAtTheMaximum) {
  struct Case {
    const char* what;
    int level, exp, gain, maxLevel;
    int endLevel, endExp;
  };
  // A level costs 100 and the rest carries over: level 1 with 50 + 80 = 130 becomes level 2 with
  // 30. Level 9 with 80 + 150 = 230 would reach 11, so it stops at 10 and the leftover is lost.
  // Level 0 is different: a gain of 30 unlocks level 1 and is kept in full.
  const Case cases[] = {
      {"unlocks a skill never learned", 0, 0, 30, 20, 1, 30},
      {"carries over into the next level", 1, 50, 80, 20, 2, 30},
      {"several levels at once", 2, 0, 250, 20, 4, 50},
      {"level 9 with 80 gaining 150 is cut to the maximum 10", 9, 80, 150, 10, 10, 0},
      {"one below the maximum with 90 gaining 20", 19, 90, 20, 20, 20, 0},
      {"exactly 100 is a level", 3, 0, 100, 20, 4, 0},
  };
  for (const Case& c : cases) {
    SkillInfo s(4, c.level, c.exp);
    s.AddExp(c.gain, c.maxLevel);
    EXPECT_EQ(s.level, c.endLevel) << c.what;
    EXPECT_EQ(s.exp, c.endExp) << c.what;
  }
}

// Works on experience already stored: level 2 with 250 pays for two levels and keeps 50. Reaching
// the maximum clears the rest, so level 9 with 180 ends at 10 with 0.
TEST(SkillInfoTest, NormalizingTurnsStoredExperienceIntoLevels) {
  SkillInfo s(3, 2, 250);
  s.NormalizeLevel(10);
  EXPECT_EQ(s.level, 4);
  EXPECT_EQ(s.exp, 50);
  SkillInfo nearMax(3, 9, 180);
  nearMax.NormalizeLevel(10);
  EXPECT_EQ(nearMax.level, 10);
  EXPECT_EQ(nearMax.exp, 0);
  SkillInfo atMax(3, 10, 40);  // no level added: left as it is
  atMax.NormalizeLevel(10);
  EXPECT_EQ(atMax.level, 10);
  EXPECT_EQ(atMax.exp, 40);
  // Normalizing does not unlock: a skill at level 0 without experience stays there.
  SkillInfo locked(3, 0, 0);
  locked.NormalizeLevel(10);
  EXPECT_EQ(locked.level, 0);
}

}  // namespace
